import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Messaging
import Kiwa.Social

// The add-friends hub: "Add friends" (search by Kiwa ID or phone number, the person found with the
// action that fits; without a search, the invite the user arrived with, the QR code and scanner, the
// ways to send an invite, and people they may know) and "Requests" (received and sent, newest first,
// Accept and remove). Every rule lives in the Kiwa.Social singletons; the screen binds and calls.
//   routeParams  the route's parameters: tab ("requests" opens the second tab), token and share (an
//                invite link; presented again whenever hit changes), entry ("landing": the first
//                screen of a user without islands, which steps aside once they have one)
//   back()       the header's back button
Rectangle {
    id: screen
    objectName: "addFriendsScreen"
    readonly property FriendStore friends: FriendStore
    readonly property ShareInvites invites: ShareInvites
    readonly property FriendSuggestions suggestions: FriendSuggestions
    readonly property var topCard: invites.topCard
    readonly property var me: invites.me
    property var routeParams: ({})
    property int tab: routeParams && routeParams.tab === "requests" ? 1 : 0
    // No search under way or shown: the hub's own rows are shown.
    readonly property bool idle: friends.searchState === FriendStore.Idle && searchField.text.trim() === ""
    readonly property bool landing: routeParams && routeParams.entry === "landing"
    readonly property string inviteHit: routeParams ? (routeParams.token || "") + "#" + (routeParams.hit || "") : ""
    signal back()
    color: Theme.bgApp

    Component.onCompleted: {
        friends.reportHubShow(routeParams.entry || "", routeParams.arrival || "", !!routeParams.token)
        friends.refreshInbox()
        invites.loadShareToken()
        suggestions.refreshBadge()
        presentInvite()
        markShownTabSeen()
        // After the router's stack has taken the screen in, which would drop a focus taken now.
        Qt.callLater(searchField.forceActiveFocus)
    }
    onTabChanged: markShownTabSeen()
    onInviteHitChanged: presentInvite()
    onVisibleChanged: {
        if (!visible)
            return
        if (landing && friends.leaveLandingIfSettled())
            return
        friends.refreshInbox()
    }

    function presentInvite() {
        if (routeParams && routeParams.token)
            invites.presentToken(routeParams.token, "LINK", routeParams.share || "")
    }
    function markShownTabSeen() {
        if (tab === 1) {
            friends.markRequestsSeen()
            friends.reportRequestsShown()
        } else
            suggestions.markSeen()
    }

    Connections {
        target: screen.friends
        function onRequestsChanged() { if (screen.tab === 1 && screen.visible) screen.markShownTabSeen() }
    }
    Connections {
        target: screen.suggestions
        function onItemsChanged() { if (screen.tab === 0 && screen.visible) screen.suggestions.markSeen() }
    }

    ScreenHeader { id: header; title: I18n.t("addFriends.title"); onBack: screen.back() }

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
                readonly property int badge: tabButton.index === 1 ? screen.friends.unseenPendingCount : screen.suggestions.unseenCount
                Rectangle {
                    objectName: tabButton.index === 1 ? "requestsBadge" : "addBadge"
                    visible: tabButton.badge > 0
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: -4
                    width: Math.max(18, badgeText.implicitWidth + 8); height: 18; radius: 9
                    color: "#E5484D"
                    Text { id: badgeText; anchors.centerIn: parent; text: String(tabButton.badge); font.pixelSize: 11; color: "white" }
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
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: screen.friends.openProfile({ nickname: foundCard.card.nickname, avatar: foundCard.card.avatar,
                                                            kiwaNo: foundCard.card.kiwaNo, conversationId: foundCard.card.conversationId,
                                                            applyKiwaNo: foundCard.card.applyKiwaNo, applyPhone: foundCard.card.applyPhone })
                }
                OctoAvatar {
                    id: foundAvatar
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    size: 44
                    value: foundCard.card.avatar || ""
                    name: foundCard.card.nickname || ""
                }
                Column {
                    anchors.left: foundAvatar.right
                    anchors.leftMargin: 12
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

            // Without a search: the invite the user came with, else the guide line.
            InviteCard {
                objectName: "inviteCard"
                visible: screen.idle && screen.topCard.token !== undefined
                card: screen.topCard
                onOpenProfile: screen.friends.openProfile({ token: card.token, channel: card.channel, share: card.share,
                                                            nickname: card.nickname, avatar: card.avatar, kiwaNo: card.kiwaNo,
                                                            conversationId: card.conversationId })
                onDismiss: screen.invites.dismissTopCard()
            }
            Text {
                width: parent.width
                visible: screen.idle && screen.topCard.token === undefined
                text: I18n.t("addFriends.guideDefault", { reward: screen.friends.pairReward })
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: Theme.textSecondary
            }

            Column {
                visible: screen.idle
                width: parent.width
                spacing: 8
                Text { text: I18n.t("addFriends.groupFace"); font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.textSecondary }
                HubEntryRow {
                    objectName: "myQrRow"
                    glyph: "▦"
                    title: I18n.t("myQr.title")
                    subtitle: I18n.t("addFriends.myQrSub", { name: screen.me.nickname,
                                                             kiwaNo: screen.me.kiwaNo || I18n.t("profile.kiwaNoPending") })
                    onClicked: screen.friends.openMyQr()
                }
                HubEntryRow {
                    objectName: "scanRow"
                    glyph: "◎"
                    title: I18n.t("addFriends.scan")
                    subtitle: I18n.t("addFriends.scanSub")
                    onClicked: screen.friends.openScan()
                }
                Item { width: 1; height: 4 }
                Text { text: I18n.t("addFriends.groupRemote"); font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.textSecondary }
                HubEntryRow {
                    objectName: "shareRow"
                    glyph: "✉"
                    enabled: screen.invites.shareState === ShareInvites.Ready
                    title: I18n.t("addFriends.shareWechat")
                    subtitle: screen.invites.shareState === ShareInvites.Failed ? I18n.t("common.loadFailed") : I18n.t("addFriends.shareMailSub")
                    onClicked: screen.invites.shareInvite("hs", "hub")
                }
                HubEntryRow {
                    objectName: "copyLinkRow"
                    glyph: "❏"
                    enabled: screen.invites.shareState === ShareInvites.Ready
                    title: I18n.t("addFriends.copyLink")
                    subtitle: screen.invites.shareState === ShareInvites.Failed ? I18n.t("common.loadFailed") : I18n.t("addFriends.copyLinkSub")
                    onClicked: screen.invites.copyInvite("hc", "hub")
                }
                Item { width: 1; height: 4 }
                FriendRecoSection { width: parent.width }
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
                    onOpen: screen.friends.openRequestProfile(modelData.requestId)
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
