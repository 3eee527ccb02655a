import QtQuick

// An avatar id drawn as a tinted octopus ("octo:<colour>" picks the tint; any other id gets a stable
// tint of its own). The costume renderer replaces the drawing once costumes exist.
Item {
    id: avatar
    property string value
    property int size: 44
    width: size; height: size

    readonly property var tints: ({ violet: "#B9B2F0", coral: "#F7A08C", mint: "#8FD9B6",
                                    sun: "#F5CB5C", sky: "#8EC5F5", rose: "#F2A7C3" })
    readonly property color tint: {
        const name = avatar.value.indexOf("octo:") === 0 ? avatar.value.substring(5) : ""
        if (tints[name] !== undefined)
            return tints[name]
        const keys = Object.keys(tints)
        let h = 0
        for (let i = 0; i < avatar.value.length; ++i)
            h = (h * 31 + avatar.value.charCodeAt(i)) % 997
        return tints[keys[h % keys.length]]
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.24)
        border.color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.6)
        border.width: Math.max(1, avatar.size / 40)
        clip: true

        Item {
            id: octo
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
                    width: parent.width * 0.24; height: parent.height * 0.36; radius: width / 2
                    x: parent.width * (0.04 + index * 0.24); y: parent.height * 0.6
                    color: modelData
                }
            }
            Rectangle {
                id: head
                width: octo.width; height: octo.height * 0.82; radius: width / 2
                color: avatar.tint
                Repeater {
                    model: 2
                    Rectangle {
                        required property int index
                        width: parent.width * 0.15; height: width; radius: width / 2
                        x: parent.width * (index === 0 ? 0.27 : 0.58); y: parent.height * 0.42
                        color: "#15131F"
                    }
                }
                Rectangle {
                    width: head.width * 0.2; height: Math.max(1, head.height * 0.08); radius: height / 2
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: head.height * 0.68
                    color: "#E0607E"
                }
            }
        }
    }
}
