import QtQuick
import QtQuick.Controls
import Kiwa.Messaging
import Kiwa.Components

// The bottom of a chat screen: the quick bar or the private badge, the quote bar, the attached
// pictures, the field with its buttons (voice, stickers, actions, send), the panel below it and the
// hold-to-talk overlay. Everything it shows comes from its ChatComposerController; it only draws and
// forwards input.
//   ChatComposer { id: composer; screenController: ctl; onNotice: (text) => toaster.show(text) }
//   composer.setQuote(messageId); composer.appendText(text)
Rectangle {
    id: root
    objectName: "chatComposer"
    property QtObject screenController: null
    readonly property alias controller: cc
    readonly property alias input: input
    signal notice(string text)
    // The panel opened: the chat shows its newest message.
    signal panelOpened()
    // A picture that is not failed was tapped.
    signal previewRequested(string uri)
    // A voice recording started: any playback stops.
    signal recordingStarted()
    // A key that scrolls the chat rather than the field: PageUp and PageDown always, Ctrl+Home and
    // Ctrl+End while the field is empty (there is no text to move through).
    signal scrollKeyPressed(int key, int modifiers)

    function setQuote(messageId) { cc.setQuote(messageId) }
    function appendText(text) { cc.appendText(text) }
    function focusField() { if (!cc.voiceMode) input.forceActiveFocus() }
    // Text typed while the chat had the keys goes on in the field.
    function typeText(text) {
        if (cc.voiceMode) return
        input.forceActiveFocus()
        input.insert(input.cursorPosition, text)
    }
    function scrollsChat(key, modifiers) {
        if (key === Qt.Key_PageUp || key === Qt.Key_PageDown) return true
        return (key === Qt.Key_Home || key === Qt.Key_End) && (modifiers & Qt.ControlModifier) && input.length === 0
    }

    color: Theme.bgApp
    implicitHeight: column.implicitHeight + 24

    ChatComposerController {
        id: cc
        screen: root.screenController
        onNotice: (text) => root.notice(text)
        onTextReplaced: (text, cursor) => {
            input.syncing = true
            input.text = text
            input.cursorPosition = Math.min(cursor, input.length)
            input.syncing = false
            // A shorter text may leave the field scrolled past its end.
            inputFlick.contentY = Math.max(0, Math.min(inputFlick.contentY, inputFlick.contentHeight - inputFlick.height))
        }
        onFocusRequested: root.focusField()
        onPanelChanged: if (cc.panel !== "") root.panelOpened()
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
            visible: cc.quickBarVisible && !cc.isPrivate
            ComposerChip {
                objectName: "agentModeChip"
                visible: cc.agentReplyMode !== ""
                text: cc.agentReplyMode === "MENTION_ONLY" ? I18n.t("chat.quickBar.agentQuiet") : I18n.t("chat.quickBar.agentFree")
                enabled: cc.canSwitchAgentReplyMode
                onClicked: cc.toggleAgentReplyMode()
            }
            ComposerChip { objectName: "tarotChip"; text: I18n.t("chat.quickBar.divination"); enabled: false; hint: I18n.t("me.comingSoon") }
            ComposerChip { objectName: "reminderChip"; text: I18n.t("chat.quickBar.reminder"); enabled: false; hint: I18n.t("me.comingSoon") }
        }
        Text {
            objectName: "privateBadge"
            visible: cc.isPrivate
            text: I18n.t("chat.privateBadge")
            font.pixelSize: 12
            color: Theme.textSecondary
        }

        // ---- Quote bar ----
        Rectangle {
            objectName: "quoteBar"
            visible: cc.hasQuote
            width: parent.width
            height: visible ? 48 : 0
            radius: 10
            color: Theme.bgSurface
            Rectangle { x: 8; y: 8; width: 3; height: parent.height - 16; radius: 1.5; color: Theme.accent }
            Image {
                id: quoteThumb
                x: 18; y: 6; width: visible ? 36 : 0; height: 36
                visible: cc.quoteImageUrl !== ""
                source: cc.quoteImageUrl
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            Column {
                x: quoteThumb.x + quoteThumb.width + 6
                width: parent.width - x - 40
                anchors.verticalCenter: parent.verticalCenter
                Text { objectName: "quoteName"; width: parent.width; text: cc.quoteName; font.pixelSize: 12; font.bold: true; color: Theme.textPrimary; elide: Text.ElideRight }
                Text { objectName: "quotePreview"; width: parent.width; text: cc.quotePreview; font.pixelSize: 12; color: Theme.textSecondary; elide: Text.ElideRight }
            }
            ComposerIconButton {
                objectName: "quoteClose"
                anchors.right: parent.right; anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                glyph: "✕"
                onClicked: cc.cancelQuote()
            }
        }

        // ---- Attached pictures ----
        Row {
            objectName: "composerImages"
            visible: cc.images.count > 0
            spacing: 8
            Repeater {
                model: cc.images
                delegate: Rectangle {
                    objectName: "composerImage"
                    width: 64; height: 64; radius: 10
                    color: Theme.bgSurface
                    clip: true
                    Image { anchors.fill: parent; source: localUri; fillMode: Image.PreserveAspectCrop; asynchronous: true; sourceSize.width: 128 }
                    Rectangle {
                        anchors.fill: parent
                        visible: status !== "ready"
                        color: "#80000000"
                        Text {
                            anchors.centerIn: parent
                            text: status === "failed" ? "↻" : "…"
                            color: "white"
                            font.pixelSize: 20
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (status === "failed")
                                cc.images.retryUpload(imageId)
                            else
                                root.previewRequested(localUri)
                        }
                    }
                    ComposerIconButton {
                        objectName: "composerImageRemove"
                        anchors.right: parent.right; anchors.top: parent.top
                        size: 20
                        glyph: "✕"
                        onClicked: cc.images.removeImage(imageId)
                    }
                }
            }
        }

        // ---- Field row ----
        Row {
            width: parent.width
            spacing: 8
            ComposerIconButton {
                objectName: "voiceToggle"
                anchors.bottom: parent.bottom
                glyph: cc.voiceMode ? "⌨" : "🎤"
                onClicked: cc.setVoiceMode(!cc.voiceMode)
            }
            Rectangle {
                id: field
                objectName: "composerField"
                width: parent.width - 4 * 36 - 4 * 8
                // One line is 41 high; the field grows with its text up to three lines.
                height: cc.voiceMode ? 41 : cc.fieldHeight(input.contentHeight, input.length === 0)
                radius: 20
                color: Theme.bgSurface
                border.color: input.activeFocus ? Theme.accent : Theme.borderSubtle

                Flickable {
                    id: inputFlick
                    x: 14
                    width: parent.width - 28
                    height: parent.height
                    clip: true
                    visible: !cc.voiceMode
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
                        placeholderText: cc.placeholder
                        placeholderTextColor: Theme.textSecondary
                        selectByMouse: true
                        background: null
                        onTextChanged: if (!syncing) cc.edit(text, cursorPosition)
                        onActiveFocusChanged: if (activeFocus) cc.closePanel()
                        Keys.onPressed: (event) => {
                            if (!input.inputMethodComposing && root.scrollsChat(event.key, event.modifiers)) {
                                root.scrollKeyPressed(event.key, event.modifiers)
                                event.accepted = true
                                return
                            }
                            if (event.matches(StandardKey.Paste)) {
                                if (cc.paste())
                                    event.accepted = true
                                return
                            }
                            if (cc.keyPressed(event.key, event.modifiers, input.inputMethodComposing))
                                event.accepted = true
                        }
                    }
                }
                // Hold to talk: the press position is remembered so sliding up can cancel.
                Rectangle {
                    objectName: "holdToTalk"
                    anchors.fill: parent
                    radius: 20
                    visible: cc.voiceMode
                    color: holdArea.pressed ? Theme.borderSubtle : "transparent"
                    Text { anchors.centerIn: parent; text: I18n.t("chat.voiceHoldToTalk"); color: Theme.textPrimary; font.pixelSize: 14 }
                    MouseArea {
                        id: holdArea
                        anchors.fill: parent
                        property real startY: 0
                        onPressed: (mouse) => { startY = mouse.y; cc.voice.press() }
                        onPositionChanged: (mouse) => cc.voice.moveTo(mouse.y - startY)
                        onReleased: cc.voice.release()
                        onCanceled: cc.voice.release()
                    }
                }
            }
            ComposerIconButton {
                objectName: "stickerButton"
                anchors.bottom: parent.bottom
                glyph: "☺"
                onClicked: cc.togglePanel("stickers")
            }
            ComposerIconButton {
                objectName: "actionsButton"
                anchors.bottom: parent.bottom
                glyph: "+"
                onClicked: cc.togglePanel("actions")
            }
            ComposerIconButton {
                objectName: "sendButton"
                anchors.bottom: parent.bottom
                visible: !cc.voiceMode
                glyph: "➤"
                opacity: cc.canSend ? 1 : 0.4
                onClicked: cc.send()
            }
        }

        // ---- Panel ----
        Rectangle {
            objectName: "composerPanel"
            visible: cc.panel !== ""
            width: parent.width
            height: visible ? 120 : 0
            radius: 12
            color: Theme.bgSurface
            Row {
                visible: cc.panel === "actions"
                anchors.centerIn: parent
                spacing: 24
                ComposerPanelEntry { objectName: "panelAlbum"; glyph: "🖼"; text: I18n.t("chat.panelAlbum"); onClicked: cc.openPhotos() }
                ComposerPanelEntry { objectName: "panelCamera"; glyph: "📷"; text: I18n.t("chat.panelCamera"); enabled: false; hint: I18n.t("me.comingSoon") }
                ComposerPanelEntry { objectName: "panelGift"; visible: !cc.isPrivate; glyph: "🎁"; text: I18n.t("gift.panelEntry"); enabled: false; hint: I18n.t("me.comingSoon") }
            }
            Column {
                visible: cc.panel === "stickers"
                anchors.centerIn: parent
                spacing: 8
                Text { objectName: "stickerPlaceholder"; anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("chat.stickerEmpty"); color: Theme.textSecondary; font.pixelSize: 13 }
                ComposerPanelEntry { anchors.horizontalCenter: parent.horizontalCenter; glyph: "＋"; text: I18n.t("chat.customMemeAdd"); enabled: false; hint: I18n.t("me.comingSoon") }
            }
        }
    }

    // ---- Mention picker ----
    Popup {
        id: mentionPicker
        objectName: "mentionPicker"
        visible: cc.mentionPickerOpen
        x: 16
        y: -height - 8
        width: 240
        padding: 8
        onClosed: cc.closeMentionPicker()
        background: Rectangle { radius: 12; color: Theme.bgSurface; border.color: Theme.borderSubtle }
        contentItem: Column {
            spacing: 4
            Text { text: I18n.t("chat.mentionPickerTitle"); font.pixelSize: 12; color: Theme.textSecondary }
            Repeater {
                model: cc.mentionCandidates
                delegate: Rectangle {
                    objectName: "mentionCandidate"
                    width: 224; height: 32; radius: 8
                    color: pick.containsMouse || index === cc.mentionHighlight ? Theme.borderSubtle : "transparent"
                    Row {
                        x: 8; anchors.verticalCenter: parent.verticalCenter; spacing: 6
                        Text { text: modelData.label; color: Theme.textPrimary; font.pixelSize: 14 }
                        Text { visible: modelData.isAgent; text: I18n.t("chat.aiTag"); color: Theme.accent; font.pixelSize: 11 }
                    }
                    MouseArea { id: pick; anchors.fill: parent; hoverEnabled: true; onClicked: cc.chooseMention(index) }
                }
            }
        }
    }

    Connections {
        target: cc.voice
        function onStateChanged() { if (cc.voice.isRecording) root.recordingStarted() }
    }

    // ---- Recording overlay ----
    Rectangle {
        objectName: "voiceOverlay"
        parent: root.parent
        anchors.fill: parent
        visible: cc.voice.isRecording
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
                text: cc.voice.countdownSeconds > 0
                      ? I18n.t("chat.voiceCountdown", { seconds: cc.voice.countdownSeconds })
                      : Math.floor(cc.voice.elapsedMs / 60000) + ":" + ("0" + Math.floor(cc.voice.elapsedMs / 1000) % 60).slice(-2)
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                Repeater {
                    model: 12
                    Rectangle {
                        width: 4; radius: 2
                        height: 6 + 30 * cc.voice.level * (0.5 + 0.5 * Math.abs(Math.sin(index * 1.3)))
                        anchors.verticalCenter: parent.verticalCenter
                        color: cc.voice.isCancelling ? Theme.danger : "white"
                    }
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                color: cc.voice.isCancelling ? Theme.danger : "white"
                font.pixelSize: 14
                text: cc.voice.isCancelling ? I18n.t("chat.voiceReleaseToCancel") : I18n.t("chat.voiceSlideUpToCancel")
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
        onDropped: (drop) => { if (drop.hasUrls) { cc.addFiles(drop.urls); drop.accept() } }
    }

    Shortcut {
        sequence: "Esc"
        enabled: cc.panel !== "" || cc.hasQuote
        onActivated: cc.keyPressed(Qt.Key_Escape, 0, false)
    }
}
