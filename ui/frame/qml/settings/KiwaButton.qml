import QtQuick
import Kiwa.Components

// A pill button: "primary" filled with the accent, "danger" filled with the danger colour,
// "outline" outlined on the surface.
Rectangle {
    id: button
    property string label
    property string kind: "primary"
    property bool busy: false
    signal activated()
    width: 320; height: 48; radius: height / 2
    readonly property color fill: kind === "danger" ? Theme.danger : kind === "outline" ? Theme.bgSurface : Theme.accent
    color: enabled ? (mouse.containsMouse && kind !== "outline" ? Qt.lighter(fill, 1.08) : fill)
                   : Qt.rgba(fill.r, fill.g, fill.b, 0.35)
    border.color: kind === "outline" ? Theme.borderSubtle : "transparent"
    Text {
        anchors.centerIn: parent
        text: button.busy ? "…" : button.label
        color: button.kind === "outline" ? Theme.textPrimary : "#FFFFFF"
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled && !button.busy
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
