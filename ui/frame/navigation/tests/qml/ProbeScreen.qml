import QtQuick

// A screen registered by the view test: shows the route parameters it was given and asks to go back.
Rectangle {
    objectName: "probeScreen"
    property var routeParams: ({})
    signal back()
    color: "#FFFFFF"
    Text {
        objectName: "probeParams"
        anchors.centerIn: parent
        text: JSON.stringify(parent.routeParams)
    }
    Rectangle {
        objectName: "probeBack"
        width: 120; height: 44
        color: "#7168D6"
        MouseArea { anchors.fill: parent; onClicked: back() }
    }
}
