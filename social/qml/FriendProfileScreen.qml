import QtQuick
import Kiwa.Components
import Kiwa.Messaging
import Kiwa.Social

// A person's profile: their card (avatar, name, Kiwa ID) and the one thing to do with them, which the
// model works out from the route (an island shared, their request, a request sent, or apply).
//   routeParams  nickname, avatar, kiwaNo, conversationId, applyKiwaNo, applyPhone, token, channel,
//                share, requestId, requestStatus
Rectangle {
    id: screen
    objectName: "friendProfileScreen"
    property var routeParams: ({})
    signal back()
    color: Theme.bgApp

    FriendProfileModel {
        id: profile
        friends: FriendStore
        invites: ShareInvites
        params: screen.routeParams
    }
    Component.onCompleted: {
        FriendStore.reportProfileShow(profile.source())
        Qt.callLater(action.forceActiveFocus) // once the router's stack has taken the screen in
    }

    ScreenHeader { id: header; title: I18n.t("friendProfile.title"); onBack: screen.back() }

    Spinner {
        anchors.centerIn: parent
        visible: profile.phase === FriendProfileModel.Resolving
        size: 28
        strokeColor: Theme.accent
    }

    Column {
        objectName: "tokenInvalid"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 8
        visible: profile.phase === FriendProfileModel.Invalid
        Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: I18n.t("addFriends.tokenInvalid"); font.pixelSize: 17; font.weight: Font.DemiBold; color: Theme.textPrimary }
        Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: I18n.t("addFriends.tokenInvalidHint"); font.pixelSize: 14; color: Theme.textSecondary }
    }

    Rectangle {
        id: card
        objectName: "profileCard"
        visible: profile.phase === FriendProfileModel.Ready
        anchors.top: header.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 400)
        height: cardColumn.height + 48
        radius: 24
        color: Theme.bgSurface
        border.color: Theme.borderSubtle

        Column {
            id: cardColumn
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 10
            OctoAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 96
                value: profile.avatar
                name: profile.nickname
            }
            Text {
                objectName: "profileName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: profile.nickname
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: profile.kiwaNo !== ""
                text: I18n.t("profile.kiwaNo") + " " + profile.kiwaNo
                font.family: "DM Mono"
                font.pixelSize: 13
                color: Theme.textSecondary
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "selfHint"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: profile.action === FriendProfileModel.Self
                text: I18n.t("addFriends.selfHint")
                font.pixelSize: 14
                color: Theme.textSecondary
            }
            PillButton {
                id: action
                objectName: "profileAction"
                anchors.horizontalCenter: parent.horizontalCenter
                height: 44
                visible: profile.action !== FriendProfileModel.None && profile.action !== FriendProfileModel.Self
                enabled: profile.action !== FriendProfileModel.Sent
                text: {
                    switch (profile.action) {
                    case FriendProfileModel.Message: return I18n.t("friendProfile.message")
                    case FriendProfileModel.Accept: return I18n.t("addFriends.accept")
                    case FriendProfileModel.Sent: return I18n.t("addFriends.applySent")
                    default: return I18n.t("addFriends.apply")
                    }
                }
                onClicked: profile.act()
            }
        }
    }
}
