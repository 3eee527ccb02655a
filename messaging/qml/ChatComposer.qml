import QtQuick
import QtQuick.Controls
import Kiwa.Messaging
import Kiwa.Components

// The bottom of a chat screen: the quick bar or the private badge, the quote bar, the attached
// pictures, the field with its buttons (voice, stickers, actions, send), the panel below it and the
// hold-to-talk overlay. Everything it shows comes from its ChatComposerController (the chat screen's
// controller owns it); it only draws and forwards input.
//   ChatComposer { id: composer; controller: chatController.composer; onNotice: (text) => toaster.show(text) }
//   composer.setQuote(messageId); composer.appendText(text)
//
// The delegates below reach this file's `root`: Qt 6.4's qmllint cannot know a delegate is bound to
// the file it is written in (that comes with ComponentBehavior: Bound in later Qt), so its
// unqualified-access check is off inside them, and only there.
Rectangle {
    id: root
    objectName: "chatComposer"
    required property ChatComposerController controller
    readonly property alias input: input
    signal notice(string text)
    // The panel opened: the chat shows its newest message.
    signal panelOpened()
    // The quick bar's Reminder chip: the screen opens the reminder presets.
    signal reminderChipClicked()
    // A picture that is not failed was tapped.
    signal previewRequested(string uri)
    // A voice recording started: any playback stops.
    signal recordingStarted()
    // A key that scrolls the chat rather than the field: PageUp and PageDown always, Ctrl+Home and
    // Ctrl+End while the field is empty (there is no text to move through).
    signal scrollKeyPressed(int key, int modifiers)

    function setQuote(messageId) { root.controller.setQuote(messageId) }
    function appendText(text) { root.controller.appendText(text) }
    function focusField() { if (!root.controller.voiceMode) input.forceActiveFocus() }
    // Text typed while the chat had the keys goes on in the field.
    function typeText(text) {
        if (root.controller.voiceMode) return
        input.forceActiveFocus()
        input.insert(input.cursorPosition, text)
    }
    function scrollsChat(key, modifiers) {
        if (key === Qt.Key_PageUp || key === Qt.Key_PageDown) return true
        return (key === Qt.Key_Home || key === Qt.Key_End) && (modifiers & Qt.ControlModifier) && input.length === 0
    }

    color: Theme.bgApp
    implicitHeight: column.implicitHeight + 24

    // The field shows what the controller holds: its draft when the composer is built, and every
    // rewrite after that.
    function showText(text, cursor) {
        input.syncing = true
        input.text = text
        input.cursorPosition = Math.min(cursor, input.length)
        input.syncing = false
        // A shorter text may leave the field scrolled past its end.
        inputFlick.contentY = Math.max(0, Math.min(inputFlick.contentY, inputFlick.contentHeight - inputFlick.height))
    }
    Component.onCompleted: showText(controller.text, controller.text.length)

    Connections {
        target: root.controller
        function onNotice(text) { root.notice(text) }
        function onTextReplaced(text, cursor) { root.showText(text, cursor) }
        function onFocusRequested() { root.focusField() }
        function onPanelChanged() { if (root.controller.panel !== "") root.panelOpened() }
    }

    Rectangle { width: parent.width; height: 1; color: Theme.borderSubtle }

    Column {
        id: column
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 8

        // ---- Quick bar / private badge ----
        Row {
            objectName: "quickBar"
            spacing: 8
            visible: root.controller.quickBarVisible && !root.controller.isPrivate
            ComposerChip {
                objectName: "agentModeChip"
                visible: root.controller.agentReplyMode !== ""
                text: root.controller.agentReplyMode === "MENTION_ONLY" ? I18n.t("chat.quickBar.agentQuiet") : I18n.t("chat.quickBar.agentFree")
                enabled: root.controller.canSwitchAgentReplyMode
                onClicked: root.controller.toggleAgentReplyMode()
            }
            ComposerChip { objectName: "tarotChip"; text: I18n.t("chat.quickBar.divination"); enabled: false; hint: I18n.t("me.comingSoon") }
            ComposerChip {
                objectName: "reminderChip"
                text: I18n.t("chat.quickBar.reminder")
                visible: !Cards.reminderPresets.entryHidden
                onClicked: root.reminderChipClicked()
            }
        }
        Text {
            objectName: "privateBadge"
            visible: root.controller.isPrivate
            text: I18n.t("chat.privateBadge")
            font.pixelSize: 12
            color: Theme.textSecondary
        }

        // ---- Quote bar ----
        Rectangle {
            objectName: "quoteBar"
            visible: root.controller.hasQuote
            width: parent.width
            height: visible ? 48 : 0
            radius: 10
            color: Theme.bgSurface
            Rectangle { x: 8; y: 8; width: 3; height: parent.height - 16; radius: 1.5; color: Theme.accent }
            Image {
                id: quoteThumb
                x: 18; y: 6; width: visible ? 36 : 0; height: 36
                visible: root.controller.quoteImageUrl !== ""
                source: root.controller.quoteImageUrl
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            Column {
                x: quoteThumb.x + quoteThumb.width + 6
                width: parent.width - x - 40
                anchors.verticalCenter: parent.verticalCenter
                Text { objectName: "quoteName"; width: parent.width; text: root.controller.quoteName; font.pixelSize: 12; font.bold: true; color: Theme.textPrimary; elide: Text.ElideRight }
                Text { objectName: "quotePreview"; width: parent.width; text: root.controller.quotePreview; font.pixelSize: 12; color: Theme.textSecondary; elide: Text.ElideRight }
            }
            ComposerIconButton {
                objectName: "quoteClose"
                anchors.right: parent.right; anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                glyph: "✕"
                onClicked: root.controller.cancelQuote()
            }
        }

        // ---- Attached pictures ----
        Row {
            objectName: "composerImages"
            visible: root.controller.images.count > 0
            spacing: 8
            Repeater {
                model: root.controller.images
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: picture
                    required property string imageId
                    required property string localUri
                    required property string status
                    objectName: "composerImage"
                    width: 64; height: 64; radius: 10
                    color: Theme.bgSurface
                    clip: true
                    Image { anchors.fill: parent; source: picture.localUri; fillMode: Image.PreserveAspectCrop; asynchronous: true; sourceSize.width: 128 }
                    Rectangle {
                        anchors.fill: parent
                        visible: picture.status !== "ready"
                        color: "#80000000"
                        Text {
                            anchors.centerIn: parent
                            text: picture.status === "failed" ? "↻" : "…"
                            color: "white"
                            font.pixelSize: 20
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (picture.status === "failed")
                                root.controller.images.retryUpload(picture.imageId)
                            else
                                root.previewRequested(picture.localUri)
                        }
                    }
                    ComposerIconButton {
                        objectName: "composerImageRemove"
                        anchors.right: parent.right; anchors.top: parent.top
                        size: 20
                        glyph: "✕"
                        onClicked: root.controller.images.removeImage(picture.imageId)
                    }
                }
                // qmllint enable unqualified
            }
        }

        // ---- Field row ----
        Row {
            width: parent.width
            spacing: 8
            ComposerIconButton {
                objectName: "voiceToggle"
                anchors.bottom: parent.bottom
                glyph: root.controller.voiceMode ? "⌨" : "🎤"
                onClicked: root.controller.setVoiceMode(!root.controller.voiceMode)
            }
            Rectangle {
                id: field
                objectName: "composerField"
                width: parent.width - 4 * 36 - 4 * 8
                // One line is 41 high; the field grows with its text up to three lines.
                height: root.controller.voiceMode ? 41 : root.controller.fieldHeight(input.contentHeight, input.length === 0)
                radius: 20
                color: Theme.bgSurface
                border.color: input.activeFocus ? Theme.accent : Theme.borderSubtle

                Flickable {
                    id: inputFlick
                    x: 14
                    width: parent.width - 28
                    height: parent.height
                    clip: true
                    visible: !root.controller.voiceMode
                    boundsBehavior: Flickable.StopAtBounds
                    TextArea.flickable: TextArea {
                        id: input
                        objectName: "composerInput"
                        property bool syncing: false
                        topPadding: 10; bottomPadding: 10; leftPadding: 0; rightPadding: 0
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font.pixelSize: 14
                        color: Theme.textPrimary
                        placeholderText: root.controller.placeholder
                        placeholderTextColor: Theme.textSecondary
                        selectByMouse: true
                        background: null
                        onTextChanged: if (!syncing) root.controller.edit(text, cursorPosition)
                        onActiveFocusChanged: if (activeFocus) root.controller.closePanel()
                        Keys.onPressed: (event) => {
                            if (!input.inputMethodComposing && root.scrollsChat(event.key, event.modifiers)) {
                                root.scrollKeyPressed(event.key, event.modifiers)
                                event.accepted = true
                                return
                            }
                            if (event.matches(StandardKey.Paste)) {
                                if (root.controller.paste())
                                    event.accepted = true
                                return
                            }
                            if (root.controller.keyPressed(event.key, event.modifiers, input.inputMethodComposing))
                                event.accepted = true
                        }
                    }
                }
                // Hold to talk: the press position is remembered so sliding up can cancel.
                Rectangle {
                    objectName: "holdToTalk"
                    anchors.fill: parent
                    radius: 20
                    visible: root.controller.voiceMode
                    color: holdArea.pressed ? Theme.borderSubtle : "transparent"
                    Text { anchors.centerIn: parent; text: I18n.t("chat.voiceHoldToTalk"); color: Theme.textPrimary; font.pixelSize: 14 }
                    MouseArea {
                        id: holdArea
                        anchors.fill: parent
                        property real startY: 0
                        onPressed: (mouse) => { startY = mouse.y; root.controller.voice.press() }
                        onPositionChanged: (mouse) => root.controller.voice.moveTo(mouse.y - startY)
                        onReleased: root.controller.voice.release()
                        onCanceled: root.controller.voice.release()
                    }
                }
            }
            ComposerIconButton {
                objectName: "stickerButton"
                anchors.bottom: parent.bottom
                glyph: "☺"
                onClicked: root.controller.togglePanel("stickers")
            }
            ComposerIconButton {
                objectName: "actionsButton"
                anchors.bottom: parent.bottom
                glyph: "+"
                onClicked: root.controller.togglePanel("actions")
            }
            ComposerIconButton {
                objectName: "sendButton"
                anchors.bottom: parent.bottom
                visible: !root.controller.voiceMode
                glyph: "➤"
                opacity: root.controller.canSend ? 1 : 0.4
                onClicked: root.controller.send()
            }
        }

        // ---- Panel ----
        Rectangle {
            objectName: "composerPanel"
            visible: root.controller.panel !== ""
            width: parent.width
            height: !visible ? 0 : root.controller.panel === "stickers" ? 232 : 120
            radius: 12
            color: Theme.bgSurface
            Row {
                visible: root.controller.panel === "actions"
                anchors.centerIn: parent
                spacing: 24
                ComposerPanelEntry { objectName: "panelAlbum"; glyph: "🖼"; text: I18n.t("chat.panelAlbum"); onClicked: root.controller.openPhotos() }
                ComposerPanelEntry { objectName: "panelCamera"; glyph: "📷"; text: I18n.t("chat.panelCamera"); enabled: false; hint: I18n.t("me.comingSoon") }
                ComposerPanelEntry { objectName: "panelGift"; visible: !root.controller.isPrivate; glyph: "🎁"; text: I18n.t("gift.panelEntry"); enabled: false; hint: I18n.t("me.comingSoon") }
            }
            StickerPage {
                visible: root.controller.panel === "stickers"
                anchors.fill: parent
                anchors.margins: 8
                controller: root.controller
            }
        }
    }

    // ---- Mention picker ----
    Popup {
        id: mentionPicker
        objectName: "mentionPicker"
        visible: root.controller.mentionPickerOpen
        x: 16
        y: -height - 8
        width: 240
        padding: 8
        onClosed: root.controller.closeMentionPicker()
        background: Rectangle { radius: 12; color: Theme.bgSurface; border.color: Theme.borderSubtle }
        Column {
            spacing: 4
            Text { text: I18n.t("chat.mentionPickerTitle"); font.pixelSize: 12; color: Theme.textSecondary }
            Repeater {
                model: root.controller.mentionCandidates
                // qmllint disable unqualified
                delegate: Rectangle {
                    id: candidate
                    required property var modelData
                    required property int index
                    objectName: "mentionCandidate"
                    width: 224; height: 32; radius: 8
                    color: pick.containsMouse || candidate.index === root.controller.mentionHighlight ? Theme.borderSubtle : "transparent"
                    Row {
                        x: 8; anchors.verticalCenter: parent.verticalCenter; spacing: 6
                        Text { text: candidate.modelData.label; color: Theme.textPrimary; font.pixelSize: 14 }
                        Text { visible: candidate.modelData.isAgent; text: I18n.t("chat.aiTag"); color: Theme.accent; font.pixelSize: 11 }
                    }
                    MouseArea { id: pick; anchors.fill: parent; hoverEnabled: true; onClicked: root.controller.chooseMention(candidate.index) }
                }
                // qmllint enable unqualified
            }
        }
    }

    Connections {
        target: root.controller.voice
        function onStateChanged() { if (root.controller.voice.isRecording) root.recordingStarted() }
    }

    // ---- Recording overlay ----
    Rectangle {
        objectName: "voiceOverlay"
        parent: root.parent
        anchors.fill: parent
        visible: root.controller.voice.isRecording
        color: "#99000000"
        z: 10
        Column {
            anchors.centerIn: parent
            spacing: 12
            Text {
                objectName: "voiceElapsed"
                anchors.horizontalCenter: parent.horizontalCenter
                color: "white"
                font.pixelSize: 28
                text: root.controller.voice.countdownSeconds > 0
                      ? I18n.t("chat.voiceCountdown", { seconds: root.controller.voice.countdownSeconds })
                      : Math.floor(root.controller.voice.elapsedMs / 60000) + ":" + ("0" + Math.floor(root.controller.voice.elapsedMs / 1000) % 60).slice(-2)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                // qmllint disable unqualified
                Repeater {
                    model: 12
                    Rectangle {
                        required property int index
                        width: 4; radius: 2
                        height: 6 + 30 * root.controller.voice.level * (0.5 + 0.5 * Math.abs(Math.sin(index * 1.3)))
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.controller.voice.isCancelling ? Theme.danger : "white"
                    }
                }
                // qmllint enable unqualified
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                color: root.controller.voice.isCancelling ? Theme.danger : "white"
                font.pixelSize: 14
                text: root.controller.voice.isCancelling ? I18n.t("chat.voiceReleaseToCancel") : I18n.t("chat.voiceSlideUpToCancel")
            }
        }
    }

    // Pictures dropped onto the chat.
    DropArea {
        parent: root.parent
        // Beneath the chat's own items: it only listens for drags.
        z: -1
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => { if (drop.hasUrls) { root.controller.addFiles(drop.urls); drop.accept() } }
    }

    Shortcut {
        sequence: "Esc"
        enabled: root.controller.panel !== "" || root.controller.hasQuote
        onActivated: root.controller.keyPressed(Qt.Key_Escape, 0, false)
    }
}
