import QtQuick
import Kiwa.Components

// One chip of the island row: filled with the accent when selected; "dashed" for the add-friends chip.
Rectangle {
    id: chip
    property string label
    property bool selected: false
    property bool dashed: false
    signal activated()
    width: text.implicitWidth + 28
    height: 34
    radius: height / 2
    color: selected ? Theme.accent
         : mouse.containsMouse ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : Theme.bgSurface
    border.color: dashed || selected ? "transparent" : Theme.borderSubtle

    DashedOutline {
        visible: chip.dashed
        radius: chip.radius
        strokeColor: Theme.accent
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: chip.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: chip.selected || chip.dashed ? Font.DemiBold : Font.Normal
        color: chip.selected ? "#FFFFFF" : chip.dashed ? Theme.accent : Theme.textPrimary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.activated()
    }
}
