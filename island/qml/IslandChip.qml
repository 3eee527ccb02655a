import QtQuick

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
    color: selected ? theme.accent
         : mouse.containsMouse ? Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.08) : theme.bgSurface
    border.color: dashed || selected ? "transparent" : theme.borderSubtle

    DashedOutline {
        visible: chip.dashed
        radius: chip.radius
        strokeColor: theme.accent
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: chip.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: chip.selected || chip.dashed ? Font.DemiBold : Font.Normal
        color: chip.selected ? "#FFFFFF" : chip.dashed ? theme.accent : theme.textPrimary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.activated()
    }
}
