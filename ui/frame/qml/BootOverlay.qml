import QtQuick
import Kiwa.Components
import Kiwa.Frame

// Covers the screen stack until the first list data exists: a spinner while it loads, a retry panel
// when the signed-in user's group list failed.
Rectangle {
    id: overlay
    property int state_: RootLayout.None // a RootLayout.BootOverlay: None, Spinner or Error
    property Theme theme: null
    property var texts: null
    signal retry()
    objectName: "bootOverlay"
    visible: state_ !== RootLayout.None
    color: theme ? theme.bgApp : "#FAF9FC"

    MouseArea { anchors.fill: parent } // nothing behind it is usable yet

    Spinner {
        objectName: "bootOverlaySpinner"
        anchors.centerIn: parent
        size: 32
        strokeColor: overlay.theme ? overlay.theme.accent : "#7168D6"
        visible: overlay.state_ === RootLayout.Spinner
    }

    Column {
        objectName: "bootOverlayError"
        anchors.centerIn: parent
        spacing: 16
        visible: overlay.state_ === RootLayout.Error
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: overlay.texts ? overlay.texts.t("common.loadFailed") : "Couldn't load"
            textFormat: Text.PlainText
            font.family: "DM Mono"
            font.pixelSize: 15
            color: overlay.theme ? overlay.theme.textPrimary : "#15131F"
        }
        Rectangle {
            objectName: "bootOverlayRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(120, retryLabel.implicitWidth + 40)
            height: 40
            radius: 20
            color: overlay.theme ? overlay.theme.accent : "#7168D6"
            Text {
                id: retryLabel
                anchors.centerIn: parent
                text: overlay.texts ? overlay.texts.t("common.retry") : "Retry"
                textFormat: Text.PlainText
                font.family: "DM Mono"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: "#FFFFFF"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: overlay.retry()
            }
        }
    }
}
