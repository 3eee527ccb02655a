import QtQuick
import Kiwa.Components

// The quote under a bubble: the quoted sender and a thumbnail for a picture that can still be shown,
// else two lines of sender and preview. Tapping it asks to jump to the quoted message.
Rectangle {
    id: block
    objectName: "quoteBlock"
    property string senderName
    property string previewText
    property var image: null // {uri, width, height}
    property bool ownBubble: false
    property bool tappable: true
    signal tapped()

    readonly property real naturalWidth: image ? Math.max(nameLine.implicitWidth, image.width) + 16
                                               : quoteLabel.implicitWidth + 16
    implicitWidth: naturalWidth
    implicitHeight: image ? nameLine.implicitHeight + image.height + 14 : quoteLabel.implicitHeight + 10
    radius: 8
    color: ownBubble ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.10)

    Text {
        id: nameLine
        visible: block.image !== null
        x: 8; y: 5
        text: block.senderName
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: block.ownBubble ? Qt.rgba(1, 1, 1, 0.85) : Theme.textSecondary
    }
    Image {
        objectName: "quoteThumb"
        visible: block.image !== null
        x: 8
        y: nameLine.y + nameLine.implicitHeight + 4
        width: block.image ? block.image.width : 0
        height: block.image ? block.image.height : 0
        source: block.image ? block.image.uri : ""
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        clip: true
    }
    Text {
        id: quoteLabel
        objectName: "quoteText"
        visible: block.image === null
        x: 8; y: 5
        width: parent.width - 16
        text: block.senderName + ": " + block.previewText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 2
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: block.ownBubble ? Qt.rgba(1, 1, 1, 0.85) : Theme.textSecondary
    }
    MouseArea {
        anchors.fill: parent
        enabled: block.tappable
        cursorShape: Qt.PointingHandCursor
        onClicked: block.tapped()
    }
}
