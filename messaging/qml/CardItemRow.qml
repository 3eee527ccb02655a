import QtQuick
import Kiwa.Components

// One tappable line of a card: icon, title, subtitle and a chevron; dimmed and inert when disabled.
Rectangle {
    id: entry
    property string icon
    property string title
    property string subtitle
    property color ink: Theme.textPrimary
    signal tapped()
    height: Math.max(44, texts.implicitHeight + 14)
    radius: 10
    color: area.containsMouse && entry.enabled ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : "transparent"
    border.width: activeFocus ? 1 : 0
    border.color: Theme.accent
    opacity: enabled ? 1 : 0.4
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: entry.title
    Accessible.onPressAction: if (entry.enabled) entry.tapped()
    Keys.onReturnPressed: if (entry.enabled) entry.tapped()
    Keys.onSpacePressed: if (entry.enabled) entry.tapped()

    Text {
        id: iconText
        visible: entry.icon !== ""
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        text: entry.icon
        font.pixelSize: 18
    }
    Column {
        id: texts
        x: iconText.visible ? 36 : 10
        width: parent.width - x - 26
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: entry.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: entry.ink
        }
        Text {
            visible: entry.subtitle !== ""
            width: parent.width
            text: entry.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: "›"
        font.pixelSize: 18
        color: Theme.textSecondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: entry.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.tapped()
    }
}
