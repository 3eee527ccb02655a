import QtQuick
import Kiwa.Components
import Kiwa.Tools

// Asked before the island's private chat with the octopus is made: its avatar, what the chat is
// (the middle part in bold), "Create private chat" and "Not now".
Rectangle {
    id: sheet
    property bool busy: false
    property string avatar
    signal confirmed()
    anchors.fill: parent
    visible: false
    color: "#66111118"
    z: 20
    function open() { visible = true; confirmButton.forceActiveFocus() }
    function close() { visible = false }
    MouseArea { anchors.fill: parent; onClicked: sheet.close() }

    Rectangle {
        objectName: "dmCreateSheet"
        anchors.bottom: parent.bottom
        width: parent.width
        height: column.height + 48
        radius: 18
        color: Theme.bgApp
        border.color: Theme.borderSubtle
        Accessible.role: Accessible.Dialog
        Accessible.name: I18n.t("group.dmCreateTitle")
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 24; y: 24
            width: parent.width - 48
            spacing: 14
            Avatar { anchors.horizontalCenter: parent.horizontalCenter; size: 64; agent: true; value: sheet.avatar }
            Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: I18n.t("group.dmCreateTitle"); wrapMode: Text.Wrap; font.pixelSize: 17; font.weight: Font.DemiBold; color: Theme.textPrimary }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.StyledText
                text: sheet.escaped(I18n.t("group.dmCreateBodyPre")) + "<b>" + sheet.escaped(I18n.t("group.dmCreateBodyStrong")) + "</b>" + sheet.escaped(I18n.t("group.dmCreateBodyPost"))
                font.pixelSize: 14
                color: Theme.textSecondary
            }
            Column {
                width: parent.width
                spacing: 8
                ToolsButton {
                    id: confirmButton
                    objectName: "dmCreateConfirm"
                    width: parent.width
                    enabled: !sheet.busy
                    text: I18n.t("group.dmCreateConfirm")
                    Keys.onEscapePressed: sheet.close()
                    onClicked: sheet.confirmed()
                }
                ToolsButton {
                    objectName: "dmCreateCancel"
                    width: parent.width
                    quiet: true
                    text: I18n.t("group.dmCreateCancel")
                    Keys.onEscapePressed: sheet.close()
                    onClicked: sheet.close()
                }
            }
        }
    }
    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
