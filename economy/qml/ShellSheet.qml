import QtQuick
import Kiwa.Components

// A sheet over the screen: a dimmed backdrop and a card at the bottom. Pressing the backdrop, the
// close button or Escape asks to close (`closeRequested`); `closed` follows once the sheet went away.
Item {
    id: sheet
    property bool open: false
    property string title
    default property alias content: body.data
    signal closeRequested()
    signal closed()
    // Until it first opens the sheet neither shows nor slides (its first layout is no animation).
    property bool everOpened: false
    anchors.fill: parent
    visible: open || (everOpened && card.y < height)
    z: 100

    onOpenChanged: if (open) { everOpened = true; card.forceActiveFocus() }

    Rectangle {
        anchors.fill: parent
        color: "#000000"
        opacity: sheet.open ? 0.45 : 0
        Behavior on opacity { NumberAnimation { duration: 160 } }
        MouseArea { anchors.fill: parent; enabled: sheet.open; onClicked: sheet.closeRequested() }
    }
    Rectangle {
        id: card
        objectName: "sheetCard"
        width: parent.width
        height: column.implicitHeight + 40
        y: sheet.open ? parent.height - height : parent.height
        radius: 20
        color: Theme.bgSurface
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title
        Keys.onEscapePressed: sheet.closeRequested()
        Behavior on y {
            enabled: sheet.everOpened
            NumberAnimation {
                duration: 180
                easing.type: Easing.OutCubic
                onRunningChanged: if (!running && !sheet.open) sheet.closed()
            }
        }
        MouseArea { anchors.fill: parent } // presses on the card stay on it
        Column {
            id: column
            x: 20; y: 20
            width: parent.width - 40
            spacing: 14
            Item {
                width: parent.width
                height: Math.max(titleText.implicitHeight, 32)
                Text {
                    id: titleText
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44
                    text: sheet.title
                    wrapMode: Text.Wrap
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
                Rectangle {
                    objectName: "sheetClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32; height: 32; radius: 16
                    color: closeMouse.containsMouse || activeFocus ? Theme.bgApp : "transparent"
                    border.width: activeFocus ? 1 : 0
                    border.color: Theme.accent
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: I18n.t("common.close")
                    Accessible.onPressAction: sheet.closeRequested()
                    Keys.onReturnPressed: sheet.closeRequested()
                    Keys.onSpacePressed: sheet.closeRequested()
                    Text { anchors.centerIn: parent; text: "×"; font.pixelSize: 22; color: Theme.textSecondary }
                    MouseArea { id: closeMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: sheet.closeRequested() }
                }
            }
            Column {
                id: body
                width: parent.width
                spacing: 12
            }
        }
    }
}
