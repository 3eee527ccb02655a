import QtQuick
import Kiwa.Components

// The header of a social screen: the back button and the title.
Item {
    id: header
    property string title
    signal back()
    width: parent ? parent.width : 0
    height: 56

    Rectangle {
        objectName: "backButton"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 36; height: 36; radius: 18
        color: backMouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("onboarding.back")
        Accessible.onPressAction: header.back()
        Keys.onReturnPressed: header.back()
        Keys.onSpacePressed: header.back()
        Text { anchors.centerIn: parent; anchors.verticalCenterOffset: -2; text: "‹"; font.pixelSize: 26; color: Theme.textPrimary }
        MouseArea { id: backMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: header.back() }
    }
    Text {
        anchors.centerIn: parent
        text: header.title
        font.family: "Silkscreen"
        font.pixelSize: 16
        color: Theme.textPrimary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
