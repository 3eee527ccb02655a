import QtQuick
import QtQuick.Shapes
import Kiwa.Components
import Kiwa.Messaging

// The Messages tab: one card per island (newest activity first), archived islands after them, the
// header with refresh and "Add friends", and the loading, error and empty bodies.
//
// What the host gives it; each property defaults to the singleton in brackets:
//   listModel          ConversationListModel, the rows                      [ConversationListModel]
//   controller         ConversationListScreen: loads, refresh, row taps, adding friends
//                                                                         [ConversationListScreen]
//   conversationsStore ConversationsStore: status and activeCount          [Conversations]
//   navigator          ConversationNavigator: "locate unread" requests      [ConversationNavigator]
//   launchStore        LaunchStore: lastMessageTimeEnabled (on when absent) [Launch]
//   skinStore          HomeSkinStore: waterBg (plain when absent)           [HomeSkin]
//   toaster            ToastStore: the refresh-failed toast                 [Toasts]
//   addFriendsBadge    unseen friend requests + recommendations (0 hides the counter)
//   addFriendsAvailable  the controller's: false while adding friends has no screen, and its entries
//                        are not shown
// plus the singletons `Theme` and `I18n`.
// Every route (chats, archives, adding friends) is asked of the router by the controller.
// F5 / Ctrl+R refresh; coming back to the foreground re-syncs.
Rectangle {
    id: tab
    objectName: "messagesTab"
    // Typed by the singletons' own types, so a host hands objects of the same classes.
    property ConversationListModel listModel: ConversationListModel
    property ConversationListScreen controller: ConversationListScreen
    property Conversations conversationsStore: Conversations
    property ConversationNavigator navigator: ConversationNavigator
    // Untyped: a host may hand any object with lastMessageTimeEnabled (the tests hand a property map).
    property var launchStore: Launch
    property HomeSkin skinStore: HomeSkin
    property Toasts toaster: Toasts
    property int addFriendsBadge: 0
    property bool addFriendsAvailable: controller ? controller.addFriendsAvailable : true

    readonly property int status: conversationsStore ? conversationsStore.status : Conversations.Idle
    readonly property bool busy: controller ? controller.busy : true
    readonly property bool showTime: launchStore ? launchStore.lastMessageTimeEnabled : true
    readonly property bool water: skinStore ? skinStore.waterBg : false
    readonly property bool isEmpty: status === Conversations.Ready && conversationsStore !== null && conversationsStore.activeCount === 0
    color: Theme.bgApp

    function refresh() { if (controller) controller.refresh() }
    function addFriends() { if (controller) controller.openAddFriends() }

    Component.onCompleted: if (controller) controller.mount()
    onVisibleChanged: if (visible && controller) controller.regainFocus()

    Connections {
        target: Application
        function onStateChanged() {
            if (Application.state === Qt.ApplicationActive && tab.visible && tab.controller)
                tab.controller.regainFocus()
        }
    }
    Connections {
        target: tab.controller
        ignoreUnknownSignals: true
        function onRefreshFailed() {
            if (tab.toaster)
                tab.toaster.show(I18n.t("conversations.refreshFailed"))
        }
    }
    Connections {
        target: tab.navigator
        ignoreUnknownSignals: true
        function onLocateUnreadRequested() { if (tab.listModel) tab.listModel.locateNextUnread() }
    }
    Connections {
        target: tab.listModel
        ignoreUnknownSignals: true
        function onLocateRequested(row) { list.locate(row) }
    }
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: tab.visible
        onActivated: tab.refresh()
    }

    Item {
        id: header
        width: parent.width
        height: 64
        z: 1
        Text {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.t("conversations.title")
            font.family: "Silkscreen"
            font.pixelSize: 20
            color: Theme.textPrimary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Rectangle {
                objectName: "refreshButton"
                width: 36; height: 36; radius: 18
                color: refreshMouse.containsMouse ? Theme.bgSurface : "transparent"
                border.color: refreshMouse.containsMouse ? Theme.borderSubtle : "transparent"
                Spinner {
                    anchors.centerIn: parent
                    visible: tab.busy
                    size: 18
                    strokeWidth: 2
                    strokeColor: Theme.accent
                }
                // Still: a ring with an arrow head at its open end.
                Shape {
                    visible: !tab.busy
                    anchors.centerIn: parent
                    width: 18; height: 18
                    layer.enabled: true
                    layer.samples: 4
                    ShapePath {
                        strokeColor: Theme.textSecondary
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        PathAngleArc { centerX: 9; centerY: 9; radiusX: 8; radiusY: 8; startAngle: -60; sweepAngle: 300 }
                    }
                    ShapePath {
                        strokeColor: Theme.textSecondary
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        startX: 13; startY: 0.5
                        PathLine { x: 13.5; y: 4.6 }
                        PathLine { x: 9.6; y: 5.2 }
                    }
                }
                MouseArea {
                    id: refreshMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: tab.refresh()
                }
            }
            Rectangle {
                objectName: "addFriendsButton"
                visible: tab.addFriendsAvailable
                width: addLabel.implicitWidth + 28; height: 36; radius: 18
                color: addMouse.containsMouse ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : "transparent"
                border.color: Theme.accent
                border.width: 1.5
                Text {
                    id: addLabel
                    anchors.centerIn: parent
                    text: "+ " + I18n.t("conversations.addLabel")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
                UnreadPill {
                    objectName: "addFriendsBadge"
                    x: parent.width - width + 6; y: -6
                    label: tab.addFriendsBadge > 99 ? "99+" : tab.addFriendsBadge > 0 ? String(tab.addFriendsBadge) : ""
                }
                MouseArea {
                    id: addMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: tab.addFriends()
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "conversationList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: Math.min(parent.width - 40, 640)
        x: (parent.width - width) / 2
        visible: tab.status !== Conversations.Error && !(tab.busy && count === 0)
        clip: true
        spacing: 14
        cacheBuffer: 2000
        boundsBehavior: Flickable.StopAtBounds
        model: tab.listModel
        topMargin: 6
        bottomMargin: 24

        function locate(row) {
            if (row < 0) {
                scroller.to = originY - topMargin
            } else {
                positionViewAtIndex(row, ListView.Beginning)
                const item = itemAtIndex(row)
                if (!item)
                    return
                scroller.to = Math.max(originY - topMargin, item.y - 8)
            }
            scroller.restart()
        }
        NumberAnimation { id: scroller; target: list; property: "contentY"; duration: 220; easing.type: Easing.OutCubic }

        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
        // qmllint disable unqualified
        header: Item {
            width: list.width
            height: tab.isEmpty ? emptyCard.height + 14 : 0
            EmptyCard {
                id: emptyCard
                objectName: "emptyCard"
                visible: tab.isEmpty
                title: I18n.t("conversations.emptyCardTitle")
                line: I18n.t("addFriends.guideDefault", { reward: tab.controller ? tab.controller.pairReward : 50 })
                pressable: tab.addFriendsAvailable
                onActivated: tab.addFriends()
            }
        }
        // qmllint enable unqualified

        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
        // qmllint disable unqualified
        delegate: Loader {
            id: slot
            required property var model
            required property int index
            width: list.width
            sourceComponent: model.rowKind === "archived" ? archivedCard : activeCard

            Component {
                id: activeCard
                ConversationCard {
                    objectName: "card_" + slot.model.conversationId
                    width: list.width
                    accentIndex: slot.model.accentIndex
                    water: tab.water
                    showTime: tab.showTime
                    title: slot.model.title
                    partnerLeftBadge: slot.model.partnerLeft ? I18n.t("group.partnerLeftBadge") : ""
                    hasPartner: slot.model.hasPartner
                    partnerAvatar: slot.model.partnerAvatar
                    partnerInitial: slot.model.partnerInitial
                    agentAvatar: slot.model.agentAvatar
                    preview: slot.model.preview
                    draftPrefix: slot.model.draftPrefix
                    draftText: slot.model.draftText
                    timeLabel: slot.model.timeLabel
                    unreadLabel: slot.model.unreadLabel
                    hasDirectAi: slot.model.hasDirectAi
                    dmTitle: slot.model.dmTitle
                    dmAvatar: slot.model.dmAvatar
                    dmPreview: slot.model.dmPreview
                    dmDraftPrefix: slot.model.dmDraftPrefix
                    dmDraftText: slot.model.dmDraftText
                    dmTimeLabel: slot.model.dmTimeLabel
                    dmUnreadLabel: slot.model.dmUnreadLabel
                    onOpenGroup: if (tab.controller) tab.controller.openGroupRow(slot.index)
                    onOpenDm: if (tab.controller) tab.controller.openDmRow(slot.index)
                }
            }
            Component {
                id: archivedCard
                ArchivedCard {
                    objectName: "archived_" + slot.model.spaceNo
                    width: list.width
                    title: slot.model.title
                    badge: I18n.t("conversations.archivedBadge")
                    preview: slot.model.preview
                    onActivated: if (tab.controller) tab.controller.openArchivedRow(slot.index)
                }
            }
        }
        // qmllint enable unqualified
    }

    Spinner {
        objectName: "loadingSpinner"
        anchors.centerIn: parent
        visible: tab.status !== Conversations.Error && tab.busy && list.count === 0
        size: 36
        strokeColor: Theme.accent
    }

    Column {
        objectName: "errorBody"
        anchors.centerIn: parent
        visible: tab.status === Conversations.Error
        spacing: 14
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.t("common.loadFailed")
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Rectangle {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140; height: 40; radius: 20
            color: retryMouse.containsMouse ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : Theme.bgSurface
            border.color: Theme.borderSubtle
            Text {
                anchors.centerIn: parent
                text: I18n.t("common.retry")
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            MouseArea {
                id: retryMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (tab.controller) tab.controller.retry()
            }
        }
    }
}
