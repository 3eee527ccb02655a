import QtQuick
import Kiwa.Components
import Kiwa.Feedback

// "Contact us" ("/feedback"): a card to start a new conversation, then the threads in progress and the
// ended ones, each with its time, pill, preview and unread badge; with no thread at all the new-thread
// composer is shown in place. Opening the screen refreshes the threads and the unread total.
Rectangle {
    id: screen
    objectName: "feedbackListScreen"
    readonly property FeedbackStore store: FeedbackStore
    property var routeParams: ({})
    signal back()
    color: Theme.bgApp

    Component.onCompleted: {
        store.refreshThreads()
        store.refreshUnread()
        newCard.forceActiveFocus()
    }
    onVisibleChanged: if (visible) { store.refreshThreads(); store.refreshUnread() }

    FeedbackHeader {
        id: header
        width: parent.width
        onBack: screen.back()
    }

    Loader {
        objectName: "composeInPlace"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        active: screen.store.threadsLoaded && screen.store.threadCount === 0
        sourceComponent: FeedbackNewScreen { embedded: true }
    }

    component ThreadRow: Rectangle {
        id: row
        property var thread: ({})
        signal activated()
        width: parent ? parent.width : 0
        height: 76
        radius: 14
        color: rowMouse.containsMouse || activeFocus ? Theme.bgApp : Theme.bgSurface
        border.width: 1
        border.color: activeFocus ? Theme.accent : Theme.borderSubtle
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.thread.preview + (row.thread.badge !== "" ? ", " + row.thread.badge : "")
        Accessible.onPressAction: row.activated()
        Keys.onReturnPressed: row.activated()
        Keys.onEnterPressed: row.activated()
        Keys.onSpacePressed: row.activated()
        Row {
            id: topLine
            x: 14
            y: 12
            spacing: 8
            Text { objectName: "threadTime"; text: row.thread.time; font.pixelSize: 12; color: Theme.textSecondary }
            Rectangle {
                visible: !row.thread.closed
                width: pillText.implicitWidth + 12; height: 18; radius: 9
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                Text { id: pillText; anchors.centerIn: parent; text: I18n.t("feedback.statusOpen"); font.pixelSize: 11; color: Theme.accent }
            }
        }
        Text {
            objectName: "threadPreview"
            anchors { left: parent.left; leftMargin: 14; right: badge.left; rightMargin: 10; top: topLine.bottom; topMargin: 6 }
            text: row.thread.preview
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: 14
            color: row.thread.closed ? Theme.textSecondary : Theme.textPrimary
        }
        FeedbackUnreadBadge {
            id: badge
            objectName: "threadBadge"
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.thread.badge
        }
        Text { id: chevron; anchors.right: parent.right; anchors.rightMargin: 14; anchors.verticalCenter: parent.verticalCenter; text: "›"; font.pixelSize: 20; color: Theme.textSecondary }
        MouseArea { id: rowMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: row.activated() }
    }

    Flickable {
        id: list
        visible: !(screen.store.threadsLoaded && screen.store.threadCount === 0)
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 640)
        contentHeight: column.height + 24
        clip: true
        // Pulled past the top: refresh.
        onDragEnded: if (contentY < -60) { screen.store.refreshThreads(); screen.store.refreshUnread() }

        Column {
            id: column
            width: parent.width
            spacing: 10
            Rectangle {
                id: newCard
                objectName: "newThreadCard"
                width: parent.width
                height: 52
                radius: 14
                color: newMouse.containsMouse || activeFocus ? Qt.darker(Theme.accent, 1.1) : Theme.accent
                border.width: activeFocus ? 2 : 0
                border.color: Theme.textPrimary
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: I18n.t("feedback.newThread")
                Accessible.onPressAction: screen.store.openNew()
                Keys.onReturnPressed: screen.store.openNew()
                Keys.onEnterPressed: screen.store.openNew()
                Keys.onSpacePressed: screen.store.openNew()
                Text { anchors.centerIn: parent; text: "+  " + I18n.t("feedback.newThread"); font.pixelSize: 15; font.weight: Font.DemiBold; color: "white" }
                MouseArea { id: newMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: screen.store.openNew() }
            }
            Text {
                objectName: "loadFailed"
                visible: screen.store.threadsError && !screen.store.threadsLoaded
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: I18n.t("common.loadFailed")
                font.pixelSize: 14
                color: Theme.textSecondary
            }
            Text {
                visible: screen.store.openRows.length > 0
                text: I18n.t("feedback.statusOpen")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            // qmllint disable unqualified
            Repeater {
                model: screen.store.openRows
                delegate: ThreadRow {
                    required property var modelData
                    objectName: "thread_" + modelData.threadId
                    thread: modelData
                    onActivated: screen.store.openThread(modelData.threadId)
                }
            }
            // qmllint enable unqualified
            Text {
                visible: screen.store.closedRows.length > 0
                text: I18n.t("feedback.statusClosed")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.textSecondary
            }
            // qmllint disable unqualified
            Repeater {
                model: screen.store.closedRows
                delegate: ThreadRow {
                    required property var modelData
                    objectName: "thread_" + modelData.threadId
                    thread: modelData
                    onActivated: screen.store.openThread(modelData.threadId)
                }
            }
            // qmllint enable unqualified
        }
    }
}
