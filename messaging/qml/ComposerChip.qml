import QtQuick
import QtQuick.Controls
import Kiwa.Components

// A quick-bar chip; a disabled one tells why on hover.
Rectangle {
    id: chip
    property string text: ""
    property string hint: ""
    signal clicked()
    width: label.implicitWidth + 20; height: 26; radius: 13
    color: Theme.bgSurface
    border.color: Theme.borderSubtle
    opacity: enabled ? 1 : 0.5
    Text { id: label; anchors.centerIn: parent; text: chip.text; font.pixelSize: 12; color: Theme.textPrimary }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: if (chip.enabled) chip.clicked() }
    ToolTip.visible: area.containsMouse && chip.hint !== "" && !chip.enabled
    ToolTip.text: chip.hint
}
