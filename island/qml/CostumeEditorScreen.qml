import QtQuick
import QtQuick.Layouts
import Kiwa.Components
import Kiwa.Island

// The costume editor: the octopus on its stage with what it wears, the presets, the slot tabs and
// the selected slot's parts, and the save. Wide windows put the stage beside the wardrobe.
//   routeParams  spaceNo, target ("ai", "me" or "profile"), initial (a costume value)
Rectangle {
    id: screen
    objectName: "costumeEditorScreen"
    property var routeParams: ({})
    property bool reducedMotion: false
    signal back()
    color: Theme.bgApp

    readonly property bool wide: width >= 760

    CostumeEditorModel {
        id: editor
        wardrobe: CostumeWardrobe
        params: screen.routeParams
        onSaved: {
            Toasts.show(I18n.t("costume.saved"))
            screen.back()
        }
        onSaveFailed: Alerts.show(I18n.t("costume.saveFailed"))
    }

    Item {
        id: header
        width: parent.width
        height: 56
        CostumeHeaderButton {
            objectName: "backButton"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            label: "‹"
            accessibleName: I18n.t("onboarding.back")
            onActivated: screen.back()
        }
        Text {
            anchors.centerIn: parent
            text: I18n.t(editor.titleKey)
            font.family: "Silkscreen"
            font.pixelSize: 16
            color: Theme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        CostumeHeaderButton {
            objectName: "randomButton"
            visible: editor.phase === CostumeEditorModel.Ready
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            label: I18n.t("costume.random")
            accessibleName: label
            onActivated: editor.randomize()
        }
    }

    Spinner {
        anchors.centerIn: parent
        visible: editor.phase === CostumeEditorModel.Starting
        size: 28
        strokeColor: Theme.accent
    }

    Text {
        objectName: "missingIsland"
        visible: editor.phase === CostumeEditorModel.Missing
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: I18n.t("costume.missingIsland")
        font.pixelSize: 15
        color: Theme.textSecondary
    }

    Flickable {
        id: page
        objectName: "costumePage"
        visible: editor.phase === CostumeEditorModel.Ready
        anchors.top: header.bottom
        anchors.bottom: saveBar.top
        width: parent.width
        contentHeight: layout.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        // Scrolls a cell that took the keyboard focus into view.
        function reveal(item) {
            const top = item.mapToItem(page.contentItem, 0, 0).y
            if (top < page.contentY)
                page.contentY = Math.max(0, top - 8)
            else if (top + item.height > page.contentY + page.height)
                page.contentY = Math.min(page.contentHeight - page.height, top + item.height - page.height + 8)
        }

        GridLayout {
            id: layout
            x: 16
            width: Math.min(page.width - 32, screen.wide ? 980 : 560)
            anchors.horizontalCenter: parent.horizontalCenter
            columns: screen.wide ? 2 : 1
            columnSpacing: 24
            rowSpacing: 16

            CostumeStage {
                id: stage
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: !screen.wide
                Layout.preferredWidth: screen.wide ? 320 : layout.width
                costume: editor.costume
                accessories: editor.accessories
                onTakeOff: (slot) => editor.takeOff(slot)
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 14

                Text {
                    text: I18n.t("costume.presets")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
                CostumePresetRow {
                    Layout.fillWidth: true
                    presets: editor.presets
                    reducedMotion: screen.reducedMotion
                    onChosen: (index) => editor.choosePreset(index)
                }

                // The slot tabs.
                Flow {
                    objectName: "slotTabs"
                    Layout.fillWidth: true
                    spacing: 6
                    // Delegates reach the editor and the page by their ids.
                    // qmllint disable unqualified
                    Repeater {
                        model: editor.slotTabs
                        delegate: CostumeCell {
                            id: tab
                            required property var modelData
                            required property int index
                            objectName: "slotTab_" + tab.modelData.key
                            width: Math.max(52, Math.min(72, Math.floor((layout.width - (screen.wide ? 344 : 0) - 42) / 8)))
                            height: 62
                            checked: tab.modelData.selected
                            accessibleName: I18n.t(tab.modelData.labelKey)
                            onActivated: editor.selectSlot(tab.index)
                            onActiveFocusChanged: if (tab.activeFocus) page.reveal(tab)
                            Column {
                                anchors.centerIn: parent
                                spacing: 2
                                PartThumb {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 32; height: 32
                                    size: 32
                                    part: tab.modelData.sample
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: I18n.t(tab.modelData.labelKey)
                                    font.pixelSize: 11
                                    color: tab.checked ? Theme.accent : Theme.textSecondary
                                }
                            }
                        }
                    }
                }

                // qmllint enable unqualified

                // The selected slot's parts, five to a row.
                Grid {
                    id: parts
                    objectName: "partGrid"
                    Layout.fillWidth: true
                    columns: 5
                    // The rule's grid is the column with its 16 px sides; wide windows keep the cells modest.
                    readonly property int cell: Math.min(editor.cellSize(width + 32), screen.wide ? 96 : 1000)
                    spacing: Math.max(0, Math.floor((width - 5 * cell) / 4))
                    // qmllint disable unqualified
                    Repeater {
                        model: editor.slotParts
                        // The square is the cell; the button sits inside it with a small gap around.
                        delegate: Item {
                            id: partSlot
                            required property var modelData
                            width: parts.cell
                            height: parts.cell
                            CostumeCell {
                                id: partCell
                                objectName: "part_" + (partSlot.modelData.part === "" ? "none" : partSlot.modelData.part)
                                anchors.fill: parent
                                anchors.margins: 3
                                checked: partSlot.modelData.worn
                                accessibleName: partSlot.modelData.part === "" ? I18n.t("costume.none") : partSlot.modelData.part
                                onActivated: editor.wear(partSlot.modelData.part)
                                onActiveFocusChanged: if (partCell.activeFocus) page.reveal(partSlot)
                                Text {
                                    visible: partSlot.modelData.part === ""
                                    anchors.centerIn: parent
                                    text: "⊘"
                                    font.pixelSize: parent.width * 0.4
                                    color: Theme.textSecondary
                                }
                                PartThumb {
                                    visible: partSlot.modelData.part !== ""
                                    anchors.centerIn: parent
                                    width: parent.width - 8
                                    height: width
                                    size: width
                                    part: partSlot.modelData.part
                                }
                                Rectangle {
                                    visible: partCell.checked
                                    anchors.right: parent.right
                                    anchors.top: parent.top
                                    anchors.margins: 4
                                    width: 16; height: 16; radius: 8
                                    color: Theme.accent
                                    Text { anchors.centerIn: parent; text: "✓"; font.pixelSize: 10; color: "white" }
                                }
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }

    Rectangle {
        id: saveBar
        visible: editor.phase === CostumeEditorModel.Ready
        anchors.bottom: parent.bottom
        width: parent.width
        height: visible ? 76 : 0
        color: Theme.bgApp
        Rectangle { width: parent.width; height: 1; color: Theme.borderSubtle }

        Rectangle {
            id: saveButton
            objectName: "saveButton"
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 360)
            height: 48
            radius: 24
            color: editor.saving ? Qt.darker(Theme.accent, 1.15) : Theme.accent
            activeFocusOnTab: true
            border.color: activeFocus ? Theme.textPrimary : "transparent"
            border.width: 2
            Accessible.role: Accessible.Button
            Accessible.name: I18n.t(editor.saveKey)
            Accessible.onPressAction: editor.save()
            Keys.onReturnPressed: editor.save()
            Keys.onSpacePressed: editor.save()
            Row {
                anchors.centerIn: parent
                spacing: 8
                Spinner { visible: editor.saving; size: 18; strokeColor: "white"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: I18n.t(editor.saveKey)
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: editor.save()
            }
        }
    }
}
