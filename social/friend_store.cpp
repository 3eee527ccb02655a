/*
 * Backs the add-friends screens with the request inbox, a one-person search and the request
 * actions. Each action runs a detached coroutine that checks through a QPointer, after every
 * await, that the store still exists. Loading the inbox fills the incoming and outgoing lists, and
 * the merged rows and pending summary are derived from them. The unseen badge compares that
 * summary with a seen id that is read from storage once and then cached. Failed calls pass through
 * textOf, which can start a per-second countdown that blocks new searches until it reaches zero.
 */
#include "friend_store.h"

#include "core/analytics.h"
#include "core/analytics_events.h"
#include "core/clock.h"
#include "core/fire_and_forget.h"
#include "core/friend/friend_api.h"
#include "core/kv_store.h"
#include "core/navigation.h"

#include <QPointer>
#include <QRegularExpression>

namespace kiwa::social {

namespace {

// Storage key holding the highest pending request id the user has seen, written as decimal text.
const QString SEEN_PENDING_KEY = QStringLiteral("friend.requests.seenMaxId.v1");

// Absent kiwaNo or avatar becomes an empty string, so QML tests for "" rather than a missing key.
QVariantMap cardMap(const core::PublicProfileCard& card) {
    return {{QStringLiteral("userNo"), card.userNo},
            {QStringLiteral("nickname"), card.nickname},
            {QStringLiteral("kiwaNo"), card.kiwaNo.value_or(QString())},
            {QStringLiteral("avatar"), card.avatar.value_or(QString())}};
}

// A mainland mobile number (optionally after +86 or 86), as the person typed it with spaces dropped.
bool looksLikePhone(const QString& input) {
    // Static, so it is compiled once. It matches "13812345678", "8613812345678" and
    // "+8613812345678", but not "138 1234 5678", which is why runSearch strips spaces first.
    static const QRegularExpression phone(QStringLiteral("^(\\+?86)?1\\d{10}$"));
    return phone.match(input).hasMatch();
}

} // namespace

// Relies on m_deps being declared before m_waitTimer, so the timer is built from the moved-in
// deps; deps.clock must be non-null.
FriendStore::FriendStore(FriendStoreDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_waitTimer(std::make_unique<core::Timer>(*m_deps.clock)) {}

FriendStore::~FriendStore() = default;

// Rebuilt on every read from m_rows, in the order mergeRequestRows gave them.
QVariantList FriendStore::requestRows() const {
    QVariantList rows;
    for (const RequestRow& row : m_rows) {
        QVariantMap map = cardMap(row.item.card);
        map.insert(QStringLiteral("requestId"), qint64(row.item.requestId));
        map.insert(QStringLiteral("status"), row.item.status);
        map.insert(QStringLiteral("outgoing"), row.outgoing);
        map.insert(QStringLiteral("conversationId"), row.item.conversationId.value_or(QString()));
        rows.append(map);
    }
    return rows;
}

int FriendStore::unseenPendingCount() const {
    return social::unseenPendingCount(m_pending, seenPendingId());
}

// The outer optional empty means storage has not been read yet; the inner one empty means nothing
// usable is stored. With no storage, or with text that is not a number, ok stays false and the
// result is nullopt. Later calls return the cached value.
std::optional<qint64> FriendStore::seenPendingId() const {
    if (!m_seenPendingId) {
        bool ok = false;
        const qint64 id =
            m_deps.storage
                ? m_deps.storage->getItemOrIgnore(SEEN_PENDING_KEY).value_or(QString()).toLongLong(&ok)
                : 0;
        m_seenPendingId = ok ? std::optional<qint64>(id) : std::nullopt;
    }
    return *m_seenPendingId;
}

// Does nothing until an inbox load has set latestPendingId, and only moves the seen id forward.
// Example: stored 40, latest 42 stores "42" and emits; stored 42, latest 42 returns.
void FriendStore::markRequestsSeen() {
    if (!m_pending.latestPendingId)
        return;
    const std::optional<qint64> seen = seenPendingId();
    if (seen && *seen >= *m_pending.latestPendingId)
        return;
    // Remembered for the session even when storage fails, so the badge clears either way.
    m_seenPendingId = m_pending.latestPendingId;
    if (m_deps.storage)
        m_deps.storage->setItemOrIgnore(SEEN_PENDING_KEY, QString::number(*m_pending.latestPendingId));
    Q_EMIT badgeChanged();
}

void FriendStore::refreshInbox() {
    core::fireAndForget(loadInbox(), QStringLiteral("friend requests"));
}

// The two calls run one after the other. If the incoming list fails, all earlier state is kept. If
// the sent list fails, it becomes empty. Both lists, the rows and the summary are replaced before
// any signal fires.
QCoro::Task<void> FriendStore::loadInbox() {
    QPointer<FriendStore> self(this);
    auto incomingTask = core::callFriendInbox(*m_deps.http);
    const auto incoming = co_await incomingTask;
    // The store may have been destroyed while the request was in flight.
    if (!self || !incoming.ok())
        co_return;
    auto outgoingTask = core::callFriendSentRequests(*m_deps.http);
    const auto outgoing = co_await outgoingTask;
    if (!self)
        co_return;
    m_incoming = *incoming;
    m_outgoing = outgoing.ok() ? *outgoing : QList<core::FriendInboxItem>();
    m_rows = mergeRequestRows(m_incoming, m_outgoing);
    m_pending = summarizePending(m_incoming);
    m_inboxLoaded = true;
    Q_EMIT requestsChanged();
    Q_EMIT badgeChanged();
}

void FriendStore::search(const QString& input) {
    core::fireAndForget(runSearch(input), QStringLiteral("friend search"));
}

void FriendStore::clearSearch() {
    // A search still awaiting its reply now has an older generation, so it cannot overwrite the
    // cleared state.
    ++m_searchGeneration;
    m_searchState = SearchState::Idle;
    m_searchCard.clear();
    m_searchMessage.clear();
    Q_EMIT searchChanged();
}

QCoro::Task<bool> FriendStore::runSearch(QString input) {
    QPointer<FriendStore> self(this);
    // simplified() turns tabs and newlines into single spaces, then all spaces go: " 138
    // 1234\t5678 " becomes "13812345678".
    input = input.simplified().remove(QLatin1Char(' '));
    // Empty input, or a running rate-limit countdown, returns false without touching state or
    // emitting.
    if (input.isEmpty() || m_waitSeconds > 0)
        co_return false;
    const int generation = ++m_searchGeneration;
    m_searchState = SearchState::Searching;
    m_searchCard.clear();
    m_searchMessage.clear();
    Q_EMIT searchChanged();
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_SEARCH_SUBMIT));
    auto task = core::callFriendSearch(*m_deps.http, input);
    const auto outcome = co_await task;
    // A newer search or clearSearch ran meanwhile; that one owns the state, so this reply is
    // dropped.
    if (!self || generation != m_searchGeneration)
        co_return false;
    m_searchState = SearchState::Done;
    if (!outcome.ok()) {
        // textOf also starts the countdown when the error carries a retry delay.
        m_searchMessage = textOf(outcome.error());
        Q_EMIT searchChanged();
        co_return false;
    }
    const QString type = outcome->resultType;
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_SEARCH_RESULT),
                                    {{QStringLiteral("result_type"), type.toLower()}});
    // A card is shown only for the three card result types, and only when one came back. A card
    // type without a card matches none of the branches below and ends as "not found".
    if (outcome->card && (type == core::FRIEND_SEARCH_KIWA_CARD || type == core::FRIEND_SEARCH_PHONE_CARD ||
                          type == core::FRIEND_SEARCH_PHONE_FRIEND)) {
        m_searchCard = cardMap(*outcome->card);
        // A missing relation counts as not friends.
        const bool friends = outcome->relation && outcome->relation->type == QLatin1String("FRIENDS");
        m_searchCard.insert(QStringLiteral("friends"), friends);
        m_searchCard.insert(QStringLiteral("conversationId"),
                            outcome->relation ? outcome->relation->conversationId.value_or(QString())
                                              : QString());
        // How to apply: by the number searched for.
        m_searchCard.insert(QStringLiteral("applyKiwaNo"),
                            type == core::FRIEND_SEARCH_KIWA_CARD ? input : QString());
        // Set from the input's shape whatever the result type, so a Kiwa card found by
        // phone-shaped input carries both keys; apply then uses the Kiwa ID.
        m_searchCard.insert(QStringLiteral("applyPhone"), looksLikePhone(input) ? input : QString());
    } else if (type == core::FRIEND_SEARCH_KIWA_NO_HINT) {
        m_searchMessage = m_deps.translate(QStringLiteral("addFriends.kiwaNoHint"), {});
    } else if (type == core::FRIEND_SEARCH_SELF) {
        m_searchMessage = m_deps.translate(QStringLiteral("addFriends.selfHint"), {});
    } else if (type == core::FRIEND_SEARCH_INVALID_INPUT) {
        m_searchMessage = m_deps.translate(QStringLiteral("addFriends.invalidInput"), {});
    } else {
        // Also reached for unknown result types.
        m_searchMessage = m_deps.translate(QStringLiteral("addFriends.notFound"), {});
    }
    Q_EMIT searchChanged();
    co_return true;
}

