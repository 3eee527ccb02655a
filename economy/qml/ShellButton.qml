import QtQuick
import Kiwa.Components

// A pressable pill: accent-filled, honey when `honey`, or outlined when `quiet`; Enter and Space press
// it as a click does. `busy` shows a spinner in place of the text.
Rectangle {
    id: button
    property string text
    property bool quiet: false
    property bool honey: false
    property bool busy: false
    property int fontSize: 14
    signal clicked()
    width: label.implicitWidth + 32
    height: 38
    radius: height / 2
    readonly property color fill: honey ? "#E8A317" : Theme.accent
    color: !enabled ? Theme.borderSubtle
           : quiet ? (mouse.containsMouse || activeFocus ? Theme.bgApp : Theme.bgSurface)
           : mouse.containsMouse || activeFocus ? Qt.darker(fill, 1.1) : fill
    border.width: quiet || activeFocus ? 1 : 0
    border.color: activeFocus ? Theme.textPrimary : Theme.borderSubtle
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()
    Keys.onSpacePressed: if (enabled) clicked()
    Text {
        id: label
        anchors.centerIn: parent
        visible: !button.busy
        text: button.text
        font.pixelSize: button.fontSize
        font.weight: Font.DemiBold
        color: !button.enabled ? Theme.textSecondary : button.quiet ? Theme.textPrimary : "white"
    }
    Spinner { anchors.centerIn: parent; visible: button.busy; running: button.busy; size: 20; strokeColor: "white" }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
