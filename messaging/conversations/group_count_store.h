#pragma once

// The shared group list: the one place that fetches the island entries. The list screen, the island
// and missions tabs and the desktop bridge all read it; concurrent callers share one request.
//
//   ensureGroups()   the cached entries, else the running fetch, else a new fetch
//   refreshGroups()  the running fetch, else a new fetch (the cache is ignored)
//   fetch()          ensureGroups() with failures swallowed
//   invalidate()     forget everything, including the running fetch (sign-in, sign-out)
//
// A fetch notes the signed-in user and the store generation when it starts; an answer that arrives
// after either changed touches nothing, and its waiters get an error instead of another account's
// islands.

#include "conversation_group.h"
#include "result.h"
#include "single_flight.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace kiwa::core {
class HttpClient;
}

namespace kiwa::messaging {

using GroupsResult = core::Result<QList<ConversationGroup>>;
using GroupsFetcher = std::function<QCoro::Task<GroupsResult>(SpacesAsGroupsOptions)>;

struct GroupCountStoreConfig {
    // How entries are fetched; httpGroupsFetcher(http) in the application.
    GroupsFetcher fetchGroups;
    // The signed-in user number, "" when signed out.
    std::function<QString()> userNo;
    // Whether a session exists: a failed fetch sets `error` only then.
    std::function<bool()> hasSession;
    // The launch setting that also loads archived islands (friendRelationV2 enabled); off when unset.
    std::function<bool()> includeArchived;
};

// callKiwaSpacesAsGroups on the shared client (which outlives the store).
GroupsFetcher httpGroupsFetcher(core::HttpClient& http);

class GroupCountStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY groupsChanged)
    // Entries that are not archived; null before the first success.
    Q_PROPERTY(QVariant groupCount READ groupCountValue NOTIFY groupsChanged)
    // useTotalUnread: the Messages tab total and its badge label.
    Q_PROPERTY(int totalUnread READ totalUnread NOTIFY groupsChanged)
    Q_PROPERTY(QString totalUnreadLabel READ totalUnreadLabel NOTIFY groupsChanged)
    Q_PROPERTY(bool fetched READ fetched NOTIFY stateChanged)
    Q_PROPERTY(bool error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool inflight READ inflight NOTIFY stateChanged)
public:
    explicit GroupCountStore(GroupCountStoreConfig config, QObject* parent = nullptr);
    ~GroupCountStore() override;

    // All entries, archived ones included; nullopt before the first success.
    const std::optional<QList<ConversationGroup>>& groups() const { return m_groups; }
    std::optional<int> groupCount() const { return m_groupCount; }
    bool loaded() const { return m_groups.has_value(); }
    QVariant groupCountValue() const { return m_groupCount ? QVariant(*m_groupCount) : QVariant(); }
    int totalUnread() const;
    QString totalUnreadLabel() const;
    bool fetched() const { return m_fetched; }
    bool error() const { return m_error; }
    bool inflight() const { return m_inflight; }

    QCoro::Task<GroupsResult> ensureGroups();
    QCoro::Task<GroupsResult> refreshGroups();
    Q_INVOKABLE void fetch();
    Q_INVOKABLE void invalidate();
    Q_INVOKABLE void retry();

    // The last list saved on disk, shown until the service answers: ensureGroups still fetches, and
    // a failed fetch keeps it without raising `error`. Nothing happens (false) when entries are held.
    bool restoreSaved(const QList<ConversationGroup>& groups);
    bool restored() const { return m_restored; }

    // The list's instant zero for a chat being read (group or private chat id). Local only.
    void markConversationRead(const QString& conversationId);

Q_SIGNALS:
    void groupsChanged();
    void stateChanged();

private:
    QCoro::Task<GroupsResult> joinOrStart();
    static QCoro::Task<GroupsResult> runFetch(QPointer<GroupCountStore> self, GroupsFetcher fetcher,
                                              SpacesAsGroupsOptions options, quint64 generation,
                                              QString userNo);
    void beginFetch();
    void settle(const GroupsResult& result);
    QString currentUser() const;

    GroupCountStoreConfig m_config;
    std::optional<QList<ConversationGroup>> m_groups;
    std::optional<int> m_groupCount;
    bool m_fetched = false;
    bool m_error = false;
    bool m_inflight = false;
    bool m_restored = false;
    quint64 m_generation = 0;
    std::unique_ptr<core::SingleFlight<GroupsResult>> m_flight;
};

// Groups whose `archived` is not true.
int countActiveGroups(const QList<ConversationGroup>& groups);

} // namespace kiwa::messaging
