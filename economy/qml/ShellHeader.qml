import QtQuick
import Kiwa.Components

// A screen's header: back (when `backVisible`), the title, and an item on the right (`trailing`).
Item {
    id: header
    property string title
    property bool backVisible: true
    default property alias trailing: right.data
    signal back()
    height: 56

    Rectangle {
        objectName: "backButton"
        visible: header.backVisible
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 36; height: 36; radius: 18
        color: backMouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
        border.width: activeFocus ? 1 : 0
        border.color: Theme.accent
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("onboarding.back")
        Accessible.onPressAction: header.back()
        Keys.onReturnPressed: header.back()
        Keys.onSpacePressed: header.back()
        Text { anchors.centerIn: parent; anchors.verticalCenterOffset: -2; text: "‹"; font.pixelSize: 26; color: Theme.textPrimary }
        MouseArea { id: backMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: header.back() }
    }
    Text {
        objectName: "headerTitle"
        x: header.backVisible ? 56 : 20
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        font.family: "Silkscreen"
        font.pixelSize: 18
        color: Theme.textPrimary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item {
        id: right
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
