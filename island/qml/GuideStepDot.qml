import QtQuick
import Kiwa.Components

// A numbered round step marker: violet when active.
Rectangle {
    id: dot
    property int step: 1
    property bool active: false
    property int size: 28
    width: size; height: size; radius: size / 2
    color: active ? Theme.accent : "transparent"
    border.color: active ? Theme.accent : Theme.borderSubtle
    border.width: 1.5
    Text {
        anchors.centerIn: parent
        text: dot.step
        font.family: "DM Mono"
        font.pixelSize: dot.size * 0.45
        font.weight: Font.Medium
        color: dot.active ? "#FFFFFF" : Theme.textSecondary
    }
}
