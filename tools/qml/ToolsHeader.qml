import QtQuick
import Kiwa.Components

// A tool screen's header: back (or close) and the title, with room on the right for a pill.
Item {
    id: header
    property string title
    property string pill
    property string backLabel: I18n.t("chat.headerBack")
    signal back()
    height: 56

    Rectangle {
        objectName: "backButton"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 36; height: 36; radius: 18
        color: backMouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
        border.width: activeFocus ? 1 : 0
        border.color: Theme.accent
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: header.backLabel
        Accessible.onPressAction: header.back()
        Keys.onReturnPressed: header.back()
        Keys.onSpacePressed: header.back()
        Keys.onEscapePressed: header.back()
        Text { anchors.centerIn: parent; anchors.verticalCenterOffset: -2; text: "‹"; font.pixelSize: 26; color: Theme.textPrimary }
        MouseArea { id: backMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: header.back() }
    }
    Text {
        objectName: "screenTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 180)
        elide: Text.ElideRight
        text: header.title
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Theme.textPrimary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        objectName: "countPill"
        visible: header.pill !== ""
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: pillText.implicitWidth + 16; height: 24; radius: 12
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
        Text { id: pillText; anchors.centerIn: parent; text: header.pill; font.pixelSize: 12; color: Theme.accent }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.borderSubtle }
}
