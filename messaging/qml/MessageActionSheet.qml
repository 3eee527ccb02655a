import QtQuick

// The message menu: its entries (from the controller, one or two rows) in a dark card with a pointer
// at the bubble, where the controller placed it. Escape, a click outside or an entry closes it.
Item {
    id: sheet
    objectName: "messageActionSheet"
    property string rowKey: ""
    property string messageId: ""
    property var menu: ({ rows: [], width: 0, height: 0 })
    property var placement: ({ x: 0, y: 0, above: true, pointerX: 0 })
    // Whether the target was already recalled when the menu opened (a recall notice's menu).
    property bool recalledAtOpen: false
    readonly property bool open: visible
    signal chosen(string entry, string messageId)

    anchors.fill: parent
    visible: false
    z: 20

    // Opens for the row `key` with the controller's `entries` ({rows, width, height}) at `at`
    // ({x, y, above, pointerX} in this item's coordinates); nothing when there are no entries.
    function show(key, id, entries, at, recalled) {
        if (!entries.rows || entries.rows.length === 0) return false
        recalledAtOpen = recalled === true
        rowKey = key
        messageId = id
        menu = entries
        placement = at
        visible = true
        forceActiveFocus()
        return true
    }
    function close() {
        visible = false
        rowKey = ""
        menu = { rows: [], width: 0, height: 0 }
    }

    Keys.onEscapePressed: close()
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: sheet.close()
    }

    Rectangle {
        id: card
        x: sheet.placement.x
        y: sheet.placement.y
        width: sheet.menu.width
        height: sheet.menu.height
        radius: 10
        color: "#2B2838"
        MouseArea { anchors.fill: parent }

        // The pointer at the bubble's centre.
        Rectangle {
            width: 10; height: 10
            rotation: 45
            color: card.color
            x: sheet.placement.pointerX - 5
            y: sheet.placement.above ? card.height - 5 : -5
        }
        Column {
            // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            Repeater {
                model: sheet.menu.rows
                delegate: Row {
                    required property var modelData
                    Repeater {
                        model: modelData
                        delegate: Item {
                            required property var modelData
                            objectName: {
                                const names = {
                                    "chat.actionCopy": "menuCopy", "chat.voiceToText": "menuVoiceToText",
                                    "chat.voiceToTextHide": "menuVoiceToTextHide", "chat.actionQuote": "menuQuote",
                                    "chat.actionRecall": "menuRecall", "chat.actionAddCustomMeme": "menuAddSticker",
                                    "chat.actionDelete": "menuDelete", "chat.actionMultiSelect": "menuSelect"
                                }
                                return names[modelData.key] || modelData.key
                            }
                            width: modelData.width
                            height: 46
                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: 3
                                radius: 8
                                color: entryMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
                            }
                            Text {
                                anchors.centerIn: parent
                                text: modelData.label
                                font.pixelSize: 12
                                color: "#FFFFFF"
                            }
                            MouseArea {
                                id: entryMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    // Closing rebuilds the entries (this one included), so it comes last.
                                    const target = sheet
                                    target.chosen(modelData.key, target.messageId)
                                    target.close()
                                }
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
