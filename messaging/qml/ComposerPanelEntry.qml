import QtQuick
import QtQuick.Controls
import Kiwa.Components

// An entry of the composer's panel: a tile with its label; a disabled one tells why on hover.
Item {
    id: entry
    property string glyph: ""
    property string text: ""
    property string hint: ""
    signal clicked()
    width: 72; height: 80
    opacity: enabled ? 1 : 0.45
    Rectangle {
        id: tile
        anchors.horizontalCenter: parent.horizontalCenter
        width: 52; height: 52; radius: 14
        color: Theme.bgApp
        border.color: Theme.borderSubtle
        Text { anchors.centerIn: parent; text: entry.glyph; font.pixelSize: 22; color: Theme.textPrimary }
    }
    Text { anchors.top: tile.bottom; anchors.topMargin: 6; anchors.horizontalCenter: parent.horizontalCenter; text: entry.text; font.pixelSize: 12; color: Theme.textSecondary }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: if (entry.enabled) entry.clicked() }
    ToolTip.visible: area.containsMouse && entry.hint !== "" && !entry.enabled
    ToolTip.text: entry.hint
}
