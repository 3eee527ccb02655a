import QtQuick
import QtQuick.Controls
import Kiwa.Messaging
import Kiwa.Components

// The composer panel's sticker page: a tab row (the user's own stickers first, then one tab per
// catalogue group) over a five-column grid. A tap, Enter or Space sends the sticker at once; on the
// "mine" tab the first cell adds a picture (file dialog; a paste or a drop onto the page works too)
// and a long press (or Delete) on a sticker offers to delete it.
//   StickerPage { controller: root.controller }
//
// The delegates below reach this file's ids: Qt 6.4's qmllint cannot know a delegate is bound to the
// file it is written in, so its unqualified-access check is off inside them, and only there.
FocusScope {
    id: page
    objectName: "stickerPage"
    required property ChatComposerController controller
    // -1: the user's own stickers; otherwise the index of a catalogue group.
    property int tab: 0
    readonly property var groups: StickerCatalog.groups
    readonly property bool mineShown: tab < 0
    readonly property var memes: mineShown ? CustomStickers.items
                                           : (tab < groups.length ? groups[tab].memes : [])
    readonly property int columns: 5

    function showTab(index) {
        page.tab = index
        if (index < 0) CustomStickers.show()
    }
    function send(meme) { page.controller.sendSticker(meme) }
    // The "mine" tab's cells: the add cell, then the user's stickers.
    readonly property var mineCells: {
        const cells = [{ add: true }]
        for (let i = 0; i < page.memes.length; ++i) cells.push(page.memes[i])
        return cells
    }

    function askDelete(meme) { deleteSheet.meme = meme; deleteSheet.open() }

    onVisibleChanged: if (visible) StickerCatalog.ensure()
    Component.onCompleted: if (visible) StickerCatalog.ensure()

    Keys.onPressed: (event) => {
        if (event.matches(StandardKey.Paste) && page.mineShown) {
            if (CustomStickers.paste()) event.accepted = true
        }
    }

    DropArea {
        objectName: "stickerDropArea"
        anchors.fill: parent
        onDropped: (drop) => {
            if (!drop.hasUrls) return
            page.showTab(-1)
            CustomStickers.addFiles(drop.urls)
            drop.acceptProposedAction()
        }
    }

    Column {
        anchors.fill: parent
        spacing: 6

        // ---- Tabs ----
        Row {
            objectName: "stickerTabs"
            spacing: 4
            height: 36
            StickerTab {
                objectName: "stickerTabMine"
                selected: page.mineShown
                glyph: "★"
                label: I18n.t("chat.customMeme")
                onActivated: page.showTab(-1)
            }
            Repeater {
                model: page.groups
                // qmllint disable unqualified
                StickerTab {
                    required property var modelData
                    required property int index
                    objectName: "stickerTab" + index
                    selected: page.tab === index
                    icon: modelData.icon
                    glyph: "☺"
                    label: I18n.t("chat.stickerTabGroup", { index: index + 1 })
                    onActivated: page.showTab(index)
                }
                // qmllint enable unqualified
            }
        }

        // ---- Grid ----
        Item {
            width: parent.width
            height: parent.height - 42
            Text {
                objectName: "stickerEmpty"
                anchors.centerIn: parent
                visible: !page.mineShown && page.memes.length === 0
                text: I18n.t("chat.stickerEmpty")
                color: Theme.textSecondary
                font.pixelSize: 13
            }
            GridView {
                id: grid
                objectName: "stickerGrid"
                anchors.fill: parent
                clip: true
                cellWidth: Math.floor(width / page.columns)
                cellHeight: 64
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                // The "mine" tab starts with its add cell.
                model: page.mineShown ? page.mineCells : page.memes
                // qmllint disable unqualified
                delegate: Item {
                    id: cell
                    required property var modelData
                    required property int index
                    readonly property bool isAdd: modelData.add === true
                    objectName: isAdd ? "stickerAdd" : "sticker_" + modelData.id
                    width: grid.cellWidth
                    height: grid.cellHeight
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: isAdd ? I18n.t("chat.customMemeAdd")
                                           : I18n.t("chat.quotePreviewSticker")
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            cell.activate(); event.accepted = true
                        } else if (event.key === Qt.Key_Delete && page.mineShown && !cell.isAdd) {
                            page.askDelete(cell.modelData); event.accepted = true
                        }
                    }
                    function activate() {
                        if (cell.isAdd) CustomStickers.pickFile()
                        else page.send(cell.modelData)
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 3
                        radius: 10
                        color: press.containsMouse || cell.activeFocus ? Theme.borderSubtle : "transparent"
                        border.color: cell.activeFocus ? Theme.accent : "transparent"
                    }
                    Text {
                        visible: cell.isAdd
                        anchors.centerIn: parent
                        text: CustomStickers.adding ? "…" : "＋"
                        color: Theme.textSecondary
                        font.pixelSize: 24
                    }
                    Loader {
                        anchors.centerIn: parent
                        width: 52; height: 52
                        active: !cell.isAdd
                        sourceComponent: cell.modelData.animated ? animatedImage : stillImage
                        Component {
                            id: stillImage
                            Image { source: cell.modelData.image; fillMode: Image.PreserveAspectFit; smooth: false; asynchronous: true }
                        }
                        Component {
                            id: animatedImage
                            AnimatedImage { source: cell.modelData.image; fillMode: Image.PreserveAspectFit }
                        }
                    }
                    MouseArea {
                        id: press
                        anchors.fill: parent
                        hoverEnabled: true
                        pressAndHoldInterval: 400
                        property bool held: false
                        onPressed: held = false
                        onPressAndHold: {
                            // Only the user's own stickers can be deleted; a preset one does nothing.
                            if (page.mineShown && !cell.isAdd) { held = true; page.askDelete(cell.modelData) }
                        }
                        onClicked: if (!held) cell.activate()
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    // ---- Delete sheet ----
    Popup {
        id: deleteSheet
        objectName: "stickerDeleteSheet"
        property var meme: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 16
        background: Rectangle { radius: 16; color: Theme.bgSurface; border.color: Theme.borderSubtle }
        contentItem: Column {
            spacing: 12
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96; height: 96
                fillMode: Image.PreserveAspectFit
                source: deleteSheet.meme ? deleteSheet.meme.image : ""
            }
            Button {
                objectName: "stickerDeleteConfirm"
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.t("chat.customMemeDelete")
                Accessible.name: text
                onClicked: {
                    const meme = deleteSheet.meme
                    deleteSheet.close()
                    if (meme) CustomStickers.remove(meme.id)
                }
            }
            Button {
                objectName: "stickerDeleteCancel"
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.t("common.cancel")
                Accessible.name: text
                flat: true
                onClicked: deleteSheet.close()
            }
        }
    }
}
