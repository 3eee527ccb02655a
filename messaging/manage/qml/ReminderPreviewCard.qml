import QtQuick
import Kiwa.Components
import Kiwa.Tools

// A small card with the chat's next reminders and their times; tapping it opens the reminders.
Rectangle {
    id: card
    property string conversationId
    readonly property var ongoing: Reminders.conversationId === card.conversationId ? Reminders.ongoingRows : []
    readonly property var upcoming: ongoing.slice(0, 2)
    signal opened()
    objectName: "reminderPreviewCard"
    height: 112
    radius: 14
    color: mouse.containsMouse || activeFocus ? Qt.darker(Theme.bgSurface, 1.04) : Theme.bgSurface
    border.color: activeFocus ? Theme.accent : Theme.borderSubtle
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: I18n.t("reminder.entryRow")
    Accessible.onPressAction: card.opened()
    Keys.onReturnPressed: card.opened()
    Keys.onSpacePressed: card.opened()
    onConversationIdChanged: if (conversationId !== "") Reminders.open(conversationId)
    Component.onCompleted: if (conversationId !== "") Reminders.open(conversationId)

    Column {
        x: 14; y: 12
        width: parent.width - 28
        spacing: 6
        Text { text: "⏰  " + I18n.t("reminder.entryRow"); font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.textPrimary }
        Repeater {
            model: card.upcoming
            delegate: Column {
                id: upcomingRow
                required property var modelData
                width: parent.width
                Text { width: parent.width; text: upcomingRow.modelData.title; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 12; color: Theme.textPrimary }
                Text { width: parent.width; text: upcomingRow.modelData.schedule; textFormat: Text.PlainText; elide: Text.ElideRight; font.pixelSize: 11; color: Theme.textSecondary }
            }
        }
        Text {
            objectName: "reminderPreviewEmpty"
            visible: card.upcoming.length === 0
            width: parent.width
            text: I18n.t("reminder.empty")
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: card.opened() }
}
