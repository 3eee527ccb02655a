import QtQuick
import Kiwa.Components

// The frame every settings screen shares: a header with the back button and the title, and a
// scrolling column of content centred at a readable width.
Rectangle {
    id: page
    property string title
    property bool showBack: true
    default property alias content: body.data
    signal back()
    color: Theme.bgApp

    Item {
        id: header
        width: parent.width
        height: 56
        z: 1

        Rectangle {
            objectName: "backButton"
            visible: page.showBack
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36; radius: 18
            color: backMouse.containsMouse ? Theme.bgSurface : "transparent"
            border.color: backMouse.containsMouse ? Theme.borderSubtle : "transparent"
            Text {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -2
                text: "‹"
                font.pixelSize: 26
                color: Theme.textPrimary
            }
            MouseArea {
                id: backMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: page.back()
            }
        }
        Text {
            anchors.centerIn: parent
            text: page.title
            font.family: "Silkscreen"
            font.pixelSize: 16
            color: Theme.textPrimary
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width; height: 1
            color: Theme.borderSubtle
        }
    }

    Flickable {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: body.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            y: 24
            width: Math.min(parent.width - 40, 520)
            x: (parent.width - width) / 2
            spacing: 16
        }
    }
}
