import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Feedback

// The input: attachment previews (each with remove), a plus button for pictures and videos, the text
// (500 characters at most) and Send. `send(text)` is asked only while the composer allows it.
Rectangle {
    id: bar
    readonly property FeedbackComposer composer: FeedbackComposer
    property alias text: input.text
    signal send(string text)
    height: column.height + 16
    color: Theme.bgSurface
    border.color: Theme.borderSubtle

    function focusInput() { input.forceActiveFocus() }

    Connections {
        target: bar.composer
        function onSent() { input.text = "" }
    }

    Column {
        id: column
        x: 12
        y: 8
        width: parent.width - 24
        spacing: 8

        Row {
            id: previews
            objectName: "attachmentPreviews"
            visible: bar.composer.attachments.length > 0 || bar.composer.uploading
            spacing: 8
            // qmllint disable unqualified
            Repeater {
                model: bar.composer.attachments
                delegate: Rectangle {
                    id: preview
                    required property var modelData
                    required property int index
                    objectName: "attachment_" + index
                    width: 64; height: 64; radius: 8
                    color: Theme.bgApp
                    border.color: Theme.borderSubtle
                    clip: true
                    Image {
                        anchors.fill: parent
                        visible: !preview.modelData.video
                        source: preview.modelData.video ? "" : preview.modelData.url
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: 128
                    }
                    Text { anchors.centerIn: parent; visible: preview.modelData.video; text: "▶"; font.pixelSize: 22; color: Theme.textSecondary }
                    Rectangle {
                        objectName: "removeAttachment"
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 2
                        width: 22; height: 22; radius: 11
                        color: activeFocus ? Theme.accent : "#99000000"
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: I18n.t("feedbackInput.removeAttachment")
                        Accessible.onPressAction: bar.composer.removeAttachment(preview.index)
                        Keys.onReturnPressed: bar.composer.removeAttachment(preview.index)
                        Keys.onSpacePressed: bar.composer.removeAttachment(preview.index)
                        Text { anchors.centerIn: parent; text: "×"; font.pixelSize: 15; color: "white" }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: bar.composer.removeAttachment(preview.index) }
                    }
                }
            }
            // qmllint enable unqualified
            Spinner {
                visible: bar.composer.uploading
                anchors.verticalCenter: parent.verticalCenter
                size: 20
                strokeColor: Theme.accent
            }
        }

        Row {
            width: parent.width
            spacing: 8
            Rectangle {
                id: plus
                objectName: "attachButton"
                width: 40; height: 40; radius: 20
                anchors.verticalCenter: parent.verticalCenter
                color: plusMouse.containsMouse || activeFocus ? Theme.bgApp : "transparent"
                border.color: activeFocus ? Theme.accent : Theme.borderSubtle
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: I18n.t("feedbackInput.addAttachment")
                Accessible.onPressAction: bar.composer.pickAttachment()
                Keys.onReturnPressed: bar.composer.pickAttachment()
                Keys.onSpacePressed: bar.composer.pickAttachment()
                Text { anchors.centerIn: parent; text: "+"; font.pixelSize: 22; color: Theme.textPrimary }
                MouseArea { id: plusMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: bar.composer.pickAttachment() }
            }
            TextField {
                id: input
                objectName: "feedbackInput"
                width: parent.width - plus.width - sendButton.width - 16
                height: 40
                leftPadding: 14
                rightPadding: 14
                maximumLength: bar.composer.maxLength
                placeholderText: I18n.t("feedback.inputPlaceholder")
                placeholderTextColor: Theme.textSecondary
                color: Theme.textPrimary
                font.pixelSize: 15
                Accessible.name: I18n.t("feedback.inputPlaceholder")
                background: Rectangle {
                    radius: 20
                    color: Theme.bgApp
                    border.color: input.activeFocus ? Theme.accent : Theme.borderSubtle
                }
                onAccepted: if (bar.composer.canSend(text)) bar.send(text)
            }
            FeedbackButton {
                id: sendButton
                objectName: "sendButton"
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.t("feedbackInput.send")
                enabled: input.text.trim() !== "" && !bar.composer.sending && !bar.composer.uploading
                onClicked: bar.send(input.text)
            }
        }
    }
}
