import QtQuick
import Kiwa.Components
import Kiwa.Messaging
import Kiwa.Social

// The invite the hub presents (from a link, a scanned code or pasted text): the person, who opens
// their profile, or the note that the invite no longer works; the close button dismisses it.
//   card  ShareInvites.topCard
Rectangle {
    id: invite
    property var card: ({})
    signal openProfile()
    signal dismiss()
    readonly property bool invalid: card.invalid === true
    width: parent ? parent.width : 0
    height: column.height + 28
    radius: 16
    color: Theme.bgSurface
    border.color: Theme.accent

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28 - close.width
        spacing: 8
        Text {
            text: invite.card.channel === "QR" ? I18n.t("addFriends.topCardScan")
                  : invite.card.channel === "COMMAND" ? I18n.t("addFriends.topCardClipboard")
                  : I18n.t("addFriends.topCardLink")
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.accent
        }
        Row {
            visible: !invite.invalid
            spacing: 12
            OctoAvatar { size: 44; value: invite.card.avatar || ""; name: invite.card.nickname || "" }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text { objectName: "inviteName"; text: invite.card.nickname || ""; font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.textPrimary }
                Text { text: invite.card.kiwaNo ? I18n.t("profile.kiwaNo") + " " + invite.card.kiwaNo : ""; font.pixelSize: 12; color: Theme.textSecondary }
            }
        }
        Text { visible: invite.invalid; width: parent.width; wrapMode: Text.Wrap; text: I18n.t("addFriends.tokenInvalid"); font.pixelSize: 15; color: Theme.textPrimary }
        Text { visible: invite.invalid; width: parent.width; wrapMode: Text.Wrap; text: I18n.t("addFriends.tokenInvalidHint"); font.pixelSize: 13; color: Theme.textSecondary }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !invite.invalid
        cursorShape: Qt.PointingHandCursor
        onClicked: invite.openProfile()
    }
    // The whole card is one control for the keyboard: Enter opens the profile.
    activeFocusOnTab: !invalid
    Accessible.role: Accessible.Button
    Accessible.name: card.nickname || I18n.t("addFriends.tokenInvalid")
    Keys.onReturnPressed: if (!invalid) openProfile()
    Rectangle {
        id: close
        objectName: "inviteDismiss"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        width: 28; height: 28; radius: 14
        color: closeMouse.containsMouse || activeFocus ? Theme.borderSubtle : "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("common.close")
        Keys.onReturnPressed: invite.dismiss()
        Keys.onSpacePressed: invite.dismiss()
        Text { anchors.centerIn: parent; text: "×"; font.pixelSize: 18; color: Theme.textSecondary }
        MouseArea { id: closeMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: invite.dismiss() }
    }
}
