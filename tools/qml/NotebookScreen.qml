import QtQuick
import Kiwa.Components
import Kiwa.Tools

// "/notebook/{conversationId}": the agent's notebook as a wall of paper notes on a dotted background,
// the pinned scratchpad first, then the pages in two columns; a note opens its page.
Rectangle {
    id: screen
    objectName: "notebookScreen"
    readonly property NotebookWall store: NotebookWall
    // The scratchpad as a plain object: its keys are read by name, and {} when there is none.
    readonly property var scratch: store.scratch
    property var routeParams: ({})
    readonly property string conversationId: routeParams && routeParams.conversationId ? routeParams.conversationId : ""
    readonly property string agentName: conversationId !== "" ? ToolsEntry.agentName(conversationId) : ""
    readonly property var papers: Theme.dark ? ["#4A3B2E", "#4A2E36", "#2F4534", "#2D3B4C", "#3B3350"]
                                             : ["#F6E7D2", "#FBE0E4", "#E1F1DD", "#DDEBF7", "#ECE4FA"]
    signal back()
    color: Theme.bgApp

    onConversationIdChanged: if (conversationId !== "") store.open(conversationId)
    Component.onCompleted: if (conversationId !== "") store.open(conversationId)
    Connections {
        target: screen.store
        function onNotice(text) { Toasts.show(text) }
    }

    // The dots: radius 1.1 on an 18 px grid.
    Canvas {
        anchors.fill: parent
        property color dot: Theme.borderSubtle
        onDotChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            ctx.fillStyle = dot
            for (let y = 9; y < height; y += 18)
                for (let x = 9; x < width; x += 18) {
                    ctx.beginPath(); ctx.arc(x, y, 1.1, 0, 2 * Math.PI); ctx.fill()
                }
        }
    }

    ToolsHeader {
        id: header
        width: parent.width
        title: I18n.t("notebook.entryTitle", { name: screen.agentName })
        pill: screen.store.noteCount > 0 ? I18n.t("notebook.countPill", { count: screen.store.noteCount }) : ""
        onBack: screen.back()
    }

    Spinner { anchors.centerIn: parent; visible: !screen.store.loaded; running: visible; strokeColor: Theme.accent }

    Column {
        objectName: "notebookEmpty"
        anchors.centerIn: parent
        visible: screen.store.loaded && screen.store.noteCount === 0 && screen.scratch.path === undefined
        spacing: 12
        Avatar { anchors.horizontalCenter: parent.horizontalCenter; agent: true; name: screen.agentName; size: 96 }
        Text { width: 260; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; text: I18n.t("notebook.empty"); color: Theme.textSecondary; font.pixelSize: 14 }
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: wall.height + 40
        clip: true
        visible: screen.store.loaded
        // Pull to refresh.
        onDragEnded: if (contentY < -60) screen.store.reload()
        Column {
            id: wall
            x: 18; y: 18
            width: flick.width - 36
            spacing: 18
            Rectangle {
                id: scratchCard
                objectName: "scratchCard"
                visible: screen.scratch.path !== undefined
                width: parent.width
                height: scratchColumn.height + 28
                rotation: -0.4
                radius: 6
                color: Theme.dark ? "#3A3A44" : "#FFFDF6"
                border.color: Theme.borderSubtle
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: I18n.t("notebook.scratchTitle")
                Keys.onReturnPressed: screen.store.openNote(screen.scratch.path)
                Keys.onSpacePressed: screen.store.openNote(screen.scratch.path)
                Column {
                    id: scratchColumn
                    x: 16; y: 14
                    width: parent.width - 32
                    spacing: 6
                    Row {
                        spacing: 8
                        Text { text: I18n.t("notebook.scratchTitle"); font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.textPrimary }
                        Text { text: I18n.t("notebook.scratchPinned"); font.pixelSize: 10; font.family: "Silkscreen"; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                    }
                    Text {
                        width: parent.width
                        text: screen.scratch.snippet || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 24
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                    Text { text: screen.scratch.time || ""; font.pixelSize: 11; color: Theme.textSecondary }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.store.openNote(screen.scratch.path) }
            }
            Row {
                width: parent.width
                spacing: 16
                // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                Repeater {
                    model: 2
                    delegate: Column {
                        id: column
                        required property int index
                        width: (wall.width - 16) / 2
                        spacing: 18
                        Repeater {
                            model: screen.store.notes.filter(function(note, i) { return i % 2 === column.index })
                            delegate: Rectangle {
                                id: card
                                required property var modelData
                                objectName: "note_" + card.modelData.path
                                width: column.width
                                height: noteColumn.height + 34
                                rotation: card.modelData.rotation
                                radius: 4
                                color: screen.papers[card.modelData.paper]
                                border.color: activeFocus ? Theme.accent : Qt.rgba(0, 0, 0, 0.06)
                                border.width: activeFocus ? 2 : 1
                                activeFocusOnTab: true
                                Accessible.role: Accessible.Button
                                Accessible.name: card.modelData.title
                                Keys.onReturnPressed: screen.store.openNote(card.modelData.path)
                                Keys.onSpacePressed: screen.store.openNote(card.modelData.path)
                                // The strip of tape.
                                Rectangle { anchors.horizontalCenter: parent.horizontalCenter; y: -6; width: 46; height: 14; rotation: -3; color: Qt.rgba(1, 1, 1, 0.55); border.color: Qt.rgba(0, 0, 0, 0.05) }
                                Column {
                                    id: noteColumn
                                    x: 12; y: 18
                                    width: parent.width - 24
                                    spacing: 6
                                    Text { width: parent.width; text: card.modelData.title; textFormat: Text.PlainText; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.textPrimary }
                                    Text { width: parent.width; text: card.modelData.snippet; textFormat: Text.PlainText; wrapMode: Text.Wrap; maximumLineCount: 4; elide: Text.ElideRight; font.pixelSize: 12; color: Theme.textSecondary }
                                    Row {
                                        spacing: 8
                                        Text { text: card.modelData.time; font.pixelSize: 11; color: Theme.textSecondary }
                                        Text { visible: text !== ""; text: card.modelData.folder; font.pixelSize: 11; color: Theme.accent }
                                    }
                                }
                                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.store.openNote(card.modelData.path) }
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
