import QtQuick
import Kiwa.Components

// A 44 px dialog button: filled with the accent, or on the app background with a subtle border.
// Reachable with Tab; Enter or Space presses it.
Rectangle {
    id: button
    property string label
    property bool filled: true
    signal activated()
    height: 44
    radius: 22
    activeFocusOnTab: true
    color: filled ? Theme.accent : Theme.bgApp
    border.width: activeFocus ? 2 : (filled ? 0 : 1)
    border.color: activeFocus ? Theme.textPrimary : Theme.borderSubtle
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: button.label
        textFormat: Text.PlainText
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: button.filled ? "#FFFFFF" : Theme.textPrimary
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activated()
    }
}
