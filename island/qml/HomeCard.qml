import QtQuick
import Kiwa.Components

// The selected island's home: until the room scene exists, a room outline on the theme tint with the
// agent's octopus in the middle; the "{name}'s home" pill, the agent's avatar button, and under the
// room the island's name and its islanders. The card stands on a lip coloured by the island's place.
Item {
    id: card
    property string title
    property string homeLabel
    property string memberLabel
    property string agentAvatar
    property int lipIndex: 0
    property bool wide: false
    signal editOctopus()
    signal openEditor()

    readonly property real aspect: 827 / 761
    readonly property var lips: Theme.dark ? ["#3E6FA8", "#B05F86", "#B8644F"] : ["#8DBFF0", "#F2A7C3", "#F4A38A"]
    readonly property color tint: Theme.dark ? "#1D2436" : "#EAF2FB"
    width: parent ? parent.width : 360
    height: face.height + 6

    Rectangle {
        anchors.fill: face
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        radius: face.radius
        color: card.lips[card.lipIndex % 3]
    }
    Rectangle {
        id: face
        objectName: "homeCard"
        width: parent.width
        height: band.height + footer.height
        radius: 20
        color: Theme.bgSurface
        border.color: Theme.borderSubtle
        clip: true

        Rectangle {
            id: band
            width: parent.width
            height: 300
            radius: 20
            color: card.tint
            Rectangle { width: parent.width; height: 20; anchors.bottom: parent.bottom; color: card.tint }

            // The room: back wall, floor and a window, sized like the real scene will be.
            Item {
                id: room
                height: card.wide ? 288 : parent.height - 12
                width: card.wide ? Math.round(288 * card.aspect) : parent.width - 12
                anchors.centerIn: parent
                Rectangle {
                    id: wall
                    width: parent.width; height: parent.height * 0.62
                    radius: 14
                    color: Theme.dark ? "#262E44" : "#F7F3EC"
                    border.color: Theme.dark ? "#313A54" : "#E6DED0"
                    Rectangle {
                        x: parent.width * 0.62; y: parent.height * 0.18
                        width: parent.width * 0.22; height: parent.height * 0.42; radius: 8
                        color: Theme.dark ? "#30456B" : "#CFE6FA"
                        border.color: Theme.dark ? "#3F5783" : "#B5D4F0"
                        Rectangle { anchors.centerIn: parent; width: 2; height: parent.height; color: parent.border.color }
                        Rectangle { anchors.centerIn: parent; width: parent.width; height: 2; color: parent.border.color }
                    }
                }
                Rectangle {
                    anchors.top: wall.bottom
                    anchors.topMargin: -14
                    width: parent.width; height: parent.height - wall.height + 14
                    radius: 14
                    color: Theme.dark ? "#3A3040" : "#E9D8C0"
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: parent.height * 0.35
                        width: parent.width * 0.46; height: parent.height * 0.4; radius: height / 2
                        color: card.lips[card.lipIndex % 3]
                        opacity: 0.45
                    }
                }
                IslandOcto {
                    objectName: "homeOctopus"
                    framed: false
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: parent.height * 0.4
                    size: Math.min(112, parent.height * 0.42)
                    value: card.agentAvatar
                }
            }
            Rectangle {
                objectName: "homePill"
                x: 14; y: 14
                width: pillText.implicitWidth + 22; height: 28; radius: 14
                color: Qt.rgba(0, 0, 0, 0.45)
                Text {
                    id: pillText
                    anchors.centerIn: parent
                    text: card.homeLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: "#FFFFFF"
                }
            }
            Rectangle {
                objectName: "octopusButton"
                width: 48; height: 48; radius: 24
                x: parent.width - width - 14; y: 14
                color: Theme.bgSurface
                border.color: octoMouse.containsMouse ? Theme.accent : Theme.borderSubtle
                border.width: 1.5
                z: 2
                IslandOcto {
                    anchors.centerIn: parent
                    size: 40
                    value: card.agentAvatar
                }
                MouseArea {
                    id: octoMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.editOctopus()
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.openEditor()
            }
        }
        Column {
            id: footer
            anchors.top: band.bottom
            width: parent.width
            topPadding: 12
            bottomPadding: 14
            leftPadding: 18
            rightPadding: 18
            spacing: 3
            Text {
                objectName: "homeTitle"
                width: parent.width - 36
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Silkscreen"
                font.pixelSize: 16
                color: Theme.textPrimary
            }
            Text {
                objectName: "homeMembers"
                text: card.memberLabel
                font.family: "DM Mono"
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }
    }
}
