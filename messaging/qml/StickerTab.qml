import QtQuick
import Kiwa.Components

// One tab of the sticker page: the group's icon (or a glyph), highlighted while selected.
Rectangle {
    id: tab
    property bool selected: false
    property string icon: ""
    property string glyph: ""
    property string label: ""
    signal activated()
    width: 40; height: 36; radius: 10
    color: selected ? Theme.borderSubtle : (area.containsMouse ? Theme.bgApp : "transparent")
    border.color: activeFocus ? Theme.accent : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: selected
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            tab.activated(); event.accepted = true
        }
    }
    Image {
        anchors.centerIn: parent
        width: 26; height: 26
        visible: tab.icon !== "" && status === Image.Ready
        source: tab.icon
        smooth: false
        fillMode: Image.PreserveAspectFit
    }
    Text {
        anchors.centerIn: parent
        visible: tab.icon === ""
        text: tab.glyph
        font.pixelSize: 18
        color: Theme.textPrimary
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: tab.activated() }
}
