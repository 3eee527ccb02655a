import QtQuick
import Kiwa.Components

// A voice message: the sound-wave icon (animated while playing, a spinner while uploading) and its
// duration, as wide as the model says; the transcript under it when shown.
Item {
    id: voice
    objectName: "voiceBubble"
    property var voice: null // {uri, durationText, width, transcript}
    property bool playing: false
    property int step: 0
    property bool uploading: false
    property bool ownBubble: false
    property string transcriptText: ""
    property bool transcriptLoading: false
    signal toggled()

    readonly property color ink: ownBubble ? "#FFFFFF" : Theme.textPrimary
    implicitWidth: voice.voice ? voice.voice.width : 90
    implicitHeight: 22 + (transcriptBox.visible ? transcriptBox.height + 6 : 0)

    Row {
        id: line
        height: 22
        spacing: 8
        layoutDirection: voice.ownBubble ? Qt.RightToLeft : Qt.LeftToRight
        anchors.left: voice.ownBubble ? undefined : parent.left
        anchors.right: voice.ownBubble ? parent.right : undefined
        Item {
            width: 18; height: 22
            Spinner {
                visible: voice.uploading
                anchors.centerIn: parent
                size: 14
                strokeWidth: 2
                strokeColor: voice.ink
            }
            // Three arcs; while playing they light up one more every 300 ms.
            // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    visible: !voice.uploading
                    x: voice.ownBubble ? 12 - index * 5 : index * 5
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3; height: 6 + index * 5; radius: 1.5
                    color: voice.ink
                    opacity: !voice.playing || index <= voice.step ? 1 : 0.3
                }
            }
            // qmllint enable unqualified
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: voice.voice ? voice.voice.durationText : ""
            font.pixelSize: 13
            color: voice.ink
        }
    }
    MouseArea {
        anchors.fill: line
        enabled: !voice.uploading
        cursorShape: Qt.PointingHandCursor
        onClicked: voice.toggled()
    }
    Rectangle {
        id: transcriptBox
        objectName: "voiceTranscript"
        visible: voice.transcriptText !== "" || voice.transcriptLoading
        y: line.height + 6
        width: voice.width
        height: transcriptLabel.implicitHeight + 8
        radius: 6
        color: voice.ownBubble ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b, 0.10)
        Text {
            id: transcriptLabel
            x: 6; y: 4
            width: parent.width - 12
            text: voice.transcriptLoading ? "…" : voice.transcriptText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: voice.ink
        }
    }
}
