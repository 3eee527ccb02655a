import QtQuick
import Kiwa.Components

// A tappable square of the costume editor (a preset, a slot tab, a part, a worn accessory): a
// button from the mouse and from the keyboard, marked while `checked`.
Rectangle {
    id: cell
    property bool checked: false
    property string accessibleName
    signal activated()

    radius: 12
    color: checked ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16)
                   : (mouse.containsMouse ? Theme.bgSurface : "transparent")
    border.color: checked || activeFocus ? Theme.accent : Theme.borderSubtle
    border.width: checked || activeFocus ? 2 : 1
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: cell.accessibleName
    Accessible.checkable: true
    Accessible.checked: cell.checked
    Accessible.onPressAction: cell.activated()
    Keys.onReturnPressed: cell.activated()
    Keys.onSpacePressed: cell.activated()

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: cell.activated()
    }
}
