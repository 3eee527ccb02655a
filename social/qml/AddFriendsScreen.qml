import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Social

// The add-friends hub: "Add friends" (search by Kiwa ID or phone number, the person found with the
// action that fits) and "Requests" (received and sent, newest first, Accept and remove). Every rule
// lives in `friends` (the FriendStore singleton); the screen binds to it and calls it.
//   routeParams  the route's parameters: tab ("requests" opens the second tab), entry
//   back()       the header's back button
Rectangle {
    id: screen
    objectName: "addFriendsScreen"
    readonly property FriendStore friends: FriendStore
    property var routeParams: ({})
    property int tab: routeParams && routeParams.tab === "requests" ? 1 : 0
    signal back()
    color: Theme.bgApp

    Component.onCompleted: {
        friends.refreshInbox()
        if (tab === 1)
            friends.markRequestsSeen()
        searchField.forceActiveFocus()
    }
    onTabChanged: if (tab === 1) friends.markRequestsSeen()
    onVisibleChanged: if (visible) friends.refreshInbox()

    Connections {
        target: screen.friends
        function onNotice(text) { Toasts.show(text) }
        function onRequestsChanged() { if (screen.tab === 1 && screen.visible) screen.friends.markRequestsSeen() }
    }

    Item {
        id: header
        width: parent.width
        height: 56
        Rectangle {
            objectName: "backButton"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36; radius: 18
            color: backMouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: I18n.t("onboarding.back")
            Keys.onReturnPressed: screen.back()
            Text { anchors.centerIn: parent; anchors.verticalCenterOffset: -2; text: "‹"; font.pixelSize: 26; color: Theme.textPrimary }
            MouseArea { id: backMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: screen.back() }
        }
        Text {
            anchors.centerIn: parent
            text: I18n.t("addFriends.title")
            font.family: "Silkscreen"
            font.pixelSize: 16
            color: Theme.textPrimary
        }
    }

    // The two tabs, with the unseen requests on the second.
    Row {
        id: tabs
        anchors.top: header.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        // qmllint disable unqualified
        Repeater {
            model: [I18n.t("addFriends.title"), I18n.t("addFriends.requestsTitle")]
            delegate: Rectangle {
                id: tabButton
                required property int index
                required property string modelData
                objectName: tabButton.index === 0 ? "addTab" : "requestsTab"
                readonly property bool current: screen.tab === tabButton.index
                width: tabLabel.implicitWidth + 40; height: 36; radius: 18
                color: current ? Theme.accent : Theme.bgSurface
                border.color: current ? Theme.accent : Theme.borderSubtle
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTab
                Accessible.name: tabButton.modelData
                Keys.onReturnPressed: screen.tab = tabButton.index
                Keys.onSpacePressed: screen.tab = tabButton.index
                Text {
                    id: tabLabel
                    anchors.centerIn: parent
                    text: tabButton.modelData
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: tabButton.current ? "white" : Theme.textPrimary
                }
                Rectangle {
                    objectName: "requestsBadge"
                    visible: tabButton.index === 1 && screen.friends.unseenPendingCount > 0
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: -4
                    width: Math.max(18, badgeText.implicitWidth + 8); height: 18; radius: 9
                    color: "#E5484D"
                    Text { id: badgeText; anchors.centerIn: parent; text: String(screen.friends.unseenPendingCount); font.pixelSize: 11; color: "white" }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.tab = tabButton.index }
            }
        }
        // qmllint enable unqualified
    }

    Flickable {
        id: body
        anchors.top: tabs.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 560)
        contentHeight: screen.tab === 0 ? addColumn.height : requestsColumn.height
        clip: true

        // The "Add friends" tab.
        Column {
            id: addColumn
            visible: screen.tab === 0
            width: parent.width
            spacing: 12

            Row {
                width: parent.width
                spacing: 8
                TextField {
                    id: searchField
                    objectName: "searchField"
                    width: parent.width - searchButton.width - 8
                    height: 44
                    leftPadding: 16
                    rightPadding: 16
                    placeholderText: I18n.t("addFriends.searchPlaceholder")
                    placeholderTextColor: Theme.textSecondary
                    color: Theme.textPrimary
                    font.pixelSize: 15
                    Accessible.name: I18n.t("addFriends.searchPlaceholder")
                    inputMethodHints: Qt.ImhPreferNumbers
                    background: Rectangle {
                        radius: 22
                        color: Theme.bgSurface
                        border.color: searchField.activeFocus ? Theme.accent : Theme.borderSubtle
                    }
                    onTextEdited: screen.friends.clearSearch()
                    onAccepted: screen.friends.search(text)
                }
                PillButton {
                    id: searchButton
                    objectName: "searchButton"
                    height: 44
                    text: screen.friends.waitSeconds > 0 ? I18n.t("addFriends.rateLimited", { seconds: screen.friends.waitSeconds })
                                                         : I18n.t("addFriends.searchAction")
                    enabled: searchField.text.trim() !== "" && screen.friends.waitSeconds === 0
                    onClicked: screen.friends.search(searchField.text)
                }
            }

            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: screen.friends.searchState === FriendStore.Searching
                size: 24
                strokeColor: Theme.accent
            }

            Text {
                objectName: "searchMessage"
                width: parent.width
                visible: text !== ""
                text: screen.friends.searchMessage
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: Theme.textSecondary
            }

            // The person found, with what can be done.
            Rectangle {
                id: foundCard
                objectName: "foundCard"
                readonly property var card: screen.friends.searchCard
                readonly property string applyTo: card.applyKiwaNo || card.applyPhone || ""
                readonly property bool sent: applyTo !== "" && screen.friends.appliedTo.indexOf(applyTo) >= 0 // qmllint disable
                visible: card.userNo !== undefined
                width: parent.width
                height: 76
                radius: 16
                color: Theme.bgSurface
                border.color: Theme.borderSubtle
                Column {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text { objectName: "foundName"; text: foundCard.card.nickname || ""; font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.textPrimary }
                    Text { text: foundCard.card.kiwaNo ? I18n.t("profile.kiwaNo") + " " + foundCard.card.kiwaNo : ""; font.pixelSize: 12; color: Theme.textSecondary }
                }
                PillButton {
                    objectName: "foundAction"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: foundCard.card.friends ? I18n.t("friendProfile.message")
                          : foundCard.sent ? I18n.t("addFriends.applySent") : I18n.t("addFriends.apply")
                    enabled: foundCard.card.friends || (!foundCard.sent && foundCard.applyTo !== "")
                    onClicked: {
                        if (foundCard.card.friends)
                            screen.friends.openChat(foundCard.card.conversationId)
                        else
                            screen.friends.apply(foundCard.card.applyKiwaNo || "", foundCard.card.applyPhone || "")
                    }
                }
            }

            Text {
                width: parent.width
                visible: screen.friends.searchState === FriendStore.Idle
                text: I18n.t("addFriends.guideDefault", { reward: screen.friends.pairReward })
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: Theme.textSecondary
            }
        }

        // The "Requests" tab.
        Column {
            id: requestsColumn
            visible: screen.tab === 1
            width: parent.width
            spacing: 8
            // qmllint disable unqualified
            Repeater {
                model: screen.friends.requestRows
                delegate: FriendRequestRow {
                    required property var modelData
                    objectName: "request_" + modelData.requestId
                    width: requestsColumn.width
                    request: modelData
                    onAccept: screen.friends.accept(modelData.requestId)
                    onRemove: screen.friends.remove(modelData.requestId)
                }
            }
            // qmllint enable unqualified
            Column {
                objectName: "requestsEmpty"
                visible: screen.friends.inboxLoaded && screen.friends.requestRows.length === 0
                width: parent.width
                spacing: 6
                topPadding: 40
                Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("addFriends.requestsEmpty"); font.pixelSize: 15; color: Theme.textPrimary }
                Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: I18n.t("addFriends.emptyGuide"); font.pixelSize: 13; color: Theme.textSecondary }
            }
        }
    }
}
