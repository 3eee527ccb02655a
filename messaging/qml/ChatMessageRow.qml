import QtQuick
import Kiwa.Components

// One row of the chat list, drawn from the row model's data (`rowData`): a time divider, a notice line
// (recalls with their Re-edit, system messages), or a message: avatar, the name line with the AI tag in
// groups, and a bubble holding text (links and mentions), the agent's markdown, a picture, a sticker or
// a voice message, a link preview card, the quote under it, and for the user's unconfirmed messages a
// spinner or the failed mark. Everything it does goes out as signals; the screen decides.
Item {
    id: row
    property var rowData: ({})
    property bool showName: true
    property bool highlighted: false
    property bool selecting: false
    property bool selected: false
    property bool menuTarget: false
    property bool voicePlaying: false
    property int voiceStep: 0
    property string transcriptStatus: ""
    property string transcriptText: ""
    signal menuRequested(Item bubble)
    signal retryRequested()
    signal reeditRequested()
    signal linkActivated(string url)
    signal imageOpened(string uri)
    signal imageFailed()
    // A long press on someone else's avatar (a group chat mentions them).
    signal avatarHeld()
    signal quoteTapped()
    signal voiceToggled()
    signal selectToggled()
    // A card's item asked for something only the screen can do: {send} or {image}.
    signal cardEffect(var result)
    signal presetsRequested(string kind)
    property bool reducedMotion: false
    property string conversationId

    readonly property string kind: rowData.rowKind || "message"
    readonly property bool isDivider: kind === "divider"
    readonly property bool notice: kind === "system"
    readonly property bool mine: rowData.isMine === true
    readonly property bool agent: rowData.role === "ai"
    readonly property bool pending: rowData.pending === true
    readonly property bool failed: rowData.failed === true
    readonly property var image: rowData.image || null
    readonly property var sticker: rowData.sticker || null
    readonly property var voice: rowData.voice || null
    readonly property var linkPreview: rowData.linkPreview || null
    readonly property var card: rowData.card || null
    // Cards take up to 85% of the row beside the avatar; draws have their own width.
    readonly property real cardMax: Math.min(360, Math.floor(width * 0.85) - avatarSize - 20)
    readonly property bool hasBlocks: agent && card === null && rowData.blocks !== undefined && rowData.blocks.length > 0
    readonly property bool bare: image !== null || sticker !== null || card !== null // no bubble behind pictures and cards
    readonly property bool checkable: selecting && !isDivider && !notice && !pending
    readonly property real avatarSize: 32
    readonly property real sideInset: 12 + (checkable ? 30 : 0)
    readonly property real bubbleMax: Math.floor(width * 0.78)
    readonly property color ink: mine ? "#FFFFFF" : Theme.textPrimary

    width: ListView.view ? ListView.view.width : 360
    height: isDivider ? 30 : notice ? noticeLine.implicitHeight + 16 : Math.max(column.implicitHeight, avatarSize) + 12

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
        opacity: row.highlighted ? 1 : 0
        Behavior on opacity { SequentialAnimation { PauseAnimation { duration: 600 } NumberAnimation { duration: 900 } } }
    }

    // ---- Divider ----
    Text {
        objectName: "dividerText"
        visible: row.isDivider
        anchors.centerIn: parent
        text: row.isDivider ? row.rowData.text : ""
        font.pixelSize: 11
        color: Theme.textSecondary
    }

    // ---- Notice ----
    Row {
        id: noticeLine
        visible: row.notice
        anchors.centerIn: parent
        spacing: 6
        Text {
            id: noticeText
            objectName: "noticeText"
            width: Math.min(implicitWidth, row.width - 48 - (reedit.visible ? reedit.width + 6 : 0))
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: row.notice ? row.rowData.text : ""
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Text {
            id: reedit
            objectName: "reeditButton"
            visible: row.notice && row.rowData.reedit === true
            text: I18n.t("chat.recallReedit")
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.accent
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                enabled: !row.selecting
                cursorShape: Qt.PointingHandCursor
                onClicked: row.reeditRequested()
            }
        }
    }
    MouseArea {
        visible: row.notice
        anchors.fill: noticeLine
        z: -1
        acceptedButtons: Qt.RightButton | Qt.LeftButton
        pressAndHoldInterval: 350
        onClicked: (mouse) => { if (mouse.button === Qt.RightButton) row.menuRequested(noticeText) }
        onPressAndHold: row.menuRequested(noticeText)
    }

    // ---- Selection ----
    Rectangle {
        objectName: "selectBox"
        visible: row.checkable
        x: 12
        y: 6 + (row.avatarSize - height) / 2
        width: 20; height: 20; radius: 10
        color: row.selected ? Theme.accent : "transparent"
        border.color: row.selected ? Theme.accent : Theme.textSecondary
        border.width: 1.5
        Text { anchors.centerIn: parent; visible: row.selected; text: "✓"; color: "#FFFFFF"; font.pixelSize: 12 }
    }
    MouseArea {
        visible: row.checkable
        anchors.fill: parent
        z: 5
        onClicked: row.selectToggled()
    }

    // ---- Message ----
    // The sender's avatar value: a costume as a composed octopus, a photo, our pictures, else a letter.
    Item {
        id: avatar
        objectName: "avatar"
        readonly property string value: row.rowData.avatar || ""
        visible: !row.isDivider && !row.notice
        x: row.mine ? row.width - 12 - width : row.sideInset
        y: 6
        width: row.avatarSize; height: row.avatarSize
        OctoAvatar {
            size: row.avatarSize
            value: avatar.value
            name: row.rowData.senderName || ""
            agent: row.agent
        }
        MouseArea {
            anchors.fill: parent
            enabled: !row.mine && !row.pending && !row.selecting
            onPressAndHold: row.avatarHeld()
        }
    }

    Column {
        id: column
        visible: !row.isDivider && !row.notice
        y: 6
        x: row.mine ? avatar.x - 8 - width : avatar.x + avatar.width + 8
        width: Math.max(bubbleBox.width, nameLine.visible ? nameLine.implicitWidth : 0, quote.item ? quote.width : 0)
        spacing: 4

        Row {
            id: nameLine
            visible: !row.mine && row.showName
            spacing: 6
            Text {
                objectName: "senderName"
                text: row.rowData.senderName || ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            Rectangle {
                objectName: "aiTag"
                visible: row.agent
                anchors.verticalCenter: parent.verticalCenter
                width: aiTag.implicitWidth + 8; height: 14; radius: 7
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
                Text {
                    id: aiTag
                    anchors.centerIn: parent
                    text: I18n.t("chat.aiTag")
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: Theme.accent
                }
            }
        }

        Item {
            id: bubbleBox
            width: bubble.width
            height: bubble.height
            x: row.mine ? parent.width - width : 0 // a binding, not an anchor: rows are reused for either side

            Rectangle {
                id: bubble
                objectName: "bubble"
                readonly property real pad: row.bare ? 0 : 12
                // A card Loader's item is one of two types, which Qt 6.4's qmllint reads as QObject.
                readonly property real contentWidth: row.card ? (cardLoader.item ? cardLoader.item.width : 0) // qmllint disable
                                                   : row.image ? row.image.width
                                                   : row.sticker ? 120
                                                   : row.voice ? (voiceLoader.item ? voiceLoader.item.implicitWidth : 0)
                                                   : row.hasBlocks ? (row.rowData.fullWidth ? row.bubbleMax - 24 : Math.min(row.bubbleMax - 24, agentMeasure.implicitWidth + 1))
                                                   : Math.min(row.bubbleMax - 24, Math.max(agentMeasure.implicitWidth + 1, row.linkPreview !== null ? 200 : 0))
                width: contentWidth + pad * 2
                height: content.implicitHeight + (row.bare ? 0 : 18)
                radius: 14
                color: row.bare ? "transparent"
                     : row.mine ? (row.menuTarget ? Qt.darker(Theme.accent, 1.15) : Theme.accent)
                     : row.agent ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, (Theme.dark ? 0.22 : 0.10) + (row.menuTarget ? 0.08 : 0))
                     : (row.menuTarget ? Theme.borderSubtle : Theme.bgSurface)
                border.width: row.mine || row.bare ? 0 : 1
                border.color: Theme.borderSubtle
                opacity: row.pending && !row.failed && !row.bare ? 0.85 : 1

                // The text (and the agent's reply without block markdown, which is paragraphs only) measured
                // unwrapped, so the bubble has its width before its text is laid out: rich text wrapped
                // at a width still being worked out makes a tall first pass that moves the list.
                Text {
                    id: agentMeasure
                    visible: false
                    textFormat: Text.RichText
                    font.pixelSize: 14
                    text: row.hasBlocks ? (row.rowData.fullWidth ? "" : row.rowData.blocks.map(b => b.html).join("<br/>"))
                        : row.bare || row.voice ? "" : body.text
                }
                Column {
                    id: content
                    x: bubble.pad
                    y: row.bare ? 0 : 9
                    width: bubble.contentWidth
                    spacing: 6

                    // Text of everyone but the agent: rich text with links and mentions.
                    Text {
                        id: body
                        objectName: "messageText"
                        visible: !row.bare && !row.voice && !row.hasBlocks
                        width: parent.width
                        text: row.rowData.richText !== undefined && row.rowData.richText !== "" ? row.rowData.richText : (row.rowData.text || "")
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        color: row.ink
                        onLinkActivated: (link) => row.linkActivated(link)
                        HoverHandler { cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
                    }
                    // The parts only some rows have are made for those rows alone: a long list makes and
                    // reuses many rows while it scrolls.
                    Loader {
                        active: row.hasBlocks
                        visible: active
                        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                        // qmllint disable unqualified
                        sourceComponent: MarkdownMessage {
                            width: content.width
                            blocks: row.hasBlocks ? row.rowData.blocks : []
                            ink: row.ink
                            onLinkActivated: (url) => row.linkActivated(url)
                        }
                        // qmllint enable unqualified
                    }
                    Loader {
                        active: row.linkPreview !== null
                        visible: active
                        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                        // qmllint disable unqualified
                        sourceComponent: LinkPreviewCard {
                            width: content.width
                            preview: row.linkPreview
                            ownBubble: row.mine
                            onOpened: (url) => row.linkActivated(url)
                            onMenuRequested: row.menuRequested(bubble)
                        }
                        // qmllint enable unqualified
                    }
                    Loader {
                        id: voiceLoader
                        active: row.voice !== null
                        visible: active
                        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                        // qmllint disable unqualified
                        sourceComponent: VoiceBubble {
                            width: content.width
                            voice: row.voice
                            playing: row.voicePlaying
                            step: row.voiceStep
                            uploading: row.rowData.uploading === true
                            ownBubble: row.mine
                            transcriptText: row.transcriptStatus === "done" ? row.transcriptText : ""
                            transcriptLoading: row.transcriptStatus === "loading"
                            onToggled: row.voiceToggled()
                        }
                        // qmllint enable unqualified
                    }
                    // A picture, cropped to its bubble; a veil and spinner while it uploads.
                    Loader {
                        active: row.image !== null
                        visible: active
                        sourceComponent: imagePart
                    }
                    Loader {
                        active: row.sticker !== null
                        visible: active
                        sourceComponent: stickerPart
                    }
                    Loader {
                        id: cardLoader
                        active: row.card !== null
                        visible: active
                        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                        // qmllint disable unqualified
                        sourceComponent: row.card && row.card.variant === "reminderRecommend" ? reminderPart : cardPart
                        // qmllint enable unqualified
                    }
                }
                // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                Component {
                    id: cardPart
                    CardMessage {
                        objectName: "cardMessage"
                        model: row.card
                        conversationId: row.conversationId
                        maxWidth: row.cardMax
                        reducedMotion: row.reducedMotion
                        selected: row.menuTarget
                        onEffect: (result) => row.cardEffect(result)
                        onPresetsRequested: (kind) => row.presetsRequested(kind)
                    }
                }
                Component {
                    id: reminderPart
                    ReminderRecommendCard {
                        objectName: "cardMessage"
                        width: row.cardMax
                        model: row.card
                        conversationId: row.conversationId
                        selected: row.menuTarget
                        onEffect: (result) => row.cardEffect(result)
                    }
                }
                Component {
                    id: imagePart
                    Item {
                        objectName: "imageBubble"
                        width: row.image ? row.image.width : 0
                        height: row.image ? row.image.height : 0
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: Theme.borderSubtle
                        }
                        Image {
                            id: picture
                            anchors.fill: parent
                            source: row.image ? row.image.uri : ""
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            clip: true
                            onStatusChanged: if (status === Image.Error) row.imageFailed()
                        }
                        Loader {
                            anchors.fill: parent
                            active: row.rowData.uploading === true
                            sourceComponent: Rectangle {
                                radius: 12
                                color: Qt.rgba(1, 1, 1, 0.6)
                                Spinner { anchors.centerIn: parent; size: 22; strokeColor: Theme.accent }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (row.image) row.imageOpened(row.image.uri)
                        }
                    }
                }
                // qmllint enable unqualified
                // A sticker: 120 × 120, fitted; motion stickers play.
                // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                Component {
                    id: stickerPart
                    Item {
                        objectName: "stickerBubble"
                        width: 120; height: 120
                        Loader {
                            id: stickerLoader
                            anchors.fill: parent
                            active: row.sticker !== null
                            sourceComponent: row.sticker && row.sticker.animated ? animatedSticker : stillSticker
                        }
                        Component {
                            id: stillSticker
                            Image { source: row.sticker ? row.sticker.uri : ""; fillMode: Image.PreserveAspectFit; asynchronous: true }
                        }
                        Component {
                            id: animatedSticker
                            AnimatedImage { source: row.sticker ? row.sticker.uri : ""; fillMode: Image.PreserveAspectFit }
                        }
                        Text {
                            objectName: "stickerUnavailable"
                            anchors.centerIn: parent
                            // The loaded picture is an Image or an AnimatedImage: qmllint only knows the
                            // Loader's item as an object.
                            visible: stickerLoader.item !== null && stickerLoader.item.status === Image.Error // qmllint disable type
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: I18n.t("chat.stickerUnavailable")
                            font.pixelSize: 12
                            color: Theme.textSecondary
                        }
                        Loader {
                            anchors.centerIn: parent
                            active: row.rowData.uploading === true
                            sourceComponent: Spinner { size: 18; strokeColor: Theme.accent }
                        }
                    }
                }
                // qmllint enable unqualified
                MouseArea {
                    anchors.fill: parent
                    z: -1
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (mouse) => { if (mouse.button === Qt.RightButton && !row.pending) row.menuRequested(bubble) }
                    onPressAndHold: if (!row.pending) row.menuRequested(bubble)
                }
            }

            // The user's unconfirmed message: a spinner while it goes out, the mark to retry when it failed.
            Loader {
                active: row.pending && !row.failed && !row.bare && !row.voice
                anchors.right: bubble.left
                anchors.rightMargin: 8
                anchors.verticalCenter: bubble.verticalCenter
                sourceComponent: Spinner {
                    objectName: "pendingSpinner"
                    size: 14
                    strokeWidth: 2
                    strokeColor: Theme.textSecondary
                }
            }
            Loader {
                active: row.failed
                anchors.right: bubble.left
                anchors.rightMargin: 8
                anchors.verticalCenter: bubble.verticalCenter
                // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                sourceComponent: Rectangle {
                    objectName: "failedMark"
                    width: 18; height: 18; radius: 9
                    color: Theme.danger
                    Text {
                        anchors.centerIn: parent
                        text: "!"
                        font.pixelSize: 12
                        font.bold: true
                        color: "#FFFFFF"
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: row.retryRequested()
                    }
                }
                // qmllint enable unqualified
            }
        }

        Loader {
            id: quote
            active: row.rowData.hasQuote === true
            visible: active
            x: row.mine ? parent.width - width : 0
            // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            sourceComponent: QuotedMessageBlock {
                width: Math.min(row.bubbleMax, naturalWidth)
                senderName: row.rowData.quoteSenderName || ""
                previewText: row.rowData.quoteText || ""
                image: row.rowData.quoteImage || null
                tappable: !row.pending
                onTapped: row.quoteTapped()
            }
            // qmllint enable unqualified
        }

        Row {
            x: row.mine ? parent.width - width : 0
            spacing: 6
            Text {
                objectName: "rowMeta"
                visible: text !== ""
                text: row.failed ? I18n.t("chat.sendFailed") : ""
                font.pixelSize: 10
                color: Theme.danger
            }
            Text {
                objectName: "retryLink"
                visible: row.failed
                text: I18n.t("common.retry")
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Theme.accent
                MouseArea { anchors.fill: parent; anchors.margins: -4; cursorShape: Qt.PointingHandCursor; onClicked: row.retryRequested() }
            }
        }
    }
}
