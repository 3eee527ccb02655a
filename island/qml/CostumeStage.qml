import QtQuick
import Kiwa.Components

// The octopus in its outfit, and a row of what it wears beside its body: tapping one takes it off.
Rectangle {
    id: stage
    objectName: "costumeStage"
    property string costume
    property var accessories: []
    signal takeOff(string slot)

    implicitHeight: column.implicitHeight + 32
    radius: 24
    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, Theme.dark ? 0.16 : 0.08)
    border.color: Theme.borderSubtle

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        spacing: 12
        ComposedOctopus {
            objectName: "stageOctopus"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(220, stage.width - 64)
            height: width * 7 / 6
            value: stage.costume
        }
        Row {
            objectName: "wornRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: I18n.t("costume.current") + (stage.accessories.length === 0 ? " —" : "")
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            // qmllint disable unqualified
            Repeater {
                model: stage.accessories
                delegate: CostumeCell {
                    id: worn
                    required property var modelData
                    objectName: "worn_" + worn.modelData.part
                    width: 34; height: 34
                    radius: 8
                    accessibleName: I18n.t("costume.takeOff", { part: I18n.t("costume.slot." + worn.modelData.slot) })
                    onActivated: stage.takeOff(worn.modelData.slot)
                    PartThumb {
                        anchors.centerIn: parent
                        width: 26; height: 26
                        size: 26
                        part: worn.modelData.part
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
