import QtQuick
import Kiwa.Components

// The start-up dialogs' card: 345 px wide (at most the window), radius 24, centred on a black 45 %
// backdrop that takes every click and wheel turn meant for what lies below.
Item {
    id: host
    property string title
    property string body
    default property alias buttons: buttonRow.data
    readonly property real cardWidth: card.width

    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.45) }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(345, host.width)
        height: column.implicitHeight + 48
        radius: 24
        color: Theme.bgSurface
        Accessible.role: Accessible.Dialog
        Accessible.name: host.title

        Column {
            id: column
            x: 24
            y: 24
            width: card.width - 48
            spacing: 16
            Text {
                width: parent.width
                text: host.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 17
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                text: host.body
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                lineHeight: 1.3
                color: Theme.textSecondary
            }
            Rectangle { width: parent.width; height: 1; color: Theme.borderSubtle }
            Row {
                id: buttonRow
                width: parent.width
                spacing: 12
            }
        }
    }
}
