import QtQuick
import Kiwa.Components

// The application alert: a centred card on a dim backdrop, buttons side by side.
Item {
    id: host
    required property Alerts store
    required property Theme theme
    anchors.fill: parent
    visible: store.visible

    // The keyboard reaches the dialog as soon as it shows: Escape presses the cancel button, Tab
    // moves to the buttons, Enter or Space presses the one in focus. Nothing is pressed by Enter
    // alone, so a destructive choice always takes a deliberate key.
    function cancelIndex() {
        for (let i = 0; i < store.buttons.length; ++i)
            if (store.buttons[i].style === "cancel") return i
        return -1
    }
    function cancel() { if (cancelIndex() >= 0) store.press(cancelIndex()) }
    // Qt 6.4's qmllint takes the documented Qt.callLater for a property; the line's other checks go with it.
    onVisibleChanged: if (visible) Qt.callLater(function() { if (host.visible) host.forceActiveFocus() }) // qmllint disable
    Keys.onEscapePressed: host.cancel()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(17 / 255, 17 / 255, 26 / 255, 0.38)
        MouseArea { anchors.fill: parent } // modal: swallow clicks behind the card
    }

    Rectangle {
        id: card
        objectName: "alertCard"
        anchors.centerIn: parent
        width: Math.min(340, host.width - 48)
        height: content.implicitHeight + 40
        radius: 14
        color: host.theme.bgSurface

        Column {
            id: content
            x: 20
            y: 20
            width: card.width - 40
            spacing: 8

            Text {
                objectName: "alertTitle"
                width: parent.width
                text: host.store.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 16
                font.bold: true
                color: host.theme.textPrimary
            }
            Text {
                objectName: "alertMessage"
                visible: text.length > 0
                width: parent.width
                text: host.store.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: host.theme.textSecondary
            }
            Item { width: 1; height: 8 }
            Row {
                id: buttons
                width: parent.width
                spacing: 10
                // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                Repeater {
                    id: buttonRepeater
                    model: host.store.buttons
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        id: alertButton
                        objectName: "alertButton" + index
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.text
                        Accessible.onPressAction: host.store.press(index)
                        Keys.onReturnPressed: host.store.press(index)
                        Keys.onEnterPressed: host.store.press(index)
                        Keys.onSpacePressed: host.store.press(index)
                        Keys.onEscapePressed: host.cancel()
                        width: (buttons.width - buttons.spacing * (host.store.buttons.length - 1))
                               / host.store.buttons.length
                        height: 40
                        radius: 10
                        color: modelData.style === "cancel" ? host.theme.bgSurface
                             : modelData.style === "destructive" ? host.theme.danger : host.theme.accent
                        border.width: alertButton.activeFocus ? 2 : modelData.style === "cancel" ? 1 : 0
                        border.color: alertButton.activeFocus ? host.theme.accent : host.theme.borderSubtle
                        Text {
                            anchors.centerIn: parent
                            text: modelData.text
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.bold: true
                            color: modelData.style === "cancel" ? host.theme.textPrimary : "#FFFFFF"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: host.store.press(index)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
