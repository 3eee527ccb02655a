import QtQuick
import Kiwa.Components

// An archived island after the active ones: dimmed, an island mark, the name, the "Archived" badge and
// the service's last preview as it stands.
Rectangle {
    id: card
    property string title
    property string badge
    property string preview
    signal activated()
    width: parent ? parent.width : 360
    height: 68
    radius: 16
    color: Theme.bgSurface
    border.color: Theme.borderSubtle
    opacity: mouse.containsMouse ? 0.8 : 0.6

    // A small island: sand under a sun.
    Item {
        id: mark
        x: 16
        width: 36; height: 36
        anchors.verticalCenter: parent.verticalCenter
        Rectangle { anchors.fill: parent; radius: 18; color: Qt.rgba(0.43, 0.71, 0.9, 0.22) }
        Rectangle { x: 19; y: 7; width: 9; height: 9; radius: 4.5; color: "#F5CB5C" }
        Rectangle { x: 6; y: 20; width: 24; height: 10; radius: 5; color: "#E8C98F" }
    }
    Column {
        anchors.left: mark.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Row {
            spacing: 8
            width: parent.width
            Text {
                objectName: "archivedTitle"
                width: Math.min(implicitWidth, parent.width - badgeBox.width - 8)
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Rectangle {
                id: badgeBox
                width: badgeText.implicitWidth + 12; height: 18; radius: 9
                color: "transparent"
                border.color: Theme.textSecondary
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: card.badge
                    font.family: "DM Mono"
                    font.pixelSize: 10
                    color: Theme.textSecondary
                }
            }
        }
        Text {
            visible: card.preview !== ""
            width: parent.width
            text: card.preview
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.activated()
    }
}
