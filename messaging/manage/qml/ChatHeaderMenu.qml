import QtQuick
import Kiwa.Components
import Kiwa.Manage

// The chat header's menu button: the group's or the private chat's settings.
Rectangle {
    id: button
    property string conversationId
    property bool group: false
    readonly property bool titleOpens: ManageContext.overseas
    objectName: "chatMenuButton"
    width: 34; height: 34; radius: 17
    color: mouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
    border.width: activeFocus ? 1 : 0
    border.color: Theme.accent
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: group ? I18n.t("group.manageTitle") : I18n.t("chat.dmManageTitle")
    Accessible.onPressAction: button.open()
    Keys.onReturnPressed: button.open()
    Keys.onSpacePressed: button.open()
    function open() { ManageContext.openSettings(button.conversationId, button.group) }
    Text { anchors.centerIn: parent; text: "⋯"; font.pixelSize: 18; color: Theme.textPrimary }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: button.open() }
}
