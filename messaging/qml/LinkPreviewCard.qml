import QtQuick
import Kiwa.Components

// A fetched preview under a message's text: title (or the host), the host, the description. A tap
// opens the link; a long press is the message's menu.
Rectangle {
    id: card
    objectName: "linkPreviewCard"
    property var preview: null // {url, host, title, description}
    property bool ownBubble: false
    signal opened(string url)
    signal menuRequested()

    readonly property color ink: ownBubble ? "#FFFFFF" : Theme.textPrimary
    readonly property color soft: ownBubble ? Qt.rgba(1, 1, 1, 0.8) : Theme.textSecondary
    implicitHeight: column.implicitHeight + 16
    implicitWidth: 220
    radius: 10
    color: ownBubble ? Qt.rgba(1, 1, 1, 0.16) : Theme.bgApp
    border.color: ownBubble ? "transparent" : Theme.borderSubtle

    Column {
        id: column
        x: 10; y: 8
        width: parent.width - 20
        spacing: 3
        Text {
            width: parent.width
            text: card.preview ? (card.preview.title !== "" ? card.preview.title : card.preview.host) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: card.ink
        }
        Text {
            visible: card.preview !== null && card.preview.title !== ""
            width: parent.width
            text: card.preview ? card.preview.host : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: card.soft
        }
        Text {
            visible: text !== ""
            width: parent.width
            text: card.preview ? card.preview.description : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 12
            color: card.soft
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) card.menuRequested()
            else if (card.preview) card.opened(card.preview.url)
        }
        onPressAndHold: card.menuRequested()
    }
}
