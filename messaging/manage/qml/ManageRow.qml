import QtQuick
import Kiwa.Components

// One row of a settings card: a label, the current value or a note, and a chevron. Tab reaches it,
// Return or Space presses it.
Rectangle {
    id: row
    property string label
    property string value
    property string note
    property bool destructive: false
    property bool enabled: true
    property bool chevron: true
    signal clicked()
    width: parent ? parent.width : 360
    height: note !== "" && value === "" ? 60 : 52
    color: mouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: value !== "" ? label + ", " + value : label
    Accessible.description: note
    Accessible.onPressAction: row.press()
    Keys.onReturnPressed: row.press()
    Keys.onSpacePressed: row.press()
    function press() { if (row.enabled) row.clicked() }

    Rectangle {
        anchors.fill: parent
        visible: row.activeFocus
        color: "transparent"
        border.width: 1
        border.color: Theme.accent
        radius: 6
    }
    Column {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: valueText.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: row.label
            elide: Text.ElideRight
            font.pixelSize: 15
            color: row.destructive ? Theme.danger : Theme.textPrimary
        }
        Text {
            visible: row.note !== ""
            width: parent.width
            text: row.note
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
    Text {
        id: valueText
        objectName: "rowValue"
        anchors.right: chevronText.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width * 0.45)
        text: row.value
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 14
        color: Theme.textSecondary
    }
    Text {
        id: chevronText
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: row.chevron ? "›" : ""
        font.pixelSize: 20
        color: Theme.textSecondary
    }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: row.press() }
}
