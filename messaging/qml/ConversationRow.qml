import QtQuick
import Kiwa.Components

// One tappable chat row of a card: avatar, title line, preview line (or "[Draft]" and the draft), time
// and unread pill. With times switched off the pill moves up to the title line.
Item {
    id: row
    default property alias avatar: avatarSlot.data
    property string title
    property string badge       // e.g. "They left"; empty for none
    property string preview
    property string draftPrefix // non-empty when a draft replaces the preview
    property string draftText
    property string timeLabel
    property string unreadLabel
    property bool showTime: true
    property int avatarSize: 48
    signal activated()
    width: parent ? parent.width : 320
    height: Math.max(avatarSize + 24, 72)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: 12
        color: mouse.pressed ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
             : mouse.containsMouse ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.06) : "transparent"
    }
    Item {
        id: avatarSlot
        x: 16
        width: row.avatarSize; height: row.avatarSize
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        anchors.left: avatarSlot.right
        anchors.leftMargin: 14
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Item {
            width: parent.width
            height: titleText.implicitHeight
            Row {
                id: titleLine
                anchors.left: parent.left
                anchors.right: titleTrailing.left
                anchors.rightMargin: 8
                spacing: 6
                Text {
                    id: titleText
                    objectName: "rowTitle"
                    width: Math.min(implicitWidth, titleLine.width - (badgeBox.visible ? badgeBox.width + 6 : 0))
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Rectangle {
                    id: badgeBox
                    visible: row.badge !== ""
                    anchors.verticalCenter: titleText.verticalCenter
                    width: badgeText.implicitWidth + 10; height: 18; radius: 9
                    color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.12)
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: row.badge
                        font.pixelSize: 10
                        color: Theme.danger
                    }
                }
            }
            Item {
                id: titleTrailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: row.showTime ? timeText.implicitWidth : topPill.width
                height: parent.height
                Text {
                    id: timeText
                    objectName: "rowTime"
                    visible: row.showTime
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.timeLabel
                    font.family: "DM Mono"
                    font.pixelSize: 11
                    color: Theme.textSecondary
                }
                UnreadPill {
                    id: topPill
                    objectName: "rowUnread"
                    visible: !row.showTime && label !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    label: row.unreadLabel
                }
            }
        }
        Item {
            width: parent.width
            height: previewText.implicitHeight
            Text {
                id: previewText
                objectName: "rowPreview"
                anchors.left: parent.left
                anchors.right: bottomPill.visible ? bottomPill.left : parent.right
                anchors.rightMargin: bottomPill.visible ? 8 : 0
                text: row.draftPrefix !== ""
                      ? "<font color=\"" + Theme.accent + "\">" + plainText(row.draftPrefix) + "</font> " + plainText(row.draftText)
                      : plainText(row.preview)
                textFormat: Text.StyledText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: Theme.textSecondary
                function plainText(s) {
                    return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, " ")
                }
            }
            UnreadPill {
                id: bottomPill
                objectName: "rowUnread"
                visible: row.showTime && label !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: row.unreadLabel
            }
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
