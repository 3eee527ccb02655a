import QtQuick
import Kiwa.Components

// One row of the chat list: a notice line (recalls, system messages) or a text bubble with the
// sender's name in groups, the time, the quote block, and for the user's own unconfirmed messages a
// spinner or the failed mark. Right-click asks the screen for the row's menu; the failed mark retries.
Item {
    id: row
    property string rowKind: "message"
    property string rowKey
    property string messageId
    property string clientMessageId
    property string senderName
    property bool isMine: false
    property bool isAgent: false
    property bool showName: true
    property string text
    property string timeText
    property bool pending: false
    property bool failed: false
    property bool hasQuote: false
    property string quoteSenderName
    property string quoteText
    property bool highlighted: false
    signal menuRequested(real x, real y)
    signal retryRequested()

    readonly property bool notice: rowKind === "system"
    readonly property real bubbleMax: Math.floor(width * 0.78)
    width: ListView.view ? ListView.view.width : 360
    height: notice ? noticeText.implicitHeight + 16 : column.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.14)
        opacity: row.highlighted ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 900 } }
    }

    Text {
        id: noticeText
        objectName: "noticeText"
        visible: row.notice
        anchors.centerIn: parent
        width: Math.min(implicitWidth, row.width - 48)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: row.notice ? row.text : ""
        font.pixelSize: 12
        color: theme.textSecondary
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: (mouse) => {
                const p = mapToItem(row, mouse.x, mouse.y)
                row.menuRequested(p.x, p.y)
            }
        }
    }

    Column {
        id: column
        visible: !row.notice
        y: 6
        x: row.isMine ? row.width - width - 16 : 16
        width: Math.max(bubble.width, nameLine.visible ? nameLine.implicitWidth : 0)
        spacing: 4

        Row {
            id: nameLine
            visible: !row.isMine && row.showName
            anchors.left: parent.left
            spacing: 6
            Text {
                objectName: "senderName"
                text: row.senderName
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: theme.textSecondary
            }
            Rectangle {
                visible: row.isAgent
                anchors.verticalCenter: parent.verticalCenter
                width: aiTag.implicitWidth + 8; height: 14; radius: 7
                color: Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, 0.14)
                Text {
                    id: aiTag
                    anchors.centerIn: parent
                    text: i18n.t("chat.aiTag")
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: theme.accent
                }
            }
        }

        Item {
            width: bubble.width
            height: bubble.height
            anchors.right: row.isMine ? parent.right : undefined

            Rectangle {
                id: bubble
                objectName: "bubble"
                width: Math.min(row.bubbleMax, Math.max(body.implicitWidth, quoteBlock.visible ? quoteBlock.naturalWidth : 0) + 24)
                height: bubbleColumn.implicitHeight + 18
                radius: 14
                color: row.isMine ? theme.accent
                     : row.isAgent ? Qt.rgba(theme.accent.r, theme.accent.g, theme.accent.b, theme.dark ? 0.22 : 0.10)
                     : theme.bgSurface
                border.width: row.isMine ? 0 : 1
                border.color: theme.borderSubtle
                opacity: row.pending && !row.failed ? 0.85 : 1

                Column {
                    id: bubbleColumn
                    x: 12
                    y: 9
                    width: bubble.width - 24
                    spacing: 6
                    Text {
                        id: body
                        objectName: "messageText"
                        width: parent.width
                        text: row.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        lineHeight: 1.15
                        color: row.isMine ? "#FFFFFF" : theme.textPrimary
                    }
                    Rectangle {
                        id: quoteBlock
                        objectName: "quoteBlock"
                        visible: row.hasQuote
                        readonly property real naturalWidth: quoteLabel.implicitWidth + 16
                        width: parent.width
                        height: visible ? quoteLabel.implicitHeight + 10 : 0
                        radius: 8
                        color: row.isMine ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(theme.textSecondary.r, theme.textSecondary.g, theme.textSecondary.b, 0.10)
                        Text {
                            id: quoteLabel
                            x: 8; y: 5
                            width: parent.width - 16
                            text: row.quoteSenderName + ": " + row.quoteText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: row.isMine ? Qt.rgba(1, 1, 1, 0.85) : theme.textSecondary
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: (mouse) => {
                        const p = mapToItem(row, mouse.x, mouse.y)
                        row.menuRequested(p.x, p.y)
                    }
                }
            }

            // The user's unconfirmed message: a spinner while it goes out, the mark to retry when it failed.
            Spinner {
                objectName: "pendingSpinner"
                visible: row.pending && !row.failed
                anchors.right: bubble.left
                anchors.rightMargin: 8
                anchors.verticalCenter: bubble.verticalCenter
                size: 14
                strokeWidth: 2
                strokeColor: theme.textSecondary
            }
            Rectangle {
                objectName: "failedMark"
                visible: row.failed
                anchors.right: bubble.left
                anchors.rightMargin: 8
                anchors.verticalCenter: bubble.verticalCenter
                width: 18; height: 18; radius: 9
                color: theme.danger
                Text {
                    anchors.centerIn: parent
                    text: "!"
                    font.pixelSize: 12
                    font.bold: true
                    color: "#FFFFFF"
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.retryRequested()
                }
            }
        }

        Text {
            objectName: "rowMeta"
            anchors.right: row.isMine ? parent.right : undefined
            visible: text !== ""
            text: row.failed ? i18n.t("chat.sendFailed") : row.timeText
            font.pixelSize: 10
            color: row.failed ? theme.danger : theme.textSecondary
        }
    }
}
