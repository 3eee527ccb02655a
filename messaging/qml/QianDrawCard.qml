import QtQuick
import Kiwa.Components

// A fortune stick as a paper tag: its number, the level pill (with the question's theme), a double
// rule and the poem, one centred line per phrase.
Item {
    id: tag
    objectName: "qianCard"
    property var model: ({})
    property bool selected: false
    width: 250
    height: paper.height + 14

    readonly property color levelColor: model.levelTone === "high" ? "#c8412f" : model.levelTone === "low" ? "#6f6a7d" : "#b9862a"

    // The string hole of the tag.
    Rectangle { x: tag.width / 2 - 6; y: 0; width: 12; height: 12; radius: 6; color: "transparent"; border.width: 2; border.color: "#b9862a" }
    Rectangle {
        id: paper
        y: 14
        width: parent.width
        height: column.implicitHeight + 32
        radius: 6
        color: Theme.dark ? "#3a2f24" : "#fbf1dc"
        border.width: tag.selected ? 2 : 1
        border.color: tag.selected ? Theme.accent : "#d8b878"
        Column {
            id: column
            x: 18; y: 16
            width: parent.width - 36
            spacing: 10
            Text {
                objectName: "qianNumber"
                anchors.horizontalCenter: parent.horizontalCenter
                text: tag.model.numberText || ""
                font.pixelSize: 13; font.weight: Font.DemiBold; font.letterSpacing: 1
                color: Theme.dark ? "#f1d9a8" : "#7a4f1d"
            }
            Rectangle {
                objectName: "qianLevel"
                anchors.horizontalCenter: parent.horizontalCenter
                width: levelText.implicitWidth + 20; height: 24; radius: 12
                color: tag.levelColor
                Text { id: levelText; anchors.centerIn: parent; text: tag.model.levelText || ""; textFormat: Text.PlainText; font.pixelSize: 12; font.weight: Font.DemiBold; color: "#FFFFFF" }
            }
            Column {
                width: parent.width
                spacing: 2
                Rectangle { width: parent.width; height: 1; color: "#d8b878" }
                Rectangle { width: parent.width; height: 1; color: "#d8b878" }
            }
            Text {
                objectName: "qianPoem"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tag.model.poem || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.3
                font.pixelSize: 14
                color: Theme.dark ? "#f6ead2" : "#3b2a17"
            }
        }
    }
}
