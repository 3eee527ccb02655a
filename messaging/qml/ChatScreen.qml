import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Messaging

// A chat: the header (back, title, the agent's status line), the message list resting on its newest
// row, and the composer. Everything it shows comes from its ChatScreenController; it only draws and
// forwards input.
//
// What the host gives it; each defaults to the singleton in brackets:
//   routeParams  {conversationId, jumpSeq}: the route's parameters (set by the router view)
//   kind         ChatScreenController.Group or .Dm (GroupChatScreen.qml / DmChatScreen.qml set it)
//   toaster      ToastStore       [Toasts]
// plus the singletons `Theme`, `I18n` and `ChatEnvironment`, which makes the controller (with its
// session and composer). Signal back() goes to the previous route.
Rectangle {
    id: screen
    objectName: "chatScreen"
    property var routeParams: ({})
    property int kind: ChatScreenController.Group
    property var toaster: Toasts
    property bool reducedMotion: false
    // The launch switches (linkEnabled, previewEnabled); links and previews are on without them.
    property var launchSettings: Launch
    // Made once: the kind does not change after the screen is built.
    readonly property ChatScreenController controller: ChatEnvironment.createScreen(kind, screen)
    readonly property alias listView: list
    readonly property alias composer: composer
    signal back()

    color: Theme.bgApp

    Binding {
        target: screen.controller; property: "conversationId"
        value: screen.routeParams && screen.routeParams.conversationId ? screen.routeParams.conversationId : ""
    }
    Binding {
        target: screen.controller; property: "jumpSeq"
        value: screen.routeParams && screen.routeParams.jumpSeq !== undefined ? screen.routeParams.jumpSeq : undefined
    }
    Binding { target: screen.controller; property: "reducedMotion"; value: screen.reducedMotion }
    Binding { target: screen.controller; property: "active"; value: screen.visible }
    Binding { target: screen.controller; property: "readingBack"; value: !list.stuck }
    Binding {
        target: screen.controller; property: "linksEnabled"
        value: screen.launchSettings ? screen.launchSettings.linkEnabled !== false : true
    }
    Binding {
        target: screen.controller; property: "previewEnabled"
        value: screen.launchSettings ? screen.launchSettings.previewEnabled !== false : true
    }
    Binding { target: screen.controller; property: "accentColor"; value: Theme.dark ? "#B4ACF5" : Theme.accent }
    Connections {
        target: screen.controller
        function onNotice(text) { if (screen.toaster) screen.toaster.show(text) }
        function onJumpTo(row) { list.jumpTo(row) }
        function onLinkConfirmRequested(address, messageId) { linkConfirm.ask(address, messageId) }
        function onActiveChanged() {
            if (screen.controller.active) return
            voicePlayer.stop()
            actionSheet.close()
            screen.controller.composer.dropQuote()
        }
    }

    // ---- Header ------------------------------------------------------------------------------------
    Item {
        id: header
        objectName: "chatHeader"
        width: parent.width
        height: 64
        z: 2

        Rectangle {
            objectName: "backButton"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36; radius: 18
            color: backMouse.containsMouse ? Theme.bgSurface : "transparent"
            border.color: backMouse.containsMouse ? Theme.borderSubtle : "transparent"
            Text {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: -1
                text: "‹"
                font.pixelSize: 26
                color: Theme.textPrimary
            }
            MouseArea {
                id: backMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: screen.back()
            }
            Accessible.name: I18n.t("chat.headerBack")
        }

        // The agent's tools (notebook, reminders, the relationship reading) when the application carries
        // their module: made from its URL, so the chat itself does not depend on it.
        // Then the settings button (Kiwa.Manage), made the same way; in overseas builds a group's title
        // opens the settings too.
        Row {
            id: headerTools
            objectName: "headerTools"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            height: 34
            spacing: 4
            property var settingsButton: null
            Component.onCompleted: {
                const tools = Qt.createComponent("qrc:/qt/qml/Kiwa/Tools/ChatHeaderTools.qml")
                if (tools.status === Component.Ready)
                    tools.createObject(headerTools, {
                        conversationId: Qt.binding(function() { return screen.controller.conversationId })
                    })
                const menu = Qt.createComponent("qrc:/qt/qml/Kiwa/Manage/ChatHeaderMenu.qml")
                if (menu.status === Component.Ready)
                    settingsButton = menu.createObject(headerTools, {
                        conversationId: Qt.binding(function() { return screen.controller.conversationId }),
                        group: screen.controller.isGroup
                    })
            }
        }

        Column {
            anchors.left: parent.left
            anchors.leftMargin: 60
            anchors.right: headerTools.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "chatTitle"
                width: parent.width
                text: screen.controller.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.textPrimary
                MouseArea {
                    anchors.fill: parent
                    enabled: screen.controller.isGroup && headerTools.settingsButton !== null && headerTools.settingsButton.titleOpens
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: headerTools.settingsButton.open()
                }
            }
            Item {
                id: statusLine
                objectName: "statusLine"
                visible: screen.controller.statusText !== ""
                width: parent.width
                height: visible ? statusLabel.implicitHeight : 0
                readonly property bool shimmering: screen.controller.statusShimmer && !screen.reducedMotion

                Rectangle {
                    visible: screen.controller.statusBadge
                    width: statusLabel.implicitWidth + 10; height: statusLabel.implicitHeight + 2; radius: height / 2
                    y: -1
                    color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.12)
                }
                Text {
                    id: statusLabel
                    objectName: "statusText"
                    x: screen.controller.statusBadge ? 5 : 0
                    text: screen.controller.statusText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: screen.controller.statusBadge ? Theme.danger : Theme.textSecondary
                }
                // The shimmer: a bright copy of the line seen through a band that sweeps across it.
                Item {
                    id: band
                    objectName: "statusShimmer"
                    visible: statusLine.shimmering
                    width: 36
                    height: statusLabel.height
                    clip: true
                    Text {
                        x: -band.x
                        text: statusLabel.text
                        textFormat: Text.PlainText
                        font: statusLabel.font
                        color: Theme.accent
                    }
                    NumberAnimation on x {
                        running: statusLine.shimmering
                        from: -band.width
                        to: statusLabel.implicitWidth
                        duration: 1400
                        loops: Animation.Infinite
                    }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.borderSubtle
        }

        // Selection mode: a close button and the count instead of the title.
        Rectangle {
            objectName: "selectionHeader"
            visible: screen.controller.selection.active
            anchors.fill: parent
            anchors.bottomMargin: 1
            color: Theme.bgApp
            MouseArea { anchors.fill: parent }
            Rectangle {
                objectName: "selectionClose"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 36; height: 36; radius: 18
                color: "transparent"
                Text { anchors.centerIn: parent; text: "✕"; font.pixelSize: 16; color: Theme.textPrimary }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.controller.selection.end() }
            }
            Text {
                objectName: "selectedCount"
                x: 60
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.t("chat.selectedCount", { count: screen.controller.selection.count })
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
        }
    }

    // The private chat's lock banner.
    Rectangle {
        id: privateBanner
        objectName: "privateBanner"
        anchors.top: header.bottom
        width: parent.width
        height: visible ? bannerText.implicitHeight + 12 : 0
        visible: !screen.controller.isGroup
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08)
        Text {
            id: bannerText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            elide: Text.ElideRight
            text: I18n.t("chat.privateBanner", { name: screen.controller.agentName })
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.textSecondary
        }
    }

    // ---- Body --------------------------------------------------------------------------------------
    Item {
        id: body
        anchors.top: privateBanner.bottom
        anchors.bottom: composer.top
        width: parent.width
        clip: true

        Spinner {
            objectName: "chatLoading"
            anchors.centerIn: parent
            visible: screen.controller.phase === ChatScreenController.Loading
            size: 28
            strokeColor: Theme.accent
        }

        Column {
            objectName: "chatError"
            anchors.centerIn: parent
            visible: screen.controller.phase === ChatScreenController.Error
            spacing: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.t("common.loadFailed")
                font.pixelSize: 14
                color: Theme.textSecondary
            }
            Rectangle {
                objectName: "chatRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                width: retryLabel.implicitWidth + 32; height: 36; radius: 18
                color: "transparent"
                border.color: Theme.accent
                Text {
                    id: retryLabel
                    anchors.centerIn: parent
                    text: I18n.t("common.retry")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: screen.controller.reload()
                }
            }
        }

        Text {
            objectName: "chatEmpty"
            anchors.centerIn: parent
            visible: screen.controller.phase === ChatScreenController.Ready && list.count === 0
            width: Math.min(implicitWidth, parent.width - 48)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.controller.emptyText
            font.pixelSize: 13
            color: Theme.textSecondary
        }

        ListView {
            id: list
            objectName: "messageList"
            anchors.fill: parent
            visible: screen.controller.phase === ChatScreenController.Ready
            model: screen.controller.messages
            // Short chats rest on the bottom edge, like long ones (set after layout: a binding would
            // feed back into the content height it reads).
            topMargin: 12
            function fitTop() { topMargin = Math.max(12, height - contentHeight - bottomMargin) }
            bottomMargin: 12
            spacing: 2
            // Further ahead in a jump window, where rows are paged in both directions.
            cacheBuffer: screen.controller.detached ? 3000 : 500
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { id: scrollBar; objectName: "chatScrollBar" }

            // Follows the newest row until the reader scrolls back toward older rows (wheel, scroll bar,
            // keys or a drag), and again once they come back within 80 of the newest end, send, or ask
            // for the latest. Nothing else moves it: rows built while scrolling change the content
            // height, pictures load, older pages land above, and the reader stays where they are.
            property bool stuck: true
            property bool filled: false
            property bool settled: false // placed on the newest row once
            property string highlightKey: ""
            property string newestKey: ""
            property real lastContentY: 0
            property bool scrollingByInput: false // the wheel or a key is moving the view
            readonly property real topY: originY - topMargin
            readonly property real bottomY: originY + contentHeight + bottomMargin - height
            readonly property bool nearBottom: bottomY - contentY <= 80
            readonly property bool readerMoving: dragging || flicking || scrollBar.pressed

            function toBottom() {
                positionViewAtEnd() // builds the newest rows; the bottom margin stays below them
                contentY = Math.max(topY, bottomY)
                stuck = true
                settled = true
            }
            // Queued after rows or sizes change; by the time it runs the reader may have scrolled away.
            function follow() { if (stuck) toBottom() }
            // The latest messages: leaves an earlier stretch first when one is shown.
            function showLatest() {
                if (screen.controller.detached) screen.controller.returnToLatest()
                stuck = true
                // Qt 6.4's qmllint takes the documented Qt.callLater for a property at the start of a
                // handler (here and in onHeightChanged); the line's other checks go with it.
                Qt.callLater(follow) // qmllint disable
            }
            function jumpTo(row) {
                positionViewAtIndex(row, ListView.Center)
                stuck = false
                highlightKey = screen.controller.messages.keyAt(row)
                highlightTimer.restart()
            }
            function scrollBy(dy) {
                const target = Math.max(topY, Math.min(bottomY, contentY + dy))
                if (Math.abs(target - contentY) < 0.5) return
                cancelFlick()
                scrollingByInput = true
                contentY = target
                scrollingByInput = false
            }
            function toOldest() {
                cancelFlick()
                scrollingByInput = true
                positionViewAtBeginning()
                scrollingByInput = false
            }
            // The reader moved the view by `dy` (negative toward older rows).
            function readerMoved(dy) {
                if (dy < 0) stuck = false
                else if (dy > 0 && nearBottom) stuck = true
            }
            // The keys of a reading view; the composer hands over the page keys (see ChatComposer).
            function scrollKey(key, modifiers) {
                const page = Math.max(40, height - 48)
                switch (key) {
                case Qt.Key_PageUp: scrollBy(-page); return true
                case Qt.Key_PageDown: scrollBy(page); return true
                case Qt.Key_Up: scrollBy(-48); return true
                case Qt.Key_Down: scrollBy(48); return true
                case Qt.Key_Home: toOldest(); return true
                case Qt.Key_End: showLatest(); return true
                }
                return false
            }
            // Older pages while the user reads back, or while a short chat shows its top anyway; not while
            // the list follows the newest row, when rows still settling their heights move it for a moment.
            function maybeLoadOlder() {
                if (settled && screen.controller.phase === ChatScreenController.Ready && (!stuck || contentHeight <= height) &&
                        contentY - originY + topMargin < height * 0.3)
                    screen.controller.loadOlder()
            }

            activeFocusOnTab: true
            keyNavigationEnabled: false
            Keys.onPressed: (event) => {
                const code = event.text.length === 1 ? event.text.charCodeAt(0) : 0
                if (scrollKey(event.key, event.modifiers))
                    event.accepted = true
                else if (code > 31 && code !== 127 && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))) {
                    composer.typeText(event.text)
                    event.accepted = true
                }
            }
            Accessible.role: Accessible.List
            Accessible.name: screen.controller.title

            // A wheel notch moves the list by three lines of 24 at once, a touchpad by its own pixels,
            // wherever the list rests.
            WheelHandler {
                onWheel: (event) => {
                    const lines = event.angleDelta.y / 120 * Qt.styleHints.wheelScrollLines
                    list.scrollBy(event.pixelDelta.y !== 0 ? -event.pixelDelta.y : -lines * 24)
                }
            }
            // A short tap on the list (not a drag) closes the composer's panel and lets the keys scroll it.
            TapHandler {
                longPressThreshold: 0.25
                dragThreshold: 8
                onTapped: {
                    composer.controller.closePanel()
                    list.forceActiveFocus()
                }
            }

            onMovementStarted: screen.controller.dragStarted()
            onContentYChanged: {
                const dy = contentY - lastContentY
                lastContentY = contentY
                if (scrollingByInput || readerMoving)
                    readerMoved(dy)
                maybeLoadOlder()
            }
            onCountChanged: {
                const newest = count > 0 ? screen.controller.messages.keyAt(count - 1) : ""
                const ownNewest = newest !== newestKey && count > 0 && screen.controller.messages.pendingAt(count - 1)
                newestKey = newest
                if (!filled && count > 0) {
                    filled = true
                    stuck = true
                }
                if (ownNewest)
                    stuck = true
                if (stuck)
                    Qt.callLater(follow)
                Qt.callLater(maybeLoadOlder)
            }
            // Rows that change height (pictures loading, a transcript shown) push the newest row out of
            // view; a following list snaps back to it, and says so when it had drifted without new rows.
            property int countAtLastHeight: 0
            onContentHeightChanged: {
                Qt.callLater(fitTop)
                const sameRows = count === countAtLastHeight
                countAtLastHeight = count
                if (stuck && !readerMoving && !screen.controller.detached) {
                    const drift = bottomY - contentY
                    if (sameRows && settled && drift > 0.05 && drift <= 80) screen.controller.reportBottomReanchor(drift)
                    Qt.callLater(follow)
                }
            }
            onHeightChanged: {
                Qt.callLater(fitTop) // qmllint disable
                if (stuck) Qt.callLater(follow)
            }

            Timer {
                id: highlightTimer
                interval: 1600
                onTriggered: list.highlightKey = ""
            }

            // Rows that come or go above the reader's place (an older page, a widened stretch, a time
            // divider that is no longer needed) leave the row in the middle of the view where it was.
            property string placeKey: ""
            property real placeOffset: 0
            function notePlace(first) {
                placeKey = ""
                if (stuck || count === 0) return
                const index = indexAt(width / 2, contentY + height / 2)
                const item = index >= 0 ? itemAtIndex(index) : null
                if (!item || first > index) return
                placeKey = screen.controller.messages.keyAt(index)
                placeOffset = item.y - contentY
            }
            function keepPlace() {
                const index = placeKey !== "" ? screen.controller.messages.indexOfKey(placeKey) : -1
                placeKey = ""
                if (index < 0) return
                positionViewAtIndex(index, ListView.Beginning)
                const item = itemAtIndex(index)
                if (item) contentY = item.y - placeOffset
            }
            Connections {
                target: screen.controller.messages
                function onRowsAboutToBeInserted(parent, first, last) { list.notePlace(first) }
                function onRowsInserted() { list.keepPlace() }
                function onRowsAboutToBeRemoved(parent, first, last) { list.notePlace(last) }
                function onRowsRemoved() { list.keepPlace() }
            }

            // The rows reach this file's ids: Qt 6.4's qmllint cannot know a delegate is bound to the
            // file it is written in (that comes with ComponentBehavior: Bound in later Qt), so its
            // unqualified-access check is off inside the delegate, and only there.
            // qmllint disable unqualified
            delegate: ChatMessageRow {
                id: rowDelegate
                required property var model
                objectName: "row_" + model.key
                rowData: model
                showName: screen.controller.isGroup
                highlighted: list.highlightKey !== "" && list.highlightKey === model.key
                selecting: screen.controller.selection.active
                selected: screen.controller.selection.active && screen.controller.selection.selectedIds.indexOf(model.messageId) >= 0
                menuTarget: actionSheet.open && actionSheet.rowKey === model.key
                voicePlaying: voicePlayer.playingId !== "" && voicePlayer.playingId === model.messageId
                voiceStep: voicePlayer.step
                transcriptStatus: screen.controller.transcripts.revision >= 0 && model.voice ? screen.controller.transcripts.status(model.messageId) : ""
                transcriptText: screen.controller.transcripts.revision >= 0 && model.voice ? screen.controller.transcripts.text(model.messageId) : ""
                onMenuRequested: (bubble) => {
                    if (screen.controller.selection.active) return
                    const entries = screen.controller.menuFor(model.key)
                    const p = bubble.mapToItem(actionSheet, 0, 0)
                    actionSheet.show(model.key, model.messageId, entries,
                                     screen.controller.menuPosition(p.x, p.y, bubble.width, bubble.height, entries.width || 0,
                                                      entries.height || 0, actionSheet.width, actionSheet.height),
                                     screen.controller.messages.isRecalled(model.key))
                }
                onRetryRequested: screen.controller.retry(model.clientMessageId)
                onReeditRequested: {
                    const text = screen.controller.reeditText(model.messageId)
                    if (text !== "" && screen.composer && screen.composer.appendText) screen.composer.appendText(text)
                }
                onLinkActivated: (url) => screen.controller.pressLink(url, model.messageId || "")
                onImageOpened: (uri) => imagePreview.show(uri)
                onImageFailed: screen.controller.reportImageError(model.key)
                onAvatarHeld: if (screen.controller.isGroup) composer.controller.appendMention(model.senderName)
                onQuoteTapped: screen.controller.jumpToQuote(model.quoteState, model.quoteSeq)
                onVoiceToggled: if (model.voice) voicePlayer.toggle(model.messageId || model.key, model.voice.uri)
                onSelectToggled: screen.controller.selection.toggle(model.messageId)
                conversationId: screen.controller.conversationId
                reducedMotion: screen.reducedMotion
                onCardEffect: (result) => screen.runCardEffect(result)
                onPresetsRequested: (kind) => {
                    if (kind === "notebook") notebookPresets.show()
                    else reminderPresets.show()
                }
            }
            // qmllint enable unqualified
        }

        // Older messages on their way, over the top of the list (not in it: the rows stay put).
        Spinner {
            objectName: "olderSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            visible: screen.controller.loadingOlder && list.visible
            size: 18
            strokeWidth: 2
            strokeColor: Theme.accent
        }

        // "Back to latest" while an earlier stretch of the chat is shown, or while the reader is back in
        // the history and new messages came in, with their count.
        Rectangle {
            objectName: "backToLatest"
            visible: screen.controller.detached || screen.controller.arrivedUnseen !== ""
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            width: latestRow.implicitWidth + 28; height: 32; radius: 16
            color: Theme.bgSurface
            border.color: Theme.borderSubtle
            Accessible.role: Accessible.Button
            Accessible.name: I18n.t("chat.backToLatest") + (screen.controller.arrivedUnseen !== "" ? " (" + screen.controller.arrivedUnseen + ")" : "")
            Accessible.onPressAction: list.showLatest()
            Row {
                id: latestRow
                anchors.centerIn: parent
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.t("chat.backToLatest")
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
                Rectangle {
                    objectName: "arrivedUnseen"
                    visible: screen.controller.arrivedUnseen !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(18, arrivedText.implicitWidth + 10); height: 18; radius: 9
                    color: Theme.accent
                    Text {
                        id: arrivedText
                        objectName: "arrivedUnseenText"
                        anchors.centerIn: parent
                        text: screen.controller.arrivedUnseen
                        font.pixelSize: 10
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: list.showLatest()
            }
        }
    }

    // ---- Row menu, confirmations, the picture preview and the voice player -------------------------
    MessageActionSheet {
        id: actionSheet
        onChosen: (entry, messageId) => {
            if (entry === "chat.actionCopy") screen.controller.copyMessage(messageId)
            else if (entry === "chat.voiceToText" || entry === "chat.voiceToTextHide") screen.controller.showTranscript(messageId)
            else if (entry === "chat.actionQuote") { if (screen.composer && screen.composer.setQuote) screen.composer.setQuote(messageId) }
            else if (entry === "chat.actionRecall") recallConfirm.ask(messageId)
            else if (entry === "chat.actionDelete") screen.controller.deleteForMe(messageId)
            else if (entry === "chat.actionMultiSelect") screen.controller.selection.begin(messageId)
            else if (entry === "chat.actionAddCustomMeme") CustomStickers.clone(screen.controller.stickerMemeId(messageId))
        }
    }
    // The menu closes when the rows change under it: rows come or go, its message goes, or its message
    // is recalled while it is open.
    Connections {
        target: screen.controller.messages
        function onCountChanged() { actionSheet.close() }
        function onDataChanged() {
            if (!actionSheet.open) return
            if (screen.controller.messages.indexOfKey(actionSheet.rowKey) < 0 ||
                    (!actionSheet.recalledAtOpen && screen.controller.messages.isRecalled(actionSheet.rowKey)))
                actionSheet.close()
        }
    }

    // The sticker page's and the row menu's sticker toasts (added, deleted, failed).
    Connections {
        target: CustomStickers
        function onNotice(text) { if (screen.toaster && screen.visible) screen.toaster.show(text) }
    }

    VoicePlayer {
        id: voicePlayer
        onFailed: if (screen.toaster) screen.toaster.show(I18n.t("chat.voicePlayFailed"))
    }

    ImagePreviewModal { id: imagePreview }

    // ---- Cards: what their items ask of the screen, and the preset pickers -----------------------
    function runCardEffect(result) {
        if (!result) return
        if (result.send !== undefined) screen.controller.send(result.send)
        else if (result.image !== undefined) imagePreview.show(result.image)
    }
    ReminderPresetsModal {
        id: reminderPresets
        conversationId: screen.controller.conversationId
        onChosen: (text) => screen.controller.send(text)
    }
    NotebookPresetsModal {
        id: notebookPresets
        conversationId: screen.controller.conversationId
        onChosen: (text) => screen.controller.send(text)
    }

    ConfirmDialog {
        id: linkConfirm
        objectName: "linkConfirm"
        property string url: ""
        property string messageId: ""
        function ask(address, id) {
            url = address
            messageId = id
            visible = true
        }
        title: I18n.t("chat.externalLinkTitle")
        message: I18n.t("chat.externalLinkBody")
        confirmText: I18n.t("chat.externalLinkContinue")
        danger: false
        onConfirmed: screen.controller.continueLink(url, messageId)
    }

    ConfirmDialog {
        id: deleteSelectedConfirm
        objectName: "deleteSelectedConfirm"
        title: I18n.t("chat.deleteSelectedConfirmTitle", { count: screen.controller.selection.count })
        confirmText: I18n.t("chat.actionDelete")
        onConfirmed: screen.controller.deleteSelected()
    }

    // Selection mode's delete bar, over the composer.
    Rectangle {
        objectName: "selectionBar"
        visible: screen.controller.selection.active
        anchors.bottom: parent.bottom
        width: parent.width
        height: Math.max(64, screen.composer ? screen.composer.height : 64)
        z: 5
        color: Theme.bgApp
        MouseArea { anchors.fill: parent }
        Rectangle { width: parent.width; height: 1; color: Theme.borderSubtle }
        Rectangle {
            objectName: "deleteSelected"
            anchors.centerIn: parent
            width: 160; height: 40; radius: 20
            opacity: screen.controller.selection.count > 0 ? 1 : 0.4
            color: Theme.danger
            Text {
                anchors.centerIn: parent
                text: I18n.t("chat.actionDelete")
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: "#FFFFFF"
            }
            MouseArea {
                anchors.fill: parent
                enabled: screen.controller.selection.count > 0
                cursorShape: Qt.PointingHandCursor
                onClicked: deleteSelectedConfirm.visible = true
            }
        }
    }

    Rectangle {
        id: recallConfirm
        objectName: "recallConfirm"
        property string messageId: ""
        function ask(id) { messageId = id; visible = true }
        visible: false
        anchors.fill: parent
        z: 10
        color: "#6111111A"
        MouseArea { anchors.fill: parent; onClicked: recallConfirm.visible = false }

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(320, parent.width - 48)
            height: confirmColumn.implicitHeight + 40
            radius: 16
            color: Theme.bgSurface
            border.color: Theme.borderSubtle
            MouseArea { anchors.fill: parent }
            Column {
                id: confirmColumn
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 18
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: I18n.t("chat.recallConfirmTitle")
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 12
                    Rectangle {
                        objectName: "recallCancel"
                        width: 110; height: 36; radius: 18
                        color: "transparent"
                        border.color: Theme.borderSubtle
                        Text {
                            anchors.centerIn: parent
                            text: I18n.t("common.cancel")
                            font.pixelSize: 13
                            color: Theme.textPrimary
                        }
                        MouseArea { anchors.fill: parent; onClicked: recallConfirm.visible = false }
                    }
                    Rectangle {
                        objectName: "recallConfirmButton"
                        width: 110; height: 36; radius: 18
                        color: Theme.danger
                        Text {
                            anchors.centerIn: parent
                            text: I18n.t("chat.actionRecall")
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: "#FFFFFF"
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                recallConfirm.visible = false
                                screen.controller.recall(recallConfirm.messageId)
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- Composer ----------------------------------------------------------------------------------
    ChatComposer {
        id: composer
        objectName: "composer"
        anchors.bottom: parent.bottom
        width: parent.width
        height: implicitHeight
        controller: screen.controller.composer
        onNotice: (text) => { if (screen.toaster) screen.toaster.show(text) }
        onPanelOpened: list.showLatest()
        onReminderChipClicked: {
            Cards.quickBarReminderTapped(screen.controller.conversationId)
            reminderPresets.show()
        }
        onScrollKeyPressed: (key, modifiers) => list.scrollKey(key, modifiers)
        onPreviewRequested: (uri) => imagePreview.show(uri)
        onRecordingStarted: voicePlayer.stop()
    }

    // Ctrl+F: this chat's search, while the keys are the chat's (not a screen's above it).
    function holdsFocus(item) {
        for (let it = item; it; it = it.parent) if (it === screen) return true
        return false
    }
    Shortcut {
        sequence: "Ctrl+F"
        enabled: screen.visible && screen.holdsFocus(screen.Window.activeFocusItem)
        onActivated: SearchEnvironment.openChatSearch(screen.controller.conversationId, screen.kind === ChatScreenController.Group)
    }

    // The keys go to the field as soon as the chat is open. The router's stack takes the screen in
    // after it is built, so the field asks for the focus once that is done (Qt 6.4's qmllint misreads
    // Qt.callLater here, as in showLatest).
    function focusComposer() { composer.focusField() }
    Component.onCompleted: {
        Qt.callLater(focusComposer) // qmllint disable
        // The quick bar's Reminder chip hides once the list is known to be empty: load it with the chat.
        Cards.reminderPresets.ensureLoaded()
    }
}

