import QtQuick
import Kiwa.Components

// The island's face: the partner (avatar, else the first letter of the name, else a person), or an
// empty seat when nobody is paired yet; the agent sits on it as a round badge at the lower right.
Item {
    id: island
    property bool hasPartner: true
    property string partnerAvatar
    property string partnerInitial
    property string agentAvatar
    property bool showAgentBadge: true
    property int size: 48
    width: size; height: size

    OctoAvatar {
        visible: island.hasPartner && island.partnerAvatar !== ""
        size: island.size
        value: island.partnerAvatar
        name: island.partnerInitial
    }
    Rectangle {
        visible: island.hasPartner && island.partnerAvatar === ""
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16)
        Text {
            visible: island.partnerInitial !== ""
            anchors.centerIn: parent
            text: island.partnerInitial
            textFormat: Text.PlainText
            font.family: "DM Mono"
            font.pixelSize: island.size * 0.42
            font.weight: Font.Medium
            color: Theme.accent
        }
        // A person: head and shoulders.
        Item {
            visible: island.partnerInitial === ""
            anchors.fill: parent
            Rectangle {
                width: island.size * 0.3; height: width; radius: width / 2
                anchors.horizontalCenter: parent.horizontalCenter
                y: island.size * 0.22
                color: Theme.accent
            }
            Rectangle {
                width: island.size * 0.5; height: island.size * 0.26; radius: height / 2
                anchors.horizontalCenter: parent.horizontalCenter
                y: island.size * 0.56
                color: Theme.accent
            }
        }
    }
    // The empty seat.
    Rectangle {
        objectName: "emptySeat"
        visible: !island.hasPartner
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: Theme.textSecondary
        border.width: 1.5
        Text {
            anchors.centerIn: parent
            text: "+"
            font.family: "DM Mono"
            font.pixelSize: island.size * 0.4
            color: Theme.textSecondary
        }
    }
    Rectangle {
        visible: island.showAgentBadge && island.agentAvatar !== ""
        width: island.size * 0.48 + 4; height: width; radius: width / 2
        x: island.size - width + 3; y: island.size - height + 3
        color: Theme.bgSurface
        OctoAvatar {
            anchors.centerIn: parent
            size: island.size * 0.48
            agent: true
            framed: false
            value: island.agentAvatar
        }
    }
}
