import QtQuick
import Kiwa.Components

// A round glyph button of the composer.
Rectangle {
    id: button
    property string glyph: ""
    property int size: 36
    signal clicked()
    width: size; height: size; radius: size / 2
    color: area.containsMouse ? Theme.borderSubtle : "transparent"
    opacity: enabled ? 1 : 0.4
    Text { anchors.centerIn: parent; text: button.glyph; color: Theme.textPrimary; font.pixelSize: button.size * 0.45 }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: button.clicked() }
}
