import QtQuick
import Kiwa.Components

// A question over the chat with Cancel and one action; a click outside cancels.
Rectangle {
    id: dialog
    property string title
    property string message // under the title; none when empty
    property string confirmText
    property bool danger: true
    signal confirmed()

    visible: false
    anchors.fill: parent
    z: 25
    color: "#6111111A"
    MouseArea { anchors.fill: parent; onClicked: dialog.visible = false }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(320, parent.width - 48)
        height: column.implicitHeight + 40
        radius: 16
        color: Theme.bgSurface
        border.color: Theme.borderSubtle
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 18
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.title
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                objectName: dialog.objectName + "Message"
                visible: dialog.message.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.message
                font.pixelSize: 13
                lineHeight: 1.3
                color: Theme.textSecondary
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Rectangle {
                    objectName: dialog.objectName + "Cancel"
                    width: 110; height: 36; radius: 18
                    color: "transparent"
                    border.color: Theme.borderSubtle
                    Text { anchors.centerIn: parent; text: I18n.t("common.cancel"); font.pixelSize: 13; color: Theme.textPrimary }
                    MouseArea { anchors.fill: parent; onClicked: dialog.visible = false }
                }
                Rectangle {
                    objectName: dialog.objectName + "Button"
                    width: 110; height: 36; radius: 18
                    color: dialog.danger ? Theme.danger : Theme.accent
                    Text {
                        anchors.centerIn: parent
                        text: dialog.confirmText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: "#FFFFFF"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            dialog.visible = false
                            dialog.confirmed()
                        }
                    }
                }
            }
        }
    }
}
