import QtQuick
import Kiwa.Components

// A pill button reachable from the keyboard: Tab focuses it, Return or Space presses it.
Rectangle {
    id: button
    property string text
    property bool quiet: false
    property bool destructive: false
    property bool enabled: true
    signal clicked()
    implicitWidth: label.implicitWidth + 28
    implicitHeight: 34
    radius: height / 2
    opacity: enabled ? 1 : 0.45
    color: quiet ? (mouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent")
                 : (destructive ? Theme.danger : Theme.accent)
    border.width: quiet || activeFocus ? 1 : 0
    border.color: activeFocus ? Theme.textPrimary : Theme.borderSubtle
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.press()
    Keys.onReturnPressed: button.press()
    Keys.onSpacePressed: button.press()
    function press() { if (button.enabled) button.clicked() }
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: button.quiet ? (button.destructive ? Theme.danger : Theme.textPrimary) : "white"
    }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: button.press() }
}
