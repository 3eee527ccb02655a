import QtQuick
import Kiwa.Components

// The presets as small octopuses with their names, the one being worn marked. Soon after it appears
// the row nudges sideways and back to show that it scrolls, and its right edge fades while more lies
// beyond.
Item {
    id: row
    property var presets: []
    property bool reducedMotion: false
    signal chosen(int index)
    implicitHeight: 104

    ListView {
        id: list
        objectName: "presetList"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: row.presets
        // qmllint disable unqualified
        delegate: CostumeCell {
            id: preset
            required property var modelData
            required property int index
            objectName: "preset_" + preset.modelData.id
            width: 76
            height: 100
            checked: preset.modelData.selected
            accessibleName: I18n.t(preset.modelData.nameKey)
            onActivated: row.chosen(preset.index)
            onActiveFocusChanged: if (preset.activeFocus) list.positionViewAtIndex(preset.index, ListView.Contain)
            ComposedOctopus {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 6
                width: 56
                height: width * 7 / 6
                value: preset.modelData.costume
            }
            Text {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                width: parent.width - 6
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: I18n.t(preset.modelData.nameKey)
                font.pixelSize: 11
                color: preset.checked ? Theme.accent : Theme.textSecondary
            }
        }
        // qmllint enable unqualified
    }

    // More to the right.
    Rectangle {
        objectName: "presetFade"
        visible: list.contentX + list.width < list.contentWidth - 1
        anchors.right: parent.right
        width: 36
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Qt.rgba(Theme.bgApp.r, Theme.bgApp.g, Theme.bgApp.b, 0) }
            GradientStop { position: 1.0; color: Theme.bgApp }
        }
    }

    SequentialAnimation {
        id: nudge
        PauseAnimation { duration: 600 }
        NumberAnimation { target: list; property: "contentX"; to: 24; duration: 250; easing.type: Easing.OutQuad }
        PauseAnimation { duration: 250 }
        NumberAnimation { target: list; property: "contentX"; to: 0; duration: 250; easing.type: Easing.InOutQuad }
    }
    Component.onCompleted: if (!row.reducedMotion) nudge.start()
}
