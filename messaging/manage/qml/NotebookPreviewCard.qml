import QtQuick
import Kiwa.Components
import Kiwa.Tools

// A small card with the notebook's page count and its new-pages dot; tapping it opens the notebook.
Rectangle {
    id: card
    property string conversationId
    property int pages: -1
    property string agentName
    signal opened()
    objectName: "notebookPreviewCard"
    height: 112
    radius: 14
    color: mouse.containsMouse || activeFocus ? Qt.darker(Theme.bgSurface, 1.04) : Theme.bgSurface
    border.color: activeFocus ? Theme.accent : Theme.borderSubtle
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: I18n.t("notebook.entryTitle", { name: card.agentName })
    Accessible.onPressAction: card.opened()
    Keys.onReturnPressed: card.opened()
    Keys.onSpacePressed: card.opened()
    onConversationIdChanged: if (conversationId !== "") NotebookBadges.refresh(conversationId)
    Component.onCompleted: if (conversationId !== "") NotebookBadges.refresh(conversationId)

    Column {
        x: 14; y: 12
        width: parent.width - 28
        spacing: 8
        Text {
            width: parent.width
            text: "📒  " + I18n.t("notebook.entryTitle", { name: card.agentName })
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            objectName: "notebookPreviewCount"
            visible: card.pages >= 0
            text: I18n.t("notebook.countPill", { count: card.pages })
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
    Rectangle {
        objectName: "notebookPreviewDot"
        visible: NotebookBadges.revision >= 0 && NotebookBadges.showBadge(card.conversationId)
        anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 10
        width: 9; height: 9; radius: 4.5
        color: Theme.danger
    }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: card.opened() }
}
