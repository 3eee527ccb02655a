import QtQuick
import Kiwa.Components

// A conversation row of the island tab: avatar, title, subtitle, unread pill and a chevron.
Rectangle {
    id: row
    default property alias avatar: avatarSlot.data
    property string title
    property string subtitle
    property string unreadLabel
    signal activated()
    width: parent ? parent.width : 360
    height: 72
    radius: 16
    color: mouse.pressed ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
         : mouse.containsMouse ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.05) : Theme.bgSurface
    border.color: Theme.borderSubtle

    Item {
        id: avatarSlot
        x: 14
        width: 44; height: 44
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        anchors.left: avatarSlot.right
        anchors.leftMargin: 14
        anchors.right: trailing.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            objectName: "spaceRowTitle"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        Rectangle {
            objectName: "spaceRowUnread"
            visible: row.unreadLabel !== ""
            anchors.verticalCenter: parent.verticalCenter
            height: 20
            width: Math.max(height, count.implicitWidth + 12)
            radius: height / 2
            color: Theme.danger
            Text {
                id: count
                anchors.centerIn: parent
                text: row.unreadLabel
                font.family: "DM Mono"
                font.pixelSize: 11
                font.weight: Font.Medium
                color: "#FFFFFF"
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "›"
            font.pixelSize: 22
            color: Theme.textSecondary
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }
}
