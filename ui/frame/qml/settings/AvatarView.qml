import QtQuick
import Kiwa.Components

// A profile picture: the photo cropped round when the value is one, one of our mascot or pair pictures
// when it names one, otherwise the composed octopus of the profile's costume (the default octopus for
// any other value) on a disc of the profile's tint.
// `expression` ("happy" or "upset") dresses the octopus in that face: the setup flow's host reacts.
Item {
    id: avatar
    property string value
    property bool photo: false
    property color tint: "#B9B2F0"
    property string expression
    // Each new outfit zooms in layer by layer (the setup's shuffle).
    property bool assemble: false
    property int size: 96
    width: size; height: size

    // A mascot or a pair half, drawn as its picture (a reacting host is always an octopus).
    readonly property var face: OctopusArt.face(false, avatar.value, "", true)
    readonly property bool picture: !avatar.photo && avatar.expression === "" && avatar.face["kind"] === "picture"
    readonly property string costume: avatar.expression === "" ? avatar.value
                                      : OctopusArt.withFace(avatar.value, avatar.expression === "upset" ? "w14" : "w01")

    Rectangle {
        id: disc
        visible: !avatar.photo && !avatar.picture
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.22)
        border.color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.55)
        border.width: Math.max(1, avatar.size / 48)
        ComposedOctopus {
            objectName: "avatarOctopus"
            anchors.centerIn: parent
            width: avatar.size * 0.82
            height: width
            value: avatar.costume
            assemble: avatar.assemble
        }
    }
    Avatar {
        objectName: "profileAvatarPicture"
        visible: avatar.photo || avatar.picture
        size: avatar.size
        value: visible ? avatar.value : ""
    }
}
