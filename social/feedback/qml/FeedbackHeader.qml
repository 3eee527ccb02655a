import QtQuick
import Kiwa.Components

// The screens' header: back, the title "Contact us" and, on an open thread, the End button.
Item {
    id: header
    property bool endVisible: false
    signal back()
    signal end()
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
        Accessible.name: I18n.t("onboarding.back")
        Accessible.onPressAction: header.back()
        Keys.onReturnPressed: header.back()
        Keys.onSpacePressed: header.back()
        Text { anchors.centerIn: parent; anchors.verticalCenterOffset: -2; text: "‹"; font.pixelSize: 26; color: Theme.textPrimary }
        MouseArea { id: backMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: header.back() }
    }
    Text {
        anchors.centerIn: parent
        text: I18n.t("feedback.title")
        font.family: "Silkscreen"
        font.pixelSize: 16
        color: Theme.textPrimary
    }
    FeedbackButton {
        objectName: "endButton"
        visible: header.endVisible
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 32
        quiet: true
        text: I18n.t("feedback.alertCloseConfirm")
        onClicked: header.end()
    }
}
