#include "group_count_store.h"

#include "conversation_rules.h"
#include "fire_and_forget.h"
#include "http_client.h"

#include <algorithm>
#include <limits>

namespace kiwa::messaging {

namespace {

QCoro::Task<GroupsResult> readyResult(GroupsResult result) {
    co_return result;
}

QCoro::Task<GroupsResult> fetchOverHttp(core::HttpClient* http, SpacesAsGroupsOptions options) {
    auto task = callKiwaSpacesAsGroups(*http, options);
    GroupsResult result = co_await task;
    co_return result;
}

core::Error droppedAnswer() {
    return core::Error::network(
        QStringLiteral("answer dropped: the signed-in user or the list changed meanwhile"));
}

} // namespace

GroupsFetcher httpGroupsFetcher(core::HttpClient& http) {
    core::HttpClient* client = &http;
    return [client](SpacesAsGroupsOptions options) { return fetchOverHttp(client, options); };
}

int countActiveGroups(const QList<ConversationGroup>& groups) {
    return int(std::count_if(groups.begin(), groups.end(),
                             [](const ConversationGroup& g) { return !g.isArchived(); }));
}

GroupCountStore::GroupCountStore(GroupCountStoreConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_flight(std::make_unique<core::SingleFlight<GroupsResult>>()) {}

GroupCountStore::~GroupCountStore() = default;

QString GroupCountStore::currentUser() const {
    return m_config.userNo ? m_config.userNo() : QString();
}

int GroupCountStore::totalUnread() const {
    return m_groups ? int(std::min<qint64>(computeTotalUnread(*m_groups), std::numeric_limits<int>::max()))
                    : 0;
}

QString GroupCountStore::totalUnreadLabel() const {
    return unreadBadgeLabel(totalUnread());
}

QCoro::Task<GroupsResult> GroupCountStore::ensureGroups() {
    if (m_groups && !m_restored)
        return readyResult(*m_groups);
    return joinOrStart();
}

QCoro::Task<GroupsResult> GroupCountStore::refreshGroups() {
    return joinOrStart();
}

void GroupCountStore::fetch() {
    core::fireAndForget(ensureGroups(), QStringLiteral("shared group list fetch"));
}

QCoro::Task<GroupsResult> GroupCountStore::joinOrStart() {
    return m_flight->run([this] {
        SpacesAsGroupsOptions options;
        options.includeArchived = m_config.includeArchived && m_config.includeArchived();
        beginFetch();
        return runFetch(QPointer<GroupCountStore>(this), m_config.fetchGroups, options, m_generation,
                        currentUser());
    });
}

void GroupCountStore::beginFetch() {
    m_fetched = true;
    m_inflight = true;
    Q_EMIT stateChanged();
}

QCoro::Task<GroupsResult> GroupCountStore::runFetch(QPointer<GroupCountStore> self, GroupsFetcher fetcher,
                                                    SpacesAsGroupsOptions options, quint64 generation,
                                                    QString userNo) {
    GroupsResult result = core::Error::network(QStringLiteral("no group fetcher configured"));
    if (fetcher) {
        auto task = fetcher(options);
        result = co_await task;
    }
    if (!self || self->m_generation != generation)
        co_return droppedAnswer();
    if (self->currentUser() != userNo) {
        self->m_inflight = false;
        Q_EMIT self->stateChanged();
        co_return droppedAnswer();
    }
    self->settle(result);
    co_return result;
}

void GroupCountStore::settle(const GroupsResult& result) {
    m_inflight = false;
    if (result.ok()) {
        m_groups = *result;
        m_groupCount = countActiveGroups(*result);
        m_error = false;
        m_restored = false;
        Q_EMIT groupsChanged();
    } else {
        // A list restored from disk stays on screen rather than the retry panel.
        m_error = !m_restored && m_config.hasSession && m_config.hasSession();
    }
    Q_EMIT stateChanged();
}

void GroupCountStore::invalidate() {
    ++m_generation;
    // The running request keeps going for whoever awaits it, but it no longer counts here.
    m_flight = std::make_unique<core::SingleFlight<GroupsResult>>();
    const bool hadGroups = m_groups.has_value();
    m_groups.reset();
    m_groupCount.reset();
    m_restored = false;
    m_fetched = false;
    m_error = false;
    m_inflight = false;
    if (hadGroups)
        Q_EMIT groupsChanged();
    Q_EMIT stateChanged();
}

void GroupCountStore::retry() {
    m_fetched = false;
    m_error = false;
    Q_EMIT stateChanged();
}

bool GroupCountStore::restoreSaved(const QList<ConversationGroup>& groups) {
    if (m_groups)
        return false;
    m_groups = groups;
    m_groupCount = countActiveGroups(groups);
    m_restored = true;
    Q_EMIT groupsChanged();
    return true;
}

void GroupCountStore::markConversationRead(const QString& conversationId) {
    if (!m_groups)
        return;
    bool changed = false;
    for (ConversationGroup& g : *m_groups) {
        if (g.conversationId == conversationId && g.unreadCount != 0) {
            g.unreadCount = 0;
            changed = true;
        }
        if (g.directAi && g.directAi->conversationId == conversationId && g.directAi->unreadCount != 0) {
            g.directAi->unreadCount = 0;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT groupsChanged();
}

} // namespace kiwa::messaging
