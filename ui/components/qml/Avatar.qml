import QtQuick
import Kiwa.Components

// An avatar value drawn at `size`: a costume as a composed octopus, a mascot or a pair half as our
// picture (the default octopus while that picture does not exist), a web address as the photo cropped
// round, otherwise (as resolveAvatarFace says) the agent's mascot, a person's first letter or an empty
// circle. `framed` puts the octopus inside a frame: round for people, a rounded square for the agent.
Item {
    id: avatar
    property string value
    property string name
    property bool agent: false
    property bool framed: true
    property int size: 44
    width: size; height: size

    readonly property var face: OctopusArt.face(avatar.agent, avatar.value, avatar.name, avatar.framed)
    readonly property string kind: face.kind
    readonly property real radius: avatar.agent ? size * 0.22 : size / 2

    Rectangle {
        objectName: "avatarFrame"
        visible: avatar.framed && avatar.kind === "octopus"
        anchors.fill: parent
        radius: avatar.radius
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
        border.color: avatar.agent ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.5) : "transparent"
        border.width: avatar.agent ? 2 : 0
    }
    ComposedOctopus {
        objectName: "avatarOctopus"
        visible: avatar.kind === "octopus"
        anchors.centerIn: parent
        width: avatar.size * avatar.face.scale
        height: width
        value: visible ? avatar.face.source : ""
    }
    ArtPicture {
        objectName: "avatarPicture"
        visible: avatar.kind === "picture"
        anchors.fill: parent
        path: visible ? String(avatar.face.source).replace("embedded:", "") : ""
    }
    // The photo, cropped to a circle (the image itself only loads it).
    Image {
        id: photo
        visible: false
        source: avatar.kind === "photo" ? avatar.face.source : ""
        asynchronous: true
        onStatusChanged: photoCanvas.requestPaint()
    }
    Canvas {
        id: photoCanvas
        objectName: "avatarPhoto"
        visible: avatar.kind === "photo"
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, Math.min(width, height) / 2, 0, 2 * Math.PI)
            ctx.closePath()
            ctx.fillStyle = Theme.borderSubtle
            ctx.fill()
            if (photo.status !== Image.Ready)
                return
            ctx.clip()
            const side = Math.min(photo.implicitWidth, photo.implicitHeight)
            ctx.drawImage(photo, (photo.implicitWidth - side) / 2, (photo.implicitHeight - side) / 2,
                          side, side, 0, 0, width, height)
        }
    }
    Rectangle {
        objectName: "avatarLetter"
        visible: avatar.kind === "letter" || avatar.kind === "empty"
        anchors.fill: parent
        radius: width / 2
        color: avatar.kind === "letter" ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16) : "transparent"
        border.color: avatar.kind === "empty" ? Theme.borderSubtle : "transparent"
        border.width: avatar.kind === "empty" ? 1.5 : 0
        Text {
            objectName: "avatarLetterText"
            anchors.centerIn: parent
            text: avatar.kind === "letter" ? avatar.face.source : ""
            textFormat: Text.PlainText
            font.family: "DM Mono"
            font.pixelSize: avatar.size * 0.42
            font.weight: Font.Medium
            color: Theme.accent
        }
    }
}
