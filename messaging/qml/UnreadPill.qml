import QtQuick
import Kiwa.Components

// The unread count of a row: hidden when the label is empty ("99+" above 99).
Rectangle {
    id: pill
    property string label
    visible: label !== ""
    height: 20
    width: Math.max(height, count.implicitWidth + 12)
    radius: height / 2
    color: Theme.danger
    Text {
        id: count
        anchors.centerIn: parent
        text: pill.label
        font.family: "DM Mono"
        font.pixelSize: 11
        font.weight: Font.Medium
        color: "#FFFFFF"
    }
}
