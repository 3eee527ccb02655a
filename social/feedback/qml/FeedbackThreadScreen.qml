import QtQuick
import Kiwa.Components
import Kiwa.Feedback

// One feedback thread ("/feedback/{threadId}"): its messages (the user's on the right, support's on the
// left) with day separators and the "New messages below" divider, pictures as thumbnails and videos as
// tiles that open in the desktop's player; the End button (confirmed first) while open; the input while
// open, else "This feedback has ended" with Start new.
Rectangle {
    id: screen
    objectName: "feedbackThreadScreen"
    readonly property FeedbackThread thread: FeedbackThread
    readonly property FeedbackComposer composer: FeedbackComposer
    readonly property FeedbackStore store: FeedbackStore
    property var routeParams: ({})
    readonly property string threadId: routeParams && routeParams.threadId ? routeParams.threadId : ""
    signal back()
    color: Theme.bgApp

    onThreadIdChanged: open()
    Component.onCompleted: {
        open()
        // The keys go to the field once the router's stack has taken the screen in.
        Qt.callLater(screen.focusInput) // qmllint disable
    }
    function focusInput() { if (inputBar.visible) inputBar.focusInput() }
    Component.onDestruction: thread.leave()

    function open() {
        if (threadId === "")
            return
        composer.reset()
        thread.open(threadId)
    }

    Connections {
        target: screen.thread
        function onNotice(text) { Toasts.show(text) }
    }
    Connections {
        target: screen.composer
        function onNotice(text) { Toasts.show(text) }
    }

    FeedbackHeader {
        id: header
        width: parent.width
        endVisible: screen.thread.loaded && !screen.thread.closed
        onBack: screen.back()
        onEnd: confirm.open()
    }

    ListView {
        id: messages
        objectName: "messageList"
        anchors.top: header.bottom
        anchors.bottom: footer.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 24, 680)
        clip: true
        spacing: 10
        topMargin: 12
        bottomMargin: 12
        model: screen.thread.messageRows
        onCountChanged: Qt.callLater(messages.positionViewAtEnd) // qmllint disable
        // qmllint disable unqualified
        delegate: Column {
            id: entry
            required property var modelData
            required property int index
            objectName: "message_" + index
            width: messages.width
            spacing: 8
            Text {
                objectName: "daySeparator"
                visible: entry.modelData.separator !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: entry.modelData.separator
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            Item {
                objectName: "unreadDivider"
                visible: entry.modelData.divider
                width: parent.width
                height: visible ? 20 : 0
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 1; color: Theme.accent; opacity: 0.4 }
                Rectangle {
                    anchors.centerIn: parent
                    width: dividerText.implicitWidth + 16; height: 20; radius: 10
                    color: Theme.bgApp
                    Text { id: dividerText; anchors.centerIn: parent; text: I18n.t("feedback.unreadDivider"); font.pixelSize: 12; color: Theme.accent }
                }
            }
            Rectangle {
                objectName: entry.modelData.fromUser ? "userBubble" : "supportBubble"
                anchors.right: entry.modelData.fromUser ? parent.right : undefined
                width: Math.min(entry.width * 0.78, Math.max(bubbleText.implicitWidth, media.implicitWidth) + 24)
                height: bubbleColumn.height + 20
                radius: 14
                color: entry.modelData.fromUser ? Theme.accent : Theme.bgSurface
                border.width: entry.modelData.fromUser ? 0 : 1
                border.color: Theme.borderSubtle
                Accessible.role: Accessible.StaticText
                Accessible.name: entry.modelData.text
                Column {
                    id: bubbleColumn
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        id: bubbleText
                        width: Math.min(implicitWidth, entry.width * 0.78 - 24)
                        text: entry.modelData.text
                        wrapMode: Text.Wrap
                        font.pixelSize: 15
                        color: entry.modelData.fromUser ? "white" : Theme.textPrimary
                    }
                    Flow {
                        id: media
                        visible: entry.modelData.images.length + entry.modelData.videos.length > 0
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: entry.modelData.images
                            delegate: Image {
                                required property var modelData
                                objectName: "thumbnail"
                                width: 96; height: 96
                                source: modelData.url
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                sourceSize.width: 192
                            }
                        }
                        Repeater {
                            model: entry.modelData.videos
                            delegate: Rectangle {
                                id: tile
                                required property string modelData
                                objectName: "videoTile"
                                width: 96; height: 96; radius: 8
                                color: "#33000000"
                                border.width: activeFocus ? 2 : 0
                                border.color: Theme.textPrimary
                                activeFocusOnTab: true
                                Accessible.role: Accessible.Button
                                Accessible.name: I18n.t("feedbackInput.playVideo")
                                Accessible.onPressAction: screen.thread.openVideo(tile.modelData)
                                Keys.onReturnPressed: screen.thread.openVideo(tile.modelData)
                                Keys.onSpacePressed: screen.thread.openVideo(tile.modelData)
                                Text { anchors.centerIn: parent; text: "▶"; font.pixelSize: 28; color: "white" }
                                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.thread.openVideo(tile.modelData) }
                            }
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    Text {
        objectName: "emptyThread"
        anchors.centerIn: messages
        visible: screen.thread.loaded && messages.count === 0
        text: I18n.t("feedback.empty")
        font.pixelSize: 14
        color: Theme.textSecondary
    }

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: parent.width
        height: screen.thread.closed ? closedFooter.height : inputBar.height
        FeedbackInputBar {
            id: inputBar
            visible: !screen.thread.closed
            width: parent.width
            onSend: function(text) { screen.composer.sendReply(text) }
        }
        Column {
            id: closedFooter
            objectName: "closedFooter"
            visible: screen.thread.closed
            width: parent.width
            topPadding: 12
            bottomPadding: 16
            spacing: 10
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("feedback.closedHint"); font.pixelSize: 13; color: Theme.textSecondary }
            FeedbackButton {
                objectName: "startNewButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.t("feedback.startNew")
                onClicked: screen.store.openNew()
            }
        }
    }

    // The End confirmation.
    Rectangle {
        id: confirm
        objectName: "closeConfirm"
        anchors.fill: parent
        visible: false
        color: "#66000000"
        function open() { visible = true; cancelButton.forceActiveFocus() }
        function dismiss() { visible = false }
        MouseArea { anchors.fill: parent; onClicked: confirm.dismiss() }
        Keys.onEscapePressed: confirm.dismiss()
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            height: dialogColumn.height + 40
            radius: 16
            color: Theme.bgSurface
            Accessible.role: Accessible.Dialog
            Accessible.name: I18n.t("feedback.alertCloseTitle")
            MouseArea { anchors.fill: parent }
            Column {
                id: dialogColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 12
                Text { width: parent.width; text: I18n.t("feedback.alertCloseTitle"); font.pixelSize: 17; font.weight: Font.DemiBold; color: Theme.textPrimary; wrapMode: Text.Wrap }
                Text { width: parent.width; text: I18n.t("feedback.alertCloseDesc"); font.pixelSize: 14; color: Theme.textSecondary; wrapMode: Text.Wrap }
                Row {
                    anchors.right: parent.right
                    spacing: 10
                    FeedbackButton {
                        id: cancelButton
                        objectName: "cancelClose"
                        quiet: true
                        text: I18n.t("common.cancel")
                        Keys.onEscapePressed: confirm.dismiss()
                        onClicked: confirm.dismiss()
                    }
                    FeedbackButton {
                        objectName: "confirmClose"
                        destructive: true
                        text: I18n.t("feedback.alertCloseConfirm")
                        Keys.onEscapePressed: confirm.dismiss()
                        onClicked: {
                            confirm.dismiss()
                            screen.thread.closeThread()
                        }
                    }
                }
            }
        }
    }
}