// The Kiwa ID wins when both are given. When both are empty, the request goes out with no field
// set.
void FriendStore::apply(const QString& kiwaNo, const QString& phone) {
    core::FriendRequestTarget target;
    if (!kiwaNo.isEmpty())
        target.kiwaNo = kiwaNo;
    else if (!phone.isEmpty())
        target.phone = phone;
    applyTo(target);
}

void FriendStore::applyTo(const core::FriendRequestTarget& target) {
    core::fireAndForget(runApply(target), QStringLiteral("friend request"));
}

QCoro::Task<bool> FriendStore::runApply(core::FriendRequestTarget target) {
    QPointer<FriendStore> self(this);
    // The first present field among Kiwa ID, phone and token is the string recorded in appliedTo.
    const QString to = target.kiwaNo.value_or(target.phone.value_or(target.token.value_or(QString())));
    auto task = core::callFriendRequestCreate(*m_deps.http, target);
    const auto created = co_await task;
    if (!self)
        co_return false;
    if (!created.ok()) {
        Q_EMIT notice(textOf(created.error()));
        co_return false;
    }
    // Duplicates are not added, and appliedChanged fires only when the list grows. The inbox
    // reload then shows the new outgoing row.
    if (!m_appliedTo.contains(to)) {
        m_appliedTo.append(to);
        Q_EMIT appliedChanged();
    }
    refreshInbox();
    co_return true;
}

