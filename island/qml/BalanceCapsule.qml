import QtQuick
import Kiwa.Components

// The shell balance ("—" while unknown).
Rectangle {
    id: capsule
    property string balance: "—"
    signal activated()
    width: row.implicitWidth + 24
    height: 34
    radius: height / 2
    color: mouse.containsMouse ? Qt.rgba(0.96, 0.76, 0.3, 0.22) : Qt.rgba(0.96, 0.76, 0.3, 0.14)
    border.color: Qt.rgba(0.85, 0.6, 0.12, 0.45)
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        // A scallop shell: a fan with ribs.
        Item {
            width: 16; height: 14
            anchors.verticalCenter: parent.verticalCenter
            Rectangle { width: 16; height: 16; radius: 8; color: "#F2B63C" }
            Rectangle { x: 5; y: 11; width: 6; height: 4; radius: 1; color: "#D99A1E" }
            Repeater {
                model: 3
                Rectangle { required property int index; x: 4 + index * 3.5; y: 3; width: 1; height: 8; color: "#D99A1E"; rotation: (index - 1) * 18 }
            }
        }
        Text {
            objectName: "balanceText"
            anchors.verticalCenter: parent.verticalCenter
            text: capsule.balance
            font.family: "DM Mono"
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: capsule.activated()
    }
}
