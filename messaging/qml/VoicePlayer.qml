import QtQuick
import QtMultimedia

// The chat's one voice player: starting a message stops the one playing; a message that has not
// started within 8 s stops and reports failure. `step` drives the playing bubble's wave (300 ms).
// The media back-end is made on the first play, so a chat nobody listens in never starts it.
Item {
    id: player
    property string playingId: ""
    property int step: 0
    signal failed()

    function toggle(messageId, uri) {
        if (playingId === messageId) { stop(); return }
        stop()
        playingId = messageId
        if (!media) media = mediaComponent.createObject(player)
        if (!media) { playingId = ""; failed(); return }
        media.source = uri
        media.play()
        startTimeout.restart()
    }
    function stop() {
        startTimeout.stop()
        if (media) {
            media.stop()
            media.source = ""
        }
        playingId = ""
        step = 0
    }

    property var media: null
    // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
    // qmllint disable unqualified
    Component {
        id: mediaComponent
    MediaPlayer {
        audioOutput: AudioOutput {}
        // MediaPlayer's position is a qlonglong, a type Qt 6.4's qmllint does not know.
        onPlaybackStateChanged: {
            if (playbackState === MediaPlayer.PlayingState && position > 0) startTimeout.stop() // qmllint disable type
            if (playbackState === MediaPlayer.StoppedState && player.playingId !== "" && !startTimeout.running) player.stop()
        }
        onPositionChanged: if (position > 0) startTimeout.stop() // qmllint disable type
        onErrorOccurred: {
            if (player.playingId === "") return
            player.stop()
            player.failed()
        }
    }
    }
    // qmllint enable unqualified
    Timer {
        id: startTimeout
        interval: 8000
        onTriggered: {
            player.stop()
            player.failed()
        }
    }
    Timer {
        interval: 300
        repeat: true
        running: player.playingId !== ""
        onTriggered: player.step = (player.step + 1) % 3
    }
}
