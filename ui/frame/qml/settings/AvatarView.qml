import QtQuick

// A profile picture: the photo when the value is one, otherwise a tinted octopus drawn from simple
// shapes. The composed costume renderer replaces the octopus once costumes exist; the tint already
// follows the costume's body so different outfits look different.
Item {
    id: avatar
    property string value
    property bool photo: false
    property color tint: "#B9B2F0"
    property string expression: "happy" // "happy" or "upset"
    property int size: 96
    width: size; height: size

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.22)
        border.color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.55)
        border.width: Math.max(1, avatar.size / 48)
        clip: true

        Image {
            objectName: "avatarPhoto"
            visible: avatar.photo
            anchors.fill: parent
            anchors.margins: disc.border.width
            source: avatar.photo ? avatar.value : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }

        // The octopus: a round head, two eyes, a mouth and four tentacle tips.
        Item {
            id: octo
            visible: !avatar.photo
            width: avatar.size * 0.7
            height: avatar.size * 0.72
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: avatar.size * 0.04

            Repeater {
                // One colour per leg, a shade darker than the head.
                model: Array(4).fill(Qt.darker(avatar.tint, 1.08))
                Rectangle {
                    required property int index
                    required property color modelData
                    width: parent.width * 0.24
                    height: parent.height * 0.36
                    radius: width / 2
                    x: parent.width * (0.04 + index * 0.24)
                    y: parent.height * 0.6
                    color: modelData
                }
            }
            Rectangle {
                id: head
                width: octo.width
                height: octo.height * 0.82
                radius: width / 2
                color: avatar.tint
                Rectangle {
                    width: head.width * 0.18; height: width; radius: width / 2
                    x: head.width * 0.16; y: head.height * 0.2
                    color: "#FFFFFF"; opacity: 0.35
                }
                Repeater {
                    // Two eyes, each told whether the host is upset.
                    model: Array(2).fill(avatar.expression === "upset")
                    Item {
                        id: eye
                        required property int index
                        required property bool modelData
                        width: parent.width * 0.16
                        height: width
                        x: parent.width * (index === 0 ? 0.26 : 0.58)
                        y: parent.height * 0.42
                        Rectangle {
                            visible: !eye.modelData
                            anchors.fill: parent
                            radius: width / 2
                            color: "#15131F"
                            Rectangle {
                                width: parent.width * 0.38; height: width; radius: width / 2
                                x: parent.width * 0.5; y: parent.height * 0.14
                                color: "#FFFFFF"
                            }
                        }
                        // Squeezed eyes when something went wrong.
                        Rectangle {
                            visible: eye.modelData
                            anchors.centerIn: parent
                            width: parent.width; height: Math.max(2, parent.height * 0.2); radius: height / 2
                            rotation: eye.index === 0 ? 18 : -18
                            color: "#15131F"
                        }
                    }
                }
                Rectangle {
                    width: head.width * (avatar.expression === "upset" ? 0.14 : 0.2)
                    height: head.height * (avatar.expression === "upset" ? 0.1 : 0.08)
                    radius: height / 2
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: head.height * 0.66
                    color: avatar.expression === "upset" ? "#15131F" : "#E0607E"
                }
            }
        }
    }
}
