import QtQuick
import Kiwa.Components

// A pressable pill: accent-filled, or outlined when `quiet`; Enter and Space press it as a click does.
Rectangle {
    id: button
    property string text
    property bool quiet: false
    property bool destructive: false
    signal clicked()
    width: label.implicitWidth + 32
    height: 36
    radius: height / 2
    readonly property color fill: destructive ? Theme.danger : Theme.accent
    color: !enabled ? Theme.borderSubtle
           : quiet ? (mouse.containsMouse || activeFocus ? Theme.bgApp : Theme.bgSurface)
           : mouse.containsMouse || activeFocus ? Qt.darker(fill, 1.1) : fill
    border.width: quiet || activeFocus ? 1 : 0
    border.color: activeFocus ? Theme.textPrimary : Theme.borderSubtle
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    Keys.onSpacePressed: if (enabled) clicked()
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: !button.enabled ? Theme.textSecondary : button.quiet ? Theme.textPrimary : "white"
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
