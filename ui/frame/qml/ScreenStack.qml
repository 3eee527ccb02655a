import QtQuick
import Kiwa.Components
import Kiwa.Frame

// The screen stack inside its error boundary: a screen that fails to build is reported once and
// leaves the boot spinner on the app background instead of a broken window.
Item {
    id: stack
    property ErrorBoundary boundary: null
    property alias sourceComponent: loader.sourceComponent
    property alias source: loader.source
    property color spinnerBackground: "#FAF9FC"
    readonly property bool tripped: boundary !== null && boundary.tripped
    readonly property alias item: loader.item

    Loader {
        id: loader
        objectName: "screenLoader"
        anchors.fill: parent
        active: !stack.tripped
        onStatusChanged: {
            if (status === Loader.Error && stack.boundary)
                stack.boundary.reportRenderError(String(loader.source) || stack.objectName)
        }
    }

    Rectangle {
        objectName: "errorBoundarySpinner"
        anchors.fill: parent
        visible: stack.tripped
        color: stack.spinnerBackground
        Spinner {
            anchors.centerIn: parent
            size: 32
            strokeColor: "#7168D6"
        }
    }
}
