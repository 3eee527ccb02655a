import QtQuick
import Kiwa.Components

// A tarot reading, dark plum with gold: one card beside the heading with its name, orientation and
// keywords; or a spread, each card under its position label with its name and orientation below.
Rectangle {
    id: reading
    objectName: "tarotCard"
    property var model: ({})
    property bool selected: false
    readonly property var cards: model.cards || []
    readonly property bool single: cards.length === 1
    readonly property color gold: "#e8c26a"
    readonly property color rose: "#f08cb8"

    width: 250
    height: (single ? singleLayout.implicitHeight : spread.implicitHeight) + 28
    radius: 14
    color: "#2b1a3a"
    border.width: selected ? 2 : 1
    border.color: selected ? Theme.accent : "#7a5a2a"

    Row {
        id: singleLayout
        visible: reading.single
        x: 14; y: 14
        spacing: 12
        TarotFace {
            objectName: "tarotFace_0"
            width: 72
            path: reading.single ? reading.cards[0].face : ""
            name: reading.single ? reading.cards[0].name : ""
            reversed: reading.single && reading.cards[0].reversed
        }
        Column {
            width: reading.width - 28 - 72 - 12
            spacing: 6
            Text { objectName: "tarotHeading"; width: parent.width; text: reading.model.heading || ""; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 12; font.letterSpacing: 0.8; color: reading.gold }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.StyledText
                font.pixelSize: 15; font.weight: Font.DemiBold
                color: "#FFFFFF"
                text: reading.single ? reading.cards[0].name + " · <font color='" + (reading.cards[0].reversed ? reading.rose : reading.gold) + "'>" + reading.cards[0].orientation + "</font>" : ""
            }
            Text { width: parent.width; text: reading.single ? reading.cards[0].keywords : ""; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 12; color: "#d8cbe6" }
        }
    }

    Column {
        id: spread
        visible: !reading.single
        x: 14; y: 14
        width: reading.width - 28
        spacing: 10
        Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: reading.model.heading || ""; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 13; font.letterSpacing: 0.8; color: reading.gold }
        Flow {
            width: parent.width
            spacing: 8
            // Delegates reach this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            Repeater {
                model: reading.single ? [] : reading.cards
                delegate: Column {
                    id: slot
                    required property var modelData
                    required property int index
                    width: 66
                    spacing: 4
                    Text { objectName: "tarotLabel_" + slot.index; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: slot.modelData.label; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 11; color: reading.gold }
                    TarotFace {
                        objectName: "tarotFace_" + slot.index
                        width: 66
                        path: slot.modelData.face
                        name: slot.modelData.name
                        reversed: slot.modelData.reversed
                    }
                    Text { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: slot.modelData.name; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 11; color: "#FFFFFF" }
                    Text { objectName: "tarotOrientation_" + slot.index; width: parent.width; horizontalAlignment: Text.AlignHCenter; text: slot.modelData.orientation; textFormat: Text.PlainText; font.pixelSize: 10; color: slot.modelData.reversed ? reading.rose : reading.gold }
                }
            }
            // qmllint enable unqualified
        }
    }
}
