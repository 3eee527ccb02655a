import QtQuick
import Kiwa.Components
import Kiwa.Tools
import Kiwa.Manage

// "/group/{conversationId}": the island's settings. Members, the reminder and notebook cards, the
// names, the private chat with the octopus, gifts (when that screen exists), reporting or blocking the
// partner (when the island guard is on), search, clearing the history, and leaving or deleting the friend.
Rectangle {
    id: screen
    objectName: "groupManageScreen"
    property var routeParams: ({})
    readonly property string conversationId: routeParams && routeParams.conversationId ? routeParams.conversationId : ""
    readonly property ConversationManage model: ManageContext.createScreen(conversationId, true, screen)
    signal back()
    color: Theme.bgApp

    Connections {
        target: screen.model
        function onPrivateChatCreated() { dmSheet.close() }
    }

    Connections {
        target: ManageContext
        function onNotice(text) { Toasts.show(text) }
    }

    ToolsHeader {
        id: header
        width: parent.width
        title: I18n.t("group.manageTitle")
        pill: screen.model.partnerLeft ? I18n.t("group.partnerLeftBadge") : ""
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
            Row {
                width: parent.width
                spacing: 12
                ReminderPreviewCard {
                    width: (parent.width - 12) / 2
                    conversationId: screen.conversationId
                    onOpened: screen.model.openReminders()
                }
                NotebookPreviewCard {
                    width: (parent.width - 12) / 2
                    conversationId: screen.conversationId
                    pages: screen.model.notebookPages
                    agentName: screen.model.aiName !== "" ? screen.model.aiName : I18n.t("group.mascotName")
                    onOpened: screen.model.openNotebook()
                }
            }
            ManageCard {
                ManageRow {
                    objectName: "rowGroupName"
                    label: I18n.t("group.rowGroupName")
                    value: screen.model.groupName !== "" ? screen.model.groupName : I18n.t("chat.groupTitle")
                    onClicked: screen.model.editGroupName()
                }
                ManageRow {
                    objectName: "rowMyNickname"
                    label: I18n.t("group.rowMyNickname")
                    value: screen.model.myNickname !== "" ? screen.model.myNickname : I18n.t("me.noNickname")
                    onClicked: screen.model.editMyNickname()
                }
                ManageRow {
                    objectName: "rowAiName"
                    label: I18n.t("group.rowAiName")
                    value: screen.model.aiName !== "" ? screen.model.aiName : I18n.t("group.mascotName")
                    onClicked: screen.model.editAiName()
                }
            }
            ManageCard {
                ManageRow {
                    objectName: "rowPrivateChat"
                    label: I18n.t("group.rowPrivateChat")
                    note: I18n.t("group.privateChatNote")
                    enabled: !screen.model.creatingPrivateChat
                    onClicked: if (!screen.model.openPrivateChat()) dmSheet.open()
                }
                ManageRow {
                    objectName: "rowGifts"
                    visible: screen.model.giftsVisible
                    height: visible ? 52 : 0
                    label: I18n.t("gift.receivedTitle", { name: screen.model.aiName !== "" ? screen.model.aiName : I18n.t("group.mascotName") })
                    onClicked: screen.model.openGifts()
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
            ManageCard {
                visible: screen.model.guardRowsVisible
                ManageRow {
                    objectName: "rowGuardReport"
                    label: I18n.t("group.guardReportRow")
                    enabled: !screen.model.reporting
                    onClicked: reportConfirm.open()
                }
                ManageRow {
                    objectName: "rowGuardBlock"
                    label: I18n.t("group.guardBlockRow")
                    destructive: true
                    enabled: !screen.model.leaving
                    onClicked: blockConfirm.open()
                }
            }
            ManageCard {
                ManageRow {
                    objectName: screen.model.deleteFriendMode ? "rowDeleteFriend" : "rowLeave"
                    label: screen.model.deleteFriendMode ? I18n.t("group.deleteFriend") : I18n.t("group.leave")
                    note: screen.model.deleteFriendMode ? I18n.t("group.deleteFriendNote") : screen.model.leaveNote
                    destructive: true
                    chevron: false
                    onClicked: {
                        if (screen.model.leaving)
                            return
                        if (screen.model.deleteFriendMode)
                            deleteDialog.open()
                        else
                            leaveConfirm.open()
                    }
                }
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
    ToolsConfirm {
        id: reportConfirm
        objectName: "reportConfirm"
        title: I18n.t("group.guardReportTitle")
        body: I18n.t("group.guardReportBody")
        yesText: I18n.t("group.guardReportYes")
        onAccepted: screen.model.report()
    }
    ToolsConfirm {
        id: blockConfirm
        objectName: "blockConfirm"
        title: I18n.t("group.guardBlockTitle")
        body: I18n.t("group.guardBlockBody")
        yesText: I18n.t("group.guardBlockYes")
        destructive: true
        onAccepted: screen.model.block()
    }
    ToolsConfirm {
        id: leaveConfirm
        objectName: "leaveConfirm"
        title: I18n.t("group.leaveConfirmTitle")
        body: screen.model.leaveNote
        yesText: I18n.t("group.leaveConfirmYes")
        destructive: true
        onAccepted: screen.model.leave()
    }
    DeleteFriendDialog {
        id: deleteDialog
        busy: screen.model.leaving
        onConfirmed: (keep) => screen.model.deleteFriend(keep)
    }
    DmCreateConfirmSheet {
        id: dmSheet
        busy: screen.model.creatingPrivateChat
        avatar: screen.model.aiAvatar
        onConfirmed: screen.model.createPrivateChat()
    }
    FieldEditSheet {
        editor: screen.model.editor
    }
}
