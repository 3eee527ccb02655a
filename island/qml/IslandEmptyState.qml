import QtQuick
import Kiwa.Components

// No island yet: a furnished home to look forward to, the three steps to get there and the way to
// add a friend.
Column {
    id: empty
    property int reward: 50
    // False while adding a friend has no screen: the button is not offered.
    property bool canAddFriend: true
    signal addFriend()
    width: parent ? parent.width : 360
    spacing: 18

    Rectangle {
        objectName: "showroom"
        width: parent.width
        height: 232
        radius: 20
        clip: true
        color: Theme.dark ? "#1D2436" : "#EAF2FB"
        // The furnished room, drawn: wall, floor, window, rug, sofa, lamp and plant.
        Rectangle {
            width: parent.width; height: parent.height * 0.6
            color: Theme.dark ? "#262E44" : "#F7F3EC"
            Rectangle {
                x: parent.width * 0.64; y: parent.height * 0.16
                width: parent.width * 0.16; height: parent.height * 0.5; radius: 8
                color: Theme.dark ? "#30456B" : "#CFE6FA"
            }
        }
        Rectangle {
            y: parent.height * 0.6
            width: parent.width; height: parent.height * 0.4
            color: Theme.dark ? "#3A3040" : "#E9D8C0"
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.7
            width: parent.width * 0.44; height: parent.height * 0.16; radius: height / 2
            color: "#F2A7C3"; opacity: 0.7
        }
        Rectangle {
            x: parent.width * 0.14; y: parent.height * 0.4
            width: parent.width * 0.3; height: parent.height * 0.24; radius: 14
            color: "#9C95EA"
            Rectangle { y: -parent.height * 0.35; width: parent.width; height: parent.height * 0.5; radius: 12; color: "#B9B2F0" }
        }
        Rectangle { x: parent.width * 0.52; y: parent.height * 0.22; width: 4; height: parent.height * 0.42; color: "#8A8296" }
        Rectangle { x: parent.width * 0.52 - 14; y: parent.height * 0.16; width: 32; height: 22; radius: 8; color: "#F5CB5C" }
        Rectangle { x: parent.width * 0.84; y: parent.height * 0.5; width: 26; height: 30; radius: 6; color: "#C98A5B" }
        Rectangle { x: parent.width * 0.84 - 6; y: parent.height * 0.3; width: 38; height: 30; radius: 15; color: "#5BBF9A" }
        IslandOcto {
            x: parent.width * 0.6; y: parent.height * 0.52
            size: 64
            framed: false
            value: "octo:violet"
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width; height: 64
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0.05, 0.04, 0.09, 0) }
                GradientStop { position: 1; color: Qt.rgba(0.05, 0.04, 0.09, 0.72) }
            }
            Text {
                x: 18
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                text: I18n.t("space.emptyShowroom")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "#FFFFFF"
            }
        }
    }

    Rectangle {
        width: parent.width
        height: steps.implicitHeight + 36
        radius: 18
        color: Theme.bgSurface
        border.color: Theme.borderSubtle
        Column {
            id: steps
            x: 18; y: 18
            width: parent.width - 36
            spacing: 16
            Repeater {
                model: [
                    { title: I18n.t("space.emptyStep1Title"), sub: I18n.t("space.emptyStep1Sub", { reward: empty.reward }) },
                    { title: I18n.t("space.emptyStep2Title"), sub: I18n.t("space.emptyStep2Sub") },
                    { title: I18n.t("space.emptyStep3Title"), sub: "" }
                ]
                Row {
                    id: stepRow
                    required property var modelData
                    required property int index
                    width: parent.width
                    spacing: 14
                    GuideStepDot {
                        step: stepRow.index + 1
                        active: stepRow.index === 0
                    }
                    Column {
                        width: parent.width - 42
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: stepRow.modelData.title
                            wrapMode: Text.WordWrap
                            font.pixelSize: 14
                            font.weight: stepRow.index === 0 ? Font.DemiBold : Font.Normal
                            color: stepRow.index === 0 ? Theme.textPrimary : Theme.textSecondary
                        }
                        Text {
                            visible: stepRow.modelData.sub !== ""
                            width: parent.width
                            text: stepRow.modelData.sub
                            wrapMode: Text.WordWrap
                            font.pixelSize: 12
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "addFriendButton"
        visible: empty.canAddFriend
        width: parent.width
        height: 50
        radius: 25
        color: ctaMouse.containsMouse ? Qt.lighter(Theme.accent, 1.08) : Theme.accent
        Text {
            anchors.centerIn: parent
            text: I18n.t("friendGuide.cta")
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: "#FFFFFF"
        }
        MouseArea {
            id: ctaMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: empty.addFriend()
        }
    }
}
