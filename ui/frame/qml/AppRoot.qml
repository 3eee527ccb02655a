import QtQuick
import Kiwa.Components

// The interface root. Until the interface is ready it shows the boot look: the page background
// with the brand spinner in the middle.
Rectangle {
    id: root
    objectName: "appRoot"
    color: "#FAF9FC"

    Spinner {
        objectName: "bootSpinner"
        anchors.centerIn: parent
        size: 32
        strokeColor: "#7168D6"
    }
}
