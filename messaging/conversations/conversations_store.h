#pragma once

// The list screen's store (`useConversationsStore`): the entries split into active and archived ones
// in server order, the load status, the local bumps that lift a card right after a send from this
// device, and the local edits that follow renames, costume and reply-mode changes and read marks.
//
// Loads run over the shared group list in three modes:
//   load        (ensureGroups)   status Loading, then Ready, or Error with the error text
//   refresh     (refreshGroups)  status Loading, then Ready either way; resolves to the success
//   syncLatest  (refreshGroups)  silent: the status is never touched and a failure changes nothing
// Each run notes the signed-in user first and drops an answer that arrives after the user changed.
// The store resets itself when the signed-in user number changes (followUser).

#include "conversation_group.h"
#include "conversation_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace kiwa::messaging {

class GroupCountStore;

// The avatar to draw for a member given what the list says (`target` "ai" for the agent, "me" for the
// first user member): lets a look the user just saved win over a list that still carries the old one.
using MemberAvatarOverlay = std::function<std::optional<QString>(
    const QString& spaceNo, const QString& target, const std::optional<QString>& listed)>;

struct ConversationsStoreConfig {
    GroupCountStore* source = nullptr; // the shared group list; outlives the store
    std::function<QString()> userNo;   // the signed-in user number, "" when signed out
    std::function<qint64()> nowMs;     // local time for bumps (the core Clock in the application)
};

class ConversationsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // The text of the last load failure, "" when none (never shown to the user as such).
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY groupsChanged)
    Q_PROPERTY(int archivedCount READ archivedCount NOTIFY groupsChanged)
public:
    // Idle until the first load (and again after a reset), so a screen knows nothing was asked yet.
    enum class Status { Idle, Loading, Ready, Error };
    Q_ENUM(Status)
    enum class Mode { Load, Refresh, Silent };

    explicit ConversationsStore(ConversationsStoreConfig config, QObject* parent = nullptr);

    Status status() const { return m_status; }
    QString error() const { return m_error.value_or(QString()); }
    const std::optional<QString>& errorText() const { return m_error; }
    const QList<ConversationGroup>& groups() const { return m_groups; }
    const QList<ConversationGroup>& archivedGroups() const { return m_archivedGroups; }
    const LocalBumps& localBumps() const { return m_localBumps; }
    int activeCount() const { return int(m_groups.size()); }
    int archivedCount() const { return int(m_archivedGroups.size()); }
    // Active entries in display order.
    QList<ConversationGroup> displayGroups() const { return sortGroupsForDisplay(m_groups, m_localBumps); }

    QCoro::Task<bool> load();
    QCoro::Task<bool> refresh();
    QCoro::Task<bool> syncLatest();

    // For views, which cannot await: the same runs; refresh reports through refreshFinished.
    Q_INVOKABLE void startLoad();
    Q_INVOKABLE void startRefresh();
    Q_INVOKABLE void startSyncLatest();
    // useEnsureConversationsLoaded: load when signed in ("authed") and nothing was loaded yet.
    Q_INVOKABLE void ensureConversationsLoaded(const QString& authStatus);

    // What a successful load does with the entries: split, keep server order, status "ready".
    void applyLoadedGroups(const QList<ConversationGroup>& all);

    Q_INVOKABLE void markConversationRead(const QString& conversationId);
    // After a send of text, text with images or voice (not stickers).
    Q_INVOKABLE void bumpLastMessageAt(const QString& conversationId);
    Q_INVOKABLE void applyGroupRename(const QString& conversationId, const QString& name);
    // who "ai": every agent member of that space; who "me": the first user member only.
    Q_INVOKABLE void applyCostume(const QString& spaceNo, const QString& who, const QString& avatar);
    Q_INVOKABLE void applyAgentRename(const QString& spaceNo, const QString& name);
    Q_INVOKABLE void applyAgentReplyMode(const QString& spaceNo, const QString& mode);
    Q_INVOKABLE void reset();

    // Resets when the signed-in user number differs from the one last seen.
    void followUser(const QString& userNo);
    // Applied to every loaded list from now on; none by default.
    void setMemberAvatarOverlay(MemberAvatarOverlay overlay) { m_avatarOverlay = std::move(overlay); }

Q_SIGNALS:
    void statusChanged();
    void groupsChanged();
    void localBumpsChanged();
    void refreshFinished(bool ok);

private:
    static QCoro::Task<bool> run(QPointer<ConversationsStore> self, Mode mode);
    void setStatus(Status status, std::optional<QString> error);
    template <typename Edit> void editEntries(Edit edit);
    QString currentUser() const;
    void overlayAvatars(ConversationGroup& group) const;

    ConversationsStoreConfig m_config;
    Status m_status = Status::Idle;
    std::optional<QString> m_error;
    QList<ConversationGroup> m_groups;
    QList<ConversationGroup> m_archivedGroups;
    LocalBumps m_localBumps;
    QString m_followedUser;
    MemberAvatarOverlay m_avatarOverlay;
};

} // namespace kiwa::messaging
