import QtQuick
import Kiwa.Components
import Kiwa.Tools

// The chat header's ways into the agent's tools: the notebook (with its new-notes dot), reminders and,
// in an island's group chat, the relationship reading.
Row {
    id: tools
    property string conversationId
    spacing: 4
    readonly property bool group: conversationId !== "" && ToolsEntry.isGroup(conversationId)

    onConversationIdChanged: NotebookBadges.refresh(conversationId)
    Component.onCompleted: NotebookBadges.refresh(conversationId)

    component HeaderIcon: Rectangle {
        id: icon
        property string glyph
        property string label
        property bool dot: false
        signal pressed()
        width: 34; height: 34; radius: 17
        color: mouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
        border.width: activeFocus ? 1 : 0
        border.color: Theme.accent
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: icon.pressed()
        Keys.onReturnPressed: icon.pressed()
        Keys.onSpacePressed: icon.pressed()
        Text { anchors.centerIn: parent; text: icon.glyph; font.pixelSize: 17 }
        Rectangle {
            objectName: "badgeDot"
            visible: icon.dot
            anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 4
            width: 9; height: 9; radius: 4.5
            color: Theme.danger
        }
        MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: icon.pressed() }
    }

    HeaderIcon {
        objectName: "nbtiButton"
        visible: tools.group
        glyph: "💞"
        label: I18n.t("tools.relationshipTest")
        onPressed: ToolsEntry.openNbti(tools.conversationId)
    }
    HeaderIcon {
        objectName: "remindersButton"
        glyph: "⏰"
        label: I18n.t("reminder.title")
        onPressed: ToolsEntry.openReminders(tools.conversationId)
    }
    HeaderIcon {
        objectName: "notebookButton"
        glyph: "📒"
        label: I18n.t("notebook.entryTitle", { name: ToolsEntry.agentName(tools.conversationId) })
        dot: NotebookBadges.revision >= 0 && NotebookBadges.showBadge(tools.conversationId)
        onPressed: ToolsEntry.openNotebook(tools.conversationId)
    }
}
