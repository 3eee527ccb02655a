import QtQuick
import Kiwa.Components

// One tappable row: a label, an optional second line, an optional value and a chevron.
Item {
    id: row
    property string label
    property string sub
    property string value
    property bool valueMono: false
    property bool chevron: true
    property bool divider: true
    property color labelColor: Theme.textPrimary
    signal activated()
    width: parent ? parent.width : 320
    height: Math.max(56, texts.implicitHeight + 24)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 12
        color: mouse.containsMouse ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.07) : "transparent"
    }
    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            text: row.label
            elide: Text.ElideRight
            font.pixelSize: 15
            color: row.labelColor
        }
        Text {
            visible: row.sub !== ""
            width: parent.width
            text: row.sub
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            visible: row.value !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: row.value
            font.family: row.valueMono ? "DM Mono" : font.family
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Text {
            visible: row.chevron
            anchors.verticalCenter: parent.verticalCenter
            text: "›"
            font.pixelSize: 22
            color: Theme.textSecondary
        }
    }
    Rectangle {
        visible: row.divider
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.right: parent.right
        height: 1
        color: Theme.borderSubtle
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }
}
