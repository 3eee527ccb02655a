import QtQuick
import Kiwa.Components
import Kiwa.Tools
import Kiwa.Manage

// "/dm/{conversationId}": the private chat's settings. The user and the octopus, the octopus's name,
// reminders, search, clearing the history and the notebook card.
Rectangle {
    id: screen
    objectName: "dmManageScreen"
    property var routeParams: ({})
    readonly property string conversationId: routeParams && routeParams.conversationId ? routeParams.conversationId : ""
    readonly property ConversationManage model: ManageContext.createScreen(conversationId, false, screen)
    signal back()
    color: Theme.bgApp

    Connections {
        target: ManageContext
        function onNotice(text) { Toasts.show(text) }
    }

    ToolsHeader {
        id: header
        width: parent.width
        title: I18n.t("chat.dmManageTitle")
        onBack: screen.back()
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: body.height + 40
        clip: true
        Column {
            id: body
            x: 16; y: 16
            width: flick.width - 32
            spacing: 14

            MemberCells {
                objectName: "memberCells"
                width: parent.width
                members: screen.model.members
                onAgentPressed: screen.model.openCostume()
            }
            ManageCard {
                ManageRow {
                    objectName: "rowAiName"
                    label: I18n.t("group.rowAiName")
                    value: screen.model.aiName !== "" ? screen.model.aiName : I18n.t("group.mascotName")
                    onClicked: screen.model.editAiName()
                }
                ManageRow {
                    objectName: "rowReminders"
                    label: I18n.t("reminder.entryRow")
                    onClicked: screen.model.openReminders()
                }
                ManageRow {
                    objectName: "rowSearchHistory"
                    label: I18n.t("group.rowSearchHistory")
                    onClicked: screen.model.openSearch()
                }
                ManageRow {
                    objectName: "rowClearHistory"
                    label: I18n.t("group.rowClearHistory")
                    enabled: !screen.model.clearing
                    onClicked: clearConfirm.open()
                }
            }
            NotebookPreviewCard {
                width: parent.width
                conversationId: screen.conversationId
                pages: screen.model.notebookPages
                agentName: screen.model.aiName !== "" ? screen.model.aiName : I18n.t("group.mascotName")
                onOpened: screen.model.openNotebook()
            }
        }
    }

    ToolsConfirm {
        id: clearConfirm
        objectName: "clearConfirm"
        title: I18n.t("group.clearHistoryConfirmTitle")
        yesText: I18n.t("group.clearHistoryConfirmYes")
        destructive: true
        onAccepted: screen.model.clearHistory()
    }
    FieldEditSheet {
        editor: screen.model.editor
    }
}
