import QtQuick
import QtQuick.Shapes
import Kiwa.Components

// No island yet: one dashed card that leads to adding a friend.
Item {
    id: card
    property string title
    property string line
    // False while the page it leads to has no screen: the card only informs.
    property bool pressable: true
    signal activated()
    width: parent ? parent.width : 360
    height: column.implicitHeight + 48

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: mouse.containsMouse ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.06) : Theme.bgSurface
    }
    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeColor: Theme.accent
            strokeWidth: 1.5
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 3]
            fillColor: "transparent"
            startX: 18; startY: 0.75
            PathLine { x: card.width - 18; y: 0.75 }
            PathArc { x: card.width - 0.75; y: 18; radiusX: 17.25; radiusY: 17.25 }
            PathLine { x: card.width - 0.75; y: card.height - 18 }
            PathArc { x: card.width - 18; y: card.height - 0.75; radiusX: 17.25; radiusY: 17.25 }
            PathLine { x: 18; y: card.height - 0.75 }
            PathArc { x: 0.75; y: card.height - 18; radiusX: 17.25; radiusY: 17.25 }
            PathLine { x: 0.75; y: 18 }
            PathArc { x: 18; y: 0.75; radiusX: 17.25; radiusY: 17.25 }
        }
    }
    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44; height: 44; radius: 22
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
            Text {
                anchors.centerIn: parent
                text: "+"
                font.family: "DM Mono"
                font.pixelSize: 24
                color: Theme.accent
            }
        }
        Text {
            objectName: "emptyCardTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.title
            font.family: "Silkscreen"
            font.pixelSize: 16
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: card.line
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: card.pressable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.activated()
    }
}
