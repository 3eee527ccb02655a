import QtQuick
import Kiwa.Components

// One tarot card face at `width` (height by the deck's proportion), upside down when reversed; a card
// the deck lacks shows a plain face with its name.
Item {
    id: face
    property string path
    property string name
    property bool reversed: false
    height: Math.round(width * 1.581896551724138)

    ArtPicture {
        id: picture
        objectName: "tarotFacePicture"
        anchors.fill: parent
        path: face.path
        rotation: face.reversed ? 180 : 0
        visible: face.path !== ""
    }
    Rectangle {
        visible: face.path === "" || !picture.loaded
        anchors.fill: parent
        radius: 4
        color: "#2b1a3a"
        border.color: "#d9a52b"
        border.width: 2
        Text {
            anchors.fill: parent
            anchors.margins: 4
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: face.name
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: "#f7d354"
        }
    }
}
