import QtQuick
import Kiwa.Components

// The balance capsule: the shell and the spendable balance ("—" while unknown); a press opens the
// wallet.
Rectangle {
    id: pill
    property string balance: "—"
    signal activated()
    width: row.implicitWidth + 24
    height: 34
    radius: height / 2
    color: mouse.containsMouse || activeFocus ? Qt.rgba(0.96, 0.76, 0.3, 0.24) : Qt.rgba(0.96, 0.76, 0.3, 0.14)
    border.color: activeFocus ? Theme.accent : Qt.rgba(0.85, 0.6, 0.12, 0.45)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: I18n.t("wallet.currentBalance") + " " + balance
    Accessible.onPressAction: pill.activated()
    Keys.onReturnPressed: pill.activated()
    Keys.onSpacePressed: pill.activated()
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7
        ShellIcon { size: 16; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: "balanceText"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.balance
            font.family: "DM Mono"
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.textPrimary
        }
    }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: pill.activated() }
}
