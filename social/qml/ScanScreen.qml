import QtQuick
import QtMultimedia
import Kiwa.Components
import Kiwa.Social

// The scanner: a friend's QR code read from the camera when there is one, or from a picture the
// user opens, pastes (Ctrl+V) or drops here. A friend's code opens their profile in place of this
// screen; the user's own code and pictures without a code say so.
Rectangle {
    id: screen
    objectName: "scanScreen"
    signal back()
    color: Theme.bgApp

    ScanSession {
        id: session
        objectName: "scanSession"
        friends: FriendStore
        invites: ShareInvites
        onMessageChanged: if (session.messageKey !== "") Toasts.show(I18n.t(session.messageKey))
    }
    Component.onCompleted: Qt.callLater(openButton.forceActiveFocus) // once the router's stack has it

    Shortcut {
        sequence: "Ctrl+V"
        onActivated: screen.paste()
    }
    function paste() {
        if (!session.scanClipboard())
            Toasts.show(I18n.t("scan.clipboardEmpty"))
    }

    ScreenHeader { id: header; title: I18n.t("scan.title"); onBack: screen.back() }

    DropArea {
        id: drop
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (event) => session.scanDropped(event.urls)
    }

    Column {
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 420)
        spacing: 16

        // The camera's view, or why there is none.
        Rectangle {
            width: parent.width
            height: Math.min(width, 320)
            radius: 20
            color: drop.containsDrag ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15) : Theme.bgSurface
            border.color: drop.containsDrag ? Theme.accent : Theme.borderSubtle
            clip: true
            Loader {
                anchors.fill: parent
                active: session.cameraAvailable
                sourceComponent: Item {
                    CaptureSession {
                        camera: Camera { active: true }
                        videoOutput: preview
                    }
                    VideoOutput {
                        id: preview
                        anchors.fill: parent
                        fillMode: VideoOutput.PreserveAspectCrop
                        // qmllint disable unqualified
                        Component.onCompleted: session.videoSink = preview.videoSink
                        // qmllint enable unqualified
                    }
                }
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 8
                visible: !session.cameraAvailable
                Text {
                    objectName: "cameraUnavailable"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: I18n.t("scan.noCamera")
                    font.pixelSize: 15
                    color: Theme.textPrimary
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: I18n.t("scan.dropHint")
                    font.pixelSize: 13
                    color: Theme.textSecondary
                }
            }
            Text {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                anchors.horizontalCenter: parent.horizontalCenter
                visible: session.cameraAvailable
                text: I18n.t("scan.hint")
                font.pixelSize: 13
                color: "white"
                style: Text.Outline
                styleColor: "#80000000"
            }
        }

        Text {
            objectName: "scanMessage"
            width: parent.width
            visible: session.messageKey !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: session.messageKey !== "" ? I18n.t(session.messageKey) : ""
            font.pixelSize: 14
            color: Theme.textPrimary
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            PillButton {
                id: openButton
                objectName: "scanOpenPicture"
                text: I18n.t("scan.openPicture")
                onClicked: session.pickPicture(I18n.t("scan.openPicture"), I18n.t("scan.pictureFilter"))
            }
            PillButton {
                objectName: "scanPaste"
                text: I18n.t("scan.pastePicture")
                onClicked: screen.paste()
            }
        }
    }
}