void FriendStore::accept(qint64 requestId) {
    core::fireAndForget(runAccept(requestId), QStringLiteral("friend accept"));
}

// On failure the inbox is still reloaded so the rows follow the service. On success the island
// list is told first, then the inbox reloads, then the returned conversation opens; an empty id
// opens nothing.
QCoro::Task<bool> FriendStore::runAccept(qint64 requestId) {
    QPointer<FriendStore> self(this);
    auto task = core::callFriendAccept(*m_deps.http, requestId);
    const auto accepted = co_await task;
    if (!self)
        co_return false;
    if (!accepted.ok()) {
        Q_EMIT notice(textOf(accepted.error()));
        refreshInbox();
        co_return false;
    }
    if (m_deps.islandsChanged)
        m_deps.islandsChanged();
    refreshInbox();
    openChat(accepted->conversationId);
    co_return true;
}

void FriendStore::remove(qint64 requestId) {
    core::fireAndForget(runRemove(requestId), QStringLiteral("friend request removal"));
}

// Points into m_rows, so it is only valid until m_rows next changes; runRemove reads it before
// removing.
const RequestRow* FriendStore::rowOf(qint64 requestId) const {
    for (const RequestRow& row : m_rows) {
        if (qint64(row.item.requestId) == requestId)
            return &row;
    }
    return nullptr;
}

QCoro::Task<bool> FriendStore::runRemove(qint64 requestId) {
    QPointer<FriendStore> self(this);
    const RequestRow* row = rowOf(requestId);
    // Decided before the row is removed. An unknown id is not ignorable and goes to dismiss.
    const bool ignore =
        row && !row->outgoing && row->item.status == QLatin1String(core::FRIEND_REQUEST_PENDING);
    // Gone from the list at once; the service is told after.
    m_rows.removeIf([requestId](const RequestRow& r) { return qint64(r.item.requestId) == requestId; });
    if (ignore)
        m_pending.pending = std::max(0, m_pending.pending - 1);
    Q_EMIT requestsChanged();
    Q_EMIT badgeChanged();
    auto task = ignore ? core::callFriendIgnore(*m_deps.http, requestId)
                       : core::callFriendRequestDismiss(*m_deps.http, requestId);
    const auto done = co_await task;
    if (!self)
        co_return false;
    // The inbox reload puts the row back if the service still has it.
    if (!done.ok()) {
        Q_EMIT notice(textOf(done.error()));
        refreshInbox();
    }
    co_return done.ok();
}

void FriendStore::openChat(const QString& conversationId) {
    if (conversationId.isEmpty() || !m_deps.navigator)
        return;
    m_deps.navigator->navigate(
        {QString(core::ROUTE_GROUP_CHAT), {{QStringLiteral("conversationId"), conversationId}}});
}

// Stays, returning false, without an islandCount callback, with no islands or with no navigator.
// When there is nothing to go back to, the stack is reset to home.
bool FriendStore::leaveLandingIfSettled() {
    if (!m_deps.islandCount || m_deps.islandCount() <= 0 || !m_deps.navigator)
        return false;
    if (!m_deps.navigator->back())
        m_deps.navigator->resetTo({QString(core::ROUTE_HOME), {}});
    return true;
}

void FriendStore::openMyQr() {
    if (m_deps.navigator)
        m_deps.navigator->push({QString(core::ROUTE_MY_QR), {}});
}

void FriendStore::openScan() {
    if (m_deps.navigator)
        m_deps.navigator->push({QString(core::ROUTE_SCAN), {}});
}

void FriendStore::openSuggestionSettings() {
    if (m_deps.navigator)
        m_deps.navigator->push({QString(core::ROUTE_SETTINGS_FRIEND_RECOMMEND), {}});
}

