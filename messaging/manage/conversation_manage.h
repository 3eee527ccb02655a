#pragma once

// One settings screen of a chat: the island's group settings ("/group/[id]") or the private agent
// chat's ("/dm/[id]"). It reads the island from the conversation list (refreshed silently on open),
// edits names through its NameEditor, clears the history, opens the private chat (making it first),
// reports or blocks the partner, and leaves the island or deletes the friend.
//
//   ConversationManage* screen = context.createScreen(conversationId, /*group*/ true, item);
//   screen->leave();        // then "/" once the service agreed

#include "messaging/conversations/conversation_group.h"
#include "messaging/manage/manage_context.h"
#include "messaging/manage/name_editor.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <optional>

namespace kiwa::messaging::manage {

class ConversationManage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(kiwa::messaging::manage::NameEditor* editor READ editor CONSTANT)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(QString spaceNo READ spaceNo NOTIFY changed)
    Q_PROPERTY(QString groupConversationId READ groupConversationId NOTIFY changed)
    Q_PROPERTY(QString groupName READ groupName NOTIFY changed)
    Q_PROPERTY(QString myNickname READ myNickname NOTIFY changed)
    Q_PROPERTY(QString aiName READ aiName NOTIFY changed)
    Q_PROPERTY(QString aiAvatar READ aiAvatar NOTIFY changed)
    // {name, avatar, agent} per cell: every USER member (the private chat: the user only), then the agent.
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(bool solo READ solo NOTIFY changed)
    Q_PROPERTY(bool partnerLeft READ partnerLeft NOTIFY changed)
    Q_PROPERTY(bool guardRowsVisible READ guardRowsVisible NOTIFY changed)
    Q_PROPERTY(bool deleteFriendMode READ deleteFriendMode NOTIFY changed)
    Q_PROPERTY(QString leaveNote READ leaveNote NOTIFY changed)
    Q_PROPERTY(bool giftsVisible READ giftsVisible NOTIFY changed)
    // The notebook's page count for its preview card; -1 until known.
    Q_PROPERTY(int notebookPages READ notebookPages NOTIFY changed)
    Q_PROPERTY(bool clearing READ clearing NOTIFY busyChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY busyChanged)
    Q_PROPERTY(bool reporting READ reporting NOTIFY busyChanged)
    Q_PROPERTY(bool creatingPrivateChat READ creatingPrivateChat NOTIFY busyChanged)
public:
    ConversationManage(ManageContext& context, QString conversationId, bool isGroup,
                       QObject* parent = nullptr);

    QString conversationId() const { return m_conversationId; }
    bool isGroup() const { return m_isGroup; }
    NameEditor* editor() { return &m_editor; }
    bool known() const { return m_entry.has_value(); }
    QString spaceNo() const { return m_entry ? m_entry->spaceNo : QString(); }
    QString groupConversationId() const { return m_entry ? m_entry->conversationId : QString(); }
    QString groupName() const;
    QString myNickname() const;
    QString aiName() const;
    QString aiAvatar() const;
    QVariantList members() const;
    bool solo() const;
    bool partnerLeft() const;
    bool guardRowsVisible() const;
    bool deleteFriendMode() const;
    QString leaveNote() const;
    bool giftsVisible() const;
    int notebookPages() const { return m_notebookPages; }
    bool clearing() const { return m_clearing; }
    bool leaving() const { return m_leaving; }
    bool reporting() const { return m_reporting; }
    bool creatingPrivateChat() const { return m_creatingDm; }

    Q_INVOKABLE void editGroupName();
    Q_INVOKABLE void editMyNickname();
    Q_INVOKABLE void editAiName();
    // Opens the island's private chat when it exists; false when it must be created first (ask).
    Q_INVOKABLE bool openPrivateChat();
    Q_INVOKABLE void createPrivateChat();
    Q_INVOKABLE void openReminders();
    Q_INVOKABLE void openNotebook();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void openCostume();
    Q_INVOKABLE void openGifts();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void report();
    Q_INVOKABLE void block();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void deleteFriend(bool keep);

    // The list entry again (after the list changed).
    void readEntry();

Q_SIGNALS:
    void changed();
    void busyChanged();
    // The private chat was made: the sheet that asked closes.
    void privateChatCreated();

private:
    static QCoro::Task<core::Result<void>> saveGroupName(QPointer<ConversationManage> self, QString name);
    static QCoro::Task<core::Result<void>> saveMyNickname(ManageDeps deps, QString spaceNo, QString name);
    static QCoro::Task<core::Result<void>> saveAiName(ManageDeps deps, QString spaceNo, QString name);
    static QCoro::Task<void> loadNotebook(QPointer<ConversationManage> self, QString conversationId);
    static QCoro::Task<void> runClear(QPointer<ConversationManage> self);
    static QCoro::Task<void> runReport(QPointer<ConversationManage> self, QString content);
    static QCoro::Task<void> runLeave(QPointer<ConversationManage> self, std::optional<bool> deleteKeep);
    static QCoro::Task<void> runCreateDm(QPointer<ConversationManage> self, QString spaceNo);
    QString reportContent(const QString& kindWord) const;
    void refreshList();
    void notice(const QString& key) const;
    QString text(const QString& key, const QVariantMap& params = {}) const;

    ManageContext& m_context;
    QString m_conversationId;
    bool m_isGroup;
    NameEditor m_editor;
    std::optional<ConversationGroup> m_entry;
    int m_notebookPages = -1;
    bool m_clearing = false;
    bool m_leaving = false;
    bool m_reporting = false;
    bool m_creatingDm = false;
};

} // namespace kiwa::messaging::manage
