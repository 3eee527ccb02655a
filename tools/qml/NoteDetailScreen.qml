import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Tools

// "/notebook/{conversationId}/note?path=…": one page on its paper, drawn from Markdown: tasks as
// checkbox rows (each tied to its source line), code blocks and tables that scroll sideways, links
// opened as chat links are (warning first for other sites).
Rectangle {
    id: screen
    objectName: "noteDetailScreen"
    readonly property NoteView store: NoteView
    property var routeParams: ({})
    readonly property string conversationId: routeParams && routeParams.conversationId ? routeParams.conversationId : ""
    readonly property string path: routeParams && routeParams.path ? routeParams.path : ""
    readonly property var papers: Theme.dark ? ["#4A3B2E", "#4A2E36", "#2F4534", "#2D3B4C", "#3B3350"]
                                             : ["#F6E7D2", "#FBE0E4", "#E1F1DD", "#DDEBF7", "#ECE4FA"]
    property string pendingLink: ""
    signal back()
    color: Theme.bgApp

    function open() { if (conversationId !== "" && path !== "") store.open(conversationId, path) }
    onPathChanged: open()
    onConversationIdChanged: open()
    Component.onCompleted: open()
    Connections {
        target: screen.store
        function onNotice(text) { Toasts.show(text) }
        function onLinkConfirmRequested(address) {
            screen.pendingLink = address
            linkConfirm.body = I18n.t("chat.externalLinkBody") + "\n" + address
            linkConfirm.open()
        }
    }

    ToolsHeader {
        id: header
        width: parent.width
        title: screen.store.title
        onBack: screen.back()
    }

    Spinner { anchors.centerIn: parent; visible: !screen.store.loaded; running: visible; strokeColor: Theme.accent }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: paper.height + 40
        clip: true
        visible: screen.store.loaded
        Rectangle {
            id: paper
            objectName: "notePaper"
            x: 16; y: 20
            width: flick.width - 32
            height: blocks.height + 48
            radius: 6
            color: screen.path === "/notebook.md" ? (Theme.dark ? "#3A3A44" : "#FFFDF6") : screen.papers[screen.store.paper]
            border.color: Qt.rgba(0, 0, 0, 0.06)
            Column {
                id: blocks
                x: 20; y: 20
                width: parent.width - 40
                spacing: 10
                // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                Repeater {
                    model: screen.store.blocks
                    delegate: Loader {
                        id: block
                        required property var modelData
                        required property int index
                        width: blocks.width
                        sourceComponent: block.modelData.kind === "task" ? taskRow
                                       : block.modelData.kind === "code" ? codeBlock
                                       : block.modelData.kind === "table" ? tableBlock : richBlock
                    }
                }
                // qmllint enable unqualified
                Text {
                    objectName: "noteFooter"
                    width: parent.width
                    topPadding: 12
                    text: screen.store.footer + " · " + screen.store.size
                    font.pixelSize: 11
                    color: Theme.textSecondary
                }
            }
        }
    }

    // Each block below is loaded by a delegate Loader above and reads that Loader's modelData through its
    // parent, which qmllint knows only as an Item; the blocks also reach this file's ids.
    // qmllint disable unqualified
    Component {
        id: richBlock
        Text {
            objectName: "richText"
            width: parent ? parent.width : 0
            text: parent && parent.modelData ? parent.modelData.html : "" // qmllint disable type
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Theme.textPrimary
            linkColor: Theme.accent
            onLinkActivated: function(link) { screen.store.openLink(link) }
            HoverHandler { cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
        }
    }
    Component {
        id: taskRow
        Rectangle {
            id: task
            readonly property var block: parent ? parent.modelData : ({}) // qmllint disable type
            objectName: "task_" + block.line
            width: parent ? parent.width : 0
            height: Math.max(28, taskText.implicitHeight + 8)
            color: "transparent"
            radius: 6
            border.width: activeFocus ? 1 : 0
            border.color: Theme.accent
            activeFocusOnTab: true
            Accessible.role: Accessible.CheckBox
            Accessible.name: taskText.text.replace(/<[^>]*>/g, "")
            Accessible.checked: block.checked
            Accessible.onToggleAction: toggle()
            Keys.onSpacePressed: toggle()
            Keys.onReturnPressed: toggle()
            function toggle() { screen.store.tick(task.block.line, !task.block.checked) }
            Rectangle {
                objectName: "taskBox"
                x: 2
                anchors.verticalCenter: parent.verticalCenter
                width: 18; height: 18; radius: 4
                color: task.block.checked ? Theme.accent : "transparent"
                border.color: task.block.checked ? Theme.accent : Theme.textSecondary
                border.width: 1.5
                Text { anchors.centerIn: parent; visible: task.block.checked; text: "✓"; color: "white"; font.pixelSize: 12 }
            }
            Text {
                id: taskText
                x: 30
                width: parent.width - 30
                anchors.verticalCenter: parent.verticalCenter
                text: task.block.html
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                font.pixelSize: 15
                font.strikeout: task.block.checked
                color: task.block.checked ? Theme.textSecondary : Theme.textPrimary
                linkColor: Theme.accent
                onLinkActivated: function(link) { screen.store.openLink(link) }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: function(mouse) {
                    const link = taskText.linkAt(mouse.x - taskText.x, mouse.y - taskText.y)
                    if (link !== "") screen.store.openLink(link)
                    else task.toggle()
                }
            }
        }
    }
    Component {
        id: codeBlock
        Rectangle {
            id: codeRoot
            readonly property var block: parent ? parent.modelData : ({}) // qmllint disable type
            objectName: "codeBlock"
            width: parent ? parent.width : 0
            height: codeText.implicitHeight + 20
            radius: 8
            color: Theme.dark ? "#1E1E24" : "#F3F1F8"
            Flickable {
                anchors.fill: parent
                anchors.margins: 10
                contentWidth: codeText.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Text { id: codeText; text: codeRoot.block.code || ""; textFormat: Text.PlainText; font.family: "DM Mono"; font.pixelSize: 13; color: Theme.textPrimary }
            }
        }
    }
    Component {
        id: tableBlock
        Flickable {
            id: tableFlick
            readonly property var rows: parent && parent.modelData ? parent.modelData.rows : [] // qmllint disable type
            width: parent ? parent.width : 0
            height: grid.height
            contentWidth: grid.width
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Column {
                id: grid
                Repeater {
                    model: tableFlick.rows
                    delegate: Row {
                        id: tableRow
                        required property var modelData
                        required property int index
                        Repeater {
                            model: tableRow.modelData
                            delegate: Text {
                                id: cell
                                required property string modelData
                                width: Math.max(84, implicitWidth + 16)
                                padding: 6
                                text: cell.modelData
                                textFormat: Text.RichText
                                font.pixelSize: 13
                                font.weight: tableRow.index === 0 ? Font.DemiBold : Font.Normal
                                color: Theme.textPrimary
                            }
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified

    ToolsConfirm {
        id: linkConfirm
        title: I18n.t("chat.externalLinkTitle")
        yesText: I18n.t("chat.externalLinkContinue")
        onAccepted: screen.store.continueLink(screen.pendingLink)
    }
}