void FriendStore::reportProfileShow(const QString& source) {
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_PROFILE_SHOW),
                                    {{QStringLiteral("source"), source}});
}

void FriendStore::reportHubShow(const QString& entry, const QString& arrival, bool hasToken) {
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_HUB_SHOW),
                                    {{QStringLiteral("entry"), entry},
                                     {QStringLiteral("arrival"), arrival},
                                     {QStringLiteral("has_token"), hasToken}});
}

// invalidate does not reset m_requestsImpressionSent, so it is sent at most once per store.
void FriendStore::reportRequestsShown() {
    // Once, and only when there is something waiting to be looked at.
    if (m_requestsImpressionSent || m_pending.pending <= 0 || !m_deps.analytics)
        return;
    m_requestsImpressionSent = true;
    m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_REQUESTS_IMPRESSION),
                                {{QStringLiteral("pending_count"), m_pending.pending}});
}

void FriendStore::reportScan(const QString& source, const QString& result) {
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::FRIEND_SCAN_RESULT),
                                    {{QStringLiteral("source"), source}, {QStringLiteral("result"), result}});
}

// Values are passed as strings, and those whose string form is empty are dropped: {nickname:"A",
// avatar:""} becomes {nickname:"A"}.
void FriendStore::openProfile(const QVariantMap& params, bool replace) {
    if (!m_deps.navigator)
        return;
    QVariantMap present;
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!it.value().toString().isEmpty())
            present.insert(it.key(), it.value().toString());
    }
    const core::NavigationRequest request{QString(core::ROUTE_FRIEND_PROFILE), present};
    if (replace)
        m_deps.navigator->replace(request);
    else
        m_deps.navigator->push(request);
}

// An unknown id does nothing. applyKiwaNo can be empty when the card has no Kiwa ID. An outgoing
// request that is neither accepted nor expired gets only the card fields.
void FriendStore::openRequestProfile(qint64 requestId) {
    const RequestRow* row = rowOf(requestId);
    if (!row)
        return;
    const core::FriendInboxItem& item = row->item;
    QVariantMap params{{QStringLiteral("nickname"), item.card.nickname},
                       {QStringLiteral("avatar"), item.card.avatar.value_or(QString())},
                       {QStringLiteral("kiwaNo"), item.card.kiwaNo.value_or(QString())}};
    const QString kiwaNo = item.card.kiwaNo.value_or(QString());
    if (item.status == core::FRIEND_REQUEST_ACCEPTED) {
        if (item.conversationId)
            params.insert(QStringLiteral("conversationId"), *item.conversationId);
        else
            params.insert(QStringLiteral("applyKiwaNo"), kiwaNo);
    } else if (item.status == core::FRIEND_REQUEST_EXPIRED) {
        params.insert(QStringLiteral("applyKiwaNo"), kiwaNo);
    } else if (!row->outgoing) {
        params.insert(QStringLiteral("requestId"), QString::number(requestId));
        params.insert(QStringLiteral("requestStatus"), item.status);
    }
    openProfile(params);
}

// The cached seen id and the impression flag survive; clearSearch emits searchChanged itself.
void FriendStore::invalidate() {
    m_incoming.clear();
    m_outgoing.clear();
    m_rows.clear();
    m_pending = {};
    m_inboxLoaded = false;
    m_appliedTo.clear();
    m_waitTimer->stop();
    m_waitSeconds = 0;
    clearSearch();
    Q_EMIT requestsChanged();
    Q_EMIT badgeChanged();
    Q_EMIT waitChanged();
    Q_EMIT appliedChanged();
}

// With an empty key the service's own message is returned; otherwise the key is translated with
// the retry seconds as a parameter.
QString FriendStore::textOf(const core::Error& error) {
    const FriendErrorText text = mapFriendError(error);
    if (text.retryAfterSeconds > 0)
        startWait(text.retryAfterSeconds);
    if (text.key.isEmpty())
        return text.message;
    return m_deps.translate(text.key, {{QStringLiteral("seconds"), text.retryAfterSeconds}});
}

// A new wait replaces any count in progress; tickWait re-arms the timer while seconds remain.
void FriendStore::startWait(int seconds) {
    m_waitSeconds = seconds;
    Q_EMIT waitChanged();
    m_waitTimer->start(1000, [this] { tickWait(); });
}

// Example: 3 ticks to 2, 1, 0, with waitChanged on each tick; at 0 nothing is re-armed.
void FriendStore::tickWait() {
    m_waitSeconds = std::max(0, m_waitSeconds - 1);
    Q_EMIT waitChanged();
    if (m_waitSeconds > 0)
        m_waitTimer->start(1000, [this] { tickWait(); });
}

} // namespace kiwa::social
