import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Tools

// Deleting the friend of an island: what it means, the keep switch (on by default) with its hint,
// and the confirming button. Escape or Cancel closes it.
Rectangle {
    id: dialog
    property bool busy: false
    property bool keep: true
    signal confirmed(bool keep)
    anchors.fill: parent
    visible: false
    color: "#66111118"
    z: 20
    function open() { keep = true; visible = true; keepSwitch.forceActiveFocus() }
    function close() { visible = false }
    MouseArea { anchors.fill: parent; onClicked: dialog.close() }

    Rectangle {
        objectName: "deleteFriendDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 380)
        height: column.height + 40
        radius: 16
        color: Theme.bgApp
        border.color: Theme.borderSubtle
        Accessible.role: Accessible.Dialog
        Accessible.name: I18n.t("group.deleteFriendTitle")
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 20; y: 20
            width: parent.width - 40
            spacing: 12
            Text { width: parent.width; text: I18n.t("group.deleteFriendTitle"); wrapMode: Text.Wrap; font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.textPrimary }
            Text { width: parent.width; text: I18n.t("group.deleteFriendBody"); wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.textSecondary }
            Rectangle {
                width: parent.width
                height: keepRow.height + 20
                radius: 12
                color: Theme.bgSurface
                Column {
                    id: keepRow
                    x: 12; y: 10
                    width: parent.width - 24
                    spacing: 4
                    Item {
                        width: parent.width
                        height: keepSwitch.height
                        Text {
                            anchors.left: parent.left
                            anchors.right: keepSwitch.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.t("group.deleteFriendKeepOption")
                            wrapMode: Text.Wrap
                            font.pixelSize: 14
                            color: Theme.textPrimary
                        }
                        Switch {
                            id: keepSwitch
                            objectName: "keepSwitch"
                            anchors.right: parent.right
                            checked: dialog.keep
                            Accessible.name: I18n.t("group.deleteFriendKeepOption")
                            onToggled: dialog.keep = checked
                            Keys.onEscapePressed: dialog.close()
                        }
                    }
                    Text {
                        objectName: "keepHint"
                        width: parent.width
                        text: dialog.keep ? I18n.t("group.deleteFriendHintKeep") : I18n.t("group.deleteFriendHintDiscard")
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Theme.textSecondary
                    }
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                ToolsButton {
                    objectName: "deleteFriendCancel"
                    quiet: true
                    text: I18n.t("common.cancel")
                    Keys.onEscapePressed: dialog.close()
                    onClicked: dialog.close()
                }
                ToolsButton {
                    objectName: "deleteFriendConfirm"
                    destructive: true
                    enabled: !dialog.busy
                    text: I18n.t("group.deleteFriendConfirm")
                    Keys.onEscapePressed: dialog.close()
                    onClicked: { dialog.close(); dialog.confirmed(dialog.keep) }
                }
            }
        }
    }
}
