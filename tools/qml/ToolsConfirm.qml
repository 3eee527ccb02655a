import QtQuick
import Kiwa.Components

// A confirmation over the screen: title, body, Cancel and the confirming button (Escape cancels).
Rectangle {
    id: confirm
    property string title
    property string body
    property string yesText
    property bool destructive: false
    signal accepted()
    anchors.fill: parent
    visible: false
    color: "#66111118"
    z: 10
    function open() { visible = true; cancelButton.forceActiveFocus() }
    function close() { visible = false }
    MouseArea { anchors.fill: parent; onClicked: confirm.close() }
    Rectangle {
        objectName: "confirmDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        height: column.height + 40
        radius: 16
        color: Theme.bgApp
        border.color: Theme.borderSubtle
        Accessible.role: Accessible.Dialog
        Accessible.name: confirm.title
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 20; y: 20
            width: parent.width - 40
            spacing: 12
            Text { width: parent.width; text: confirm.title; wrapMode: Text.Wrap; font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.textPrimary }
            Text { objectName: "confirmBody"; width: parent.width; text: confirm.body; wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.textSecondary }
            Row {
                anchors.right: parent.right
                spacing: 10
                ToolsButton {
                    id: cancelButton
                    objectName: "confirmCancel"
                    quiet: true
                    text: I18n.t("common.cancel")
                    Keys.onEscapePressed: confirm.close()
                    onClicked: confirm.close()
                }
                ToolsButton {
                    objectName: "confirmYes"
                    destructive: confirm.destructive
                    text: confirm.yesText
                    Keys.onEscapePressed: confirm.close()
                    onClicked: { confirm.close(); confirm.accepted() }
                }
            }
        }
    }
}
