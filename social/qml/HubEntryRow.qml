import QtQuick
import Kiwa.Components

// A row of the hub that leads somewhere or does something: a glyph, the title with a line under it,
// and a chevron. Enter and Space press it.
Rectangle {
    id: row
    property string glyph
    property string title
    property string subtitle
    signal clicked()
    width: parent ? parent.width : 0
    height: 64
    radius: 14
    color: mouse.containsMouse || activeFocus ? Qt.darker(Theme.bgSurface, 1.04) : Theme.bgSurface
    border.color: activeFocus ? Theme.accent : Theme.borderSubtle
    activeFocusOnTab: enabled
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: row.clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onSpacePressed: if (enabled) clicked()

    Rectangle {
        id: icon
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40; radius: 12
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
        Text { anchors.centerIn: parent; text: row.glyph; font.pixelSize: 18; color: Theme.accent }
    }
    Column {
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text { width: parent.width; text: row.title; elide: Text.ElideRight; font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.textPrimary }
        Text { width: parent.width; visible: text !== ""; text: row.subtitle; elide: Text.ElideRight; font.pixelSize: 12; color: Theme.textSecondary }
    }
    Text {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: "›"
        font.pixelSize: 22
        color: Theme.textSecondary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: row.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
