import QtQuick

// A picture over the whole window: black, fitted, a close button; a click anywhere closes it.
Rectangle {
    id: modal
    objectName: "imagePreview"
    property string source: ""
    function show(uri) { source = uri; visible = true; forceActiveFocus() }
    function close() { visible = false; source = "" }

    anchors.fill: parent
    visible: false
    z: 30
    color: "#000000"
    Keys.onEscapePressed: close()

    Image {
        anchors.fill: parent
        anchors.margins: 24
        source: modal.source
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    MouseArea { anchors.fill: parent; onClicked: modal.close() }
    Rectangle {
        objectName: "imagePreviewClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: 36; height: 36; radius: 18
        color: Qt.rgba(1, 1, 1, 0.16)
        Text { anchors.centerIn: parent; text: "✕"; color: "#FFFFFF"; font.pixelSize: 16 }
        MouseArea { anchors.fill: parent; onClicked: modal.close() }
    }
}
