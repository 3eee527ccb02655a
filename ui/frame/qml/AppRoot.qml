import QtQuick
import Kiwa.Components

// The interface root: the boot look until the interface is ready, and the overlays any screen may
// raise (alert dialog, toast) above everything.
Rectangle {
    id: root
    objectName: "appRoot"
    color: typeof theme !== "undefined" && theme ? theme.bgApp : "#FAF9FC"

    Spinner {
        objectName: "bootSpinner"
        anchors.centerIn: parent
        size: 32
        strokeColor: "#7168D6"
    }

    Loader {
        anchors.fill: parent
        active: typeof alerts !== "undefined" && alerts !== null
        sourceComponent: AlertDialog { store: alerts; theme: root.themeObject }
    }
    Loader {
        anchors.fill: parent
        active: typeof toast !== "undefined" && toast !== null
        sourceComponent: Toast { store: toast }
    }

    readonly property QtObject themeObject: typeof theme !== "undefined" ? theme : null
}
