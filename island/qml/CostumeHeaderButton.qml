import QtQuick
import Kiwa.Components

// A header button of the costume editor: the back arrow or a short word.
Rectangle {
    id: button
    property string label
    property string accessibleName
    signal activated()

    readonly property bool arrow: label === "‹"
    width: arrow ? 36 : labelText.implicitWidth + 28
    height: 36
    radius: 18
    color: mouse.containsMouse || activeFocus ? Theme.bgSurface : (arrow ? "transparent" : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12))
    border.color: activeFocus ? Theme.accent : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: button.accessibleName
    Accessible.onPressAction: button.activated()
    Keys.onReturnPressed: button.activated()
    Keys.onSpacePressed: button.activated()

    Text {
        id: labelText
        anchors.centerIn: parent
        anchors.verticalCenterOffset: button.arrow ? -2 : 0
        text: button.label
        font.pixelSize: button.arrow ? 26 : 14
        font.weight: button.arrow ? Font.Normal : Font.DemiBold
        color: button.arrow ? Theme.textPrimary : Theme.accent
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
