import QtQuick
import Kiwa.Components

// A rounded action button in the accent colour, dimmed while disabled; Enter and Space press it.
Rectangle {
    id: button
    property string text
    signal clicked()
    width: label.implicitWidth + 32
    height: 36
    radius: height / 2
    color: !enabled ? Theme.borderSubtle
           : mouse.containsMouse || activeFocus ? Qt.darker(Theme.accent, 1.1) : Theme.accent
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onSpacePressed: if (enabled) clicked()
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: button.enabled ? "white" : Theme.textSecondary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
