import QtQuick
import Kiwa.Components
import Kiwa.Messaging

// A preset picker over the chat (dimmed behind): a spinner while its list loads, the failure with
// Retry, else one row per preset; choosing one closes the picker and hands back the text to send.
Rectangle {
    id: modal
    property PresetsStore store: null
    property string conversationId
    property string kind // "reminder" or "notebook"
    signal chosen(string text)

    function show() {
        visible = true
        store.ensureLoaded()
        Cards.presetsShown(conversationId, kind)
        sheet.forceActiveFocus()
    }
    function close() { visible = false }

    readonly property string status: store ? store.status : "idle"
    // The list as a map (title, subtitle, presets), read untyped.
    readonly property var list: store ? store.data : ({})
    visible: false
    anchors.fill: parent
    z: 26
    color: "#6111111A"
    MouseArea { anchors.fill: parent; onClicked: modal.close() }

    Rectangle {
        id: sheet
        anchors.centerIn: parent
        width: Math.min(360, parent.width - 40)
        height: Math.min(parent.height - 80, column.implicitHeight + 36)
        radius: 18
        color: Theme.bgSurface
        border.color: Theme.borderSubtle
        Keys.onEscapePressed: modal.close()
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 18; y: 18
            width: parent.width - 36
            spacing: 12
            Item {
                width: parent.width
                height: Math.max(titleText.implicitHeight, 28)
                Text {
                    id: titleText
                    objectName: modal.objectName + "Title"
                    width: parent.width - 36
                    anchors.verticalCenter: parent.verticalCenter
                    text: modal.list.title || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 15; font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Rectangle {
                    objectName: modal.objectName + "Close"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28; height: 28; radius: 14
                    color: closeArea.containsMouse || activeFocus ? Theme.borderSubtle : "transparent"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: I18n.t("common.close")
                    Accessible.onPressAction: modal.close()
                    Keys.onReturnPressed: modal.close()
                    Text { anchors.centerIn: parent; text: "✕"; font.pixelSize: 13; color: Theme.textSecondary }
                    MouseArea { id: closeArea; anchors.fill: parent; hoverEnabled: true; onClicked: modal.close() }
                }
            }
            Spinner {
                visible: modal.status === "idle" || modal.status === "loading"
                anchors.horizontalCenter: parent.horizontalCenter
                size: 24
                strokeColor: Theme.accent
            }
            Column {
                visible: modal.status === "error"
                width: parent.width
                spacing: 10
                Text { objectName: modal.objectName + "Failed"; anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("chat.presets.loadFailed"); font.pixelSize: 13; color: Theme.textSecondary }
                Rectangle {
                    objectName: modal.objectName + "Retry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: retryText.implicitWidth + 28; height: 32; radius: 16
                    color: Theme.accent
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: retryText.text
                    Accessible.onPressAction: modal.store.retry()
                    Keys.onReturnPressed: modal.store.retry()
                    Text { id: retryText; anchors.centerIn: parent; text: I18n.t("chat.presets.retry"); font.pixelSize: 13; color: "#FFFFFF" }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: modal.store.retry() }
                }
            }
            // Delegates reach this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            Repeater {
                model: modal.status === "done" ? modal.list.presets : []
                delegate: Rectangle {
                    id: presetRow
                    required property var modelData
                    required property int index
                    objectName: modal.objectName + "Preset_" + index
                    width: column.width
                    height: Math.max(48, presetTexts.implicitHeight + 16)
                    radius: 12
                    color: presetArea.containsMouse || activeFocus ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12) : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.05)
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                    Accessible.onPressAction: presetRow.choose()
                    Keys.onReturnPressed: presetRow.choose()
                    Keys.onSpacePressed: presetRow.choose()
                    function choose() {
                        const text = Cards.presetChosen(modal.conversationId, modal.kind, presetRow.modelData)
                        modal.close()
                        modal.chosen(text)
                    }
                    Rectangle {
                        id: pod
                        visible: presetRow.modelData.emoji !== ""
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32; height: 32; radius: 16
                        color: Theme.bgApp
                        Text { anchors.centerIn: parent; text: presetRow.modelData.emoji; font.pixelSize: 16 }
                    }
                    Column {
                        id: presetTexts
                        x: pod.visible ? 52 : 12
                        width: parent.width - x - 34
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text { width: parent.width; text: presetRow.modelData.title; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 14; color: Theme.textPrimary }
                        Text { visible: text !== ""; width: parent.width; text: presetRow.modelData.subtitle; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 12; color: Theme.textSecondary }
                    }
                    Text { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; text: "+"; font.pixelSize: 18; color: Theme.accent }
                    MouseArea { id: presetArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: presetRow.choose() }
                }
            }
            // qmllint enable unqualified
        }
    }
}
