import QtQuick
import Kiwa.Components

// A row with a label, an optional second line and a switch. The switch shows `checked`; a click asks
// for the change through `toggled()` and the owner decides.
Item {
    id: row
    property string label
    property string sub
    property bool checked: false
    property bool divider: true
    signal toggled()
    width: parent ? parent.width : 320
    height: Math.max(60, texts.implicitHeight + 28)
    opacity: enabled ? 1 : 0.5

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.right: track.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            text: row.label
            wrapMode: Text.WordWrap
            font.pixelSize: 15
            color: Theme.textPrimary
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
    Rectangle {
        id: track
        objectName: row.objectName + "Switch"
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        width: 46; height: 28; radius: 14
        color: row.checked ? Theme.accent : Qt.darker(Theme.borderSubtle, Theme.dark ? 0.7 : 1.1)
        border.color: color
        Behavior on color { ColorAnimation { duration: 120 } }
        Rectangle {
            width: 22; height: 22; radius: 11
            y: 3
            x: row.checked ? parent.width - width - 3 : 3
            color: "#FFFFFF"
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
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
        anchors.fill: parent
        enabled: row.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: row.toggled()
    }
}
