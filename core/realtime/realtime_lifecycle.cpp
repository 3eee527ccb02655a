/*
 * Drives the realtime manager from session, window and network changes, and turns what the manager
 * reports into cache and list work. The constructor subscribes to outbox pushes, to resync notices
 * and, when analytics is given, to network recovery, and the destructor calls the returned
 * unsubscribe functions. Outbox events patch the message cache, and for conversation-changing
 * types they start a debounced list refresh and a warm sync. A resync starts the same two steps.
 * Warm sync launches one detached coroutine per cached conversation that is not on screen; each
 * fetches one page after a start sequence and then advances the stored synced mark. While signed
 * in, a self-rearming fallback timer refreshes the list whenever the socket is not ready.
 */
#include "realtime_lifecycle.h"

#include "analytics.h"
#include "im/im_api.h"
#include "im/merge_messages.h"
#include "realtime/realtime_manager.h"
#include "realtime_log.h"

#include <QJsonArray>
#include <algorithm>

namespace kiwa::core {

namespace {

// Status values that setAuth and setWindowState compare against. Any other status, such as
// "loading", only stops the fallback timer.
const QLatin1String AUTH_AUTHED{"authed"};
const QLatin1String AUTH_ANON{"anon"};

} // namespace

bool isConversationChangingEvent(const QString& eventType) {
    // Built once, on the first call. The lookup is a case-sensitive match, so an unknown or
    // differently cased type returns false.
    static const QStringList types{
        QStringLiteral("MESSAGE_ACCEPTED"),     QStringLiteral("MESSAGE_EDITED"),
        QStringLiteral("MESSAGE_RECALLED"),     QStringLiteral("MESSAGE_DELETED"),
        QStringLiteral("CONVERSATION_CREATED"), QStringLiteral("PARTICIPANT_ADDED"),
        QStringLiteral("PARTICIPANT_LEFT"),     QStringLiteral("PARTICIPANT_UPDATED")};
    return types.contains(eventType);
}

// m_clock is initialised from m_config after the move, which works because m_config is declared
// before it. Both timers take the resolved clock, which is the system clock when none is
// configured.
RealtimeLifecycle::RealtimeLifecycle(RealtimeLifecycleConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_clock(m_config.clock ? m_config.clock : &Clock::system())
    , m_listRefresh(*m_clock)
    , m_fallback(*m_clock) {
    // A manager is required: every method dereferences it without a check. Among the three
    // subscriptions, only the analytics one is optional.
    Q_ASSERT(m_config.manager);
    // The lambdas capture this. The destructor calls the stored unsubscribers so that the manager
    // stops calling into a destroyed lifecycle.
    m_unsubscribeOutbox =
        m_config.manager->subscribe([this](const ImOutboxEvent& event) { onOutboxEvent(event); });
    m_unsubscribeResync = m_config.manager->subscribeResync([this] { onResync(); });
    // Without analytics, m_unsubscribeRecovery stays empty, and the destructor checks for that.
    if (m_config.analytics)
        m_unsubscribeRecovery =
            m_config.analytics->subscribeNetworkRecovery([this] { onNetworkRecovered(); });
}

RealtimeLifecycle::~RealtimeLifecycle() {
    m_unsubscribeOutbox();
    m_unsubscribeResync();
    // Calling an empty std::function throws std::bad_function_call, so the empty case has to be
    // skipped here.
    if (m_unsubscribeRecovery)
        m_unsubscribeRecovery();
}

void RealtimeLifecycle::setAuth(const QString& status, const QString& userNo) {
    // Reporting the same status and user number again does nothing, so repeated notifications
    // cause no reconnects.
    if (status == m_authStatus && userNo == m_userNo)
        return;
    m_authStatus = status;
    m_userNo = userNo;
    // On sign-in, or on a user change while signed in, the session stores are dropped and the
    // fallback is armed. close() comes before connect() because connect only builds a client when
    // none exists, so this pair always yields a fresh client.
    if (status == AUTH_AUTHED) {
        if (m_config.clearSessionStores)
            m_config.clearSessionStores();
        m_config.manager->close();
        m_config.manager->connect();
        scheduleFallback();
    } else if (status == AUTH_ANON) {
        if (m_config.clearSessionStores)
            m_config.clearSessionStores();
        m_fallback.stop();
        m_config.manager->close();
    } else {
        m_fallback.stop();
    }
}

void RealtimeLifecycle::setWindowState(const QString& state) {
    // Only the three known states do anything; any other string is ignored.
    if (state == WINDOW_STATE_BACKGROUND) {
        // The client is marked as background first, so pings on a socket that stays open report
        // "bg" (the desktop lifecycle test checks this).
        m_config.manager->setAppState(QString(APP_STATE_BG));
        // In the desktop shell a hidden window keeps its connection.
        if (!m_config.isDesktopShell)
            m_config.manager->close();
    } else if (state == WINDOW_STATE_INACTIVE) {
        // Inactive marks the app as background but never closes the socket, whatever the shell.
        m_config.manager->setAppState(QString(APP_STATE_BG));
    } else if (state == WINDOW_STATE_ACTIVE && m_authStatus == AUTH_AUTHED) {
        m_config.manager->connect(true);
        m_config.manager->setAppState(QString(APP_STATE_FG));
        m_config.manager->requestResync();
    }
}

void RealtimeLifecycle::onNetworkRecovered() {
    // When signed out or loading, nothing happens, not even a resync.
    if (m_authStatus != AUTH_AUTHED)
        return;
    m_config.manager->requestResync();
    const qint64 now = m_clock->monotonicMs();
    // Every recovery requests a resync, but the forced reconnect is gated on the monotonic clock.
    // Example: a recovery at 10000 ms reconnects and records 10000. One at 11000 ms gives a gap of
    // 1000, which is under 3000, so it only resyncs. One at 13000 ms reconnects again.
    if (m_lastRecoveryReconnectAt && now - *m_lastRecoveryReconnectAt < NETWORK_RECOVERY_RECONNECT_MIN_GAP_MS)
        return;
    m_lastRecoveryReconnectAt = now;
    m_config.manager->connect(true);
}

void RealtimeLifecycle::onOutboxEvent(const ImOutboxEvent& event) {
    // A missing payload becomes an empty object, so every lookup below just yields empty values.
    const QJsonObject payload = event.payload.value_or(QJsonObject());
    // The kind field decides between removing the listed ids and clearing the whole conversation.
    // Any other kind, or an empty conversationId, changes nothing here.
    if (m_config.cache && event.eventType == QLatin1String("MESSAGE_DELETED")) {
        const QString kind = payload.value(QStringLiteral("kind")).toString();
        const QString conversationId = payload.value(QStringLiteral("conversationId")).toString();
        if (kind == IM_DELETED_KIND_DELETE_FOR_ME && !conversationId.isEmpty()) {
            QStringList ids;
            // Non-string entries in messageIds are skipped, and an empty result makes no cache
            // call.
            for (const QJsonValue& id : payload.value(QStringLiteral("messageIds")).toArray())
                if (id.isString())
                    ids.append(id.toString());
            if (!ids.isEmpty())
                m_config.cache->removeMessages(conversationId, ids);
        } else if (kind == IM_DELETED_KIND_CLEAR_FOR_ME && !conversationId.isEmpty()) {
            m_config.cache->clearConversation(conversationId);
        }
    }
    // An event of any type whose payload carries a message merges it. A message that fails schema
    // parsing is dropped without a report.
    if (m_config.cache && payload.contains(QStringLiteral("message"))) {
        const Result<ImMessage> message = imMessageSchema.parse(payload.value(QStringLiteral("message")));
        if (message.ok())
            m_config.cache->mergeMessage(*message);
    }
    // These run even when no cache is attached; each of them checks its own sinks.
    if (isConversationChangingEvent(event.eventType)) {
        scheduleListRefresh();
        warmSync();
    }
}

void RealtimeLifecycle::onResync() {
    scheduleListRefresh();
    warmSync();
}

void RealtimeLifecycle::scheduleListRefresh() {
    // The refresh runs CONVERSATION_LIST_REFRESH_DEBOUNCE_MS after the call. The lambda reads the
    // list sink when it fires, not when it is scheduled. In the fallback test, a tick at 15000 ms
    // becomes a refresh at 15800 ms.
    if (!m_config.conversations)
        return;
    m_listRefresh.start(CONVERSATION_LIST_REFRESH_DEBOUNCE_MS,
                        [this] { m_config.conversations->refreshConversations(); });
}

void RealtimeLifecycle::scheduleFallback() {
    // The callback re-arms itself before its check, so the check repeats every
    // REALTIME_FALLBACK_REFRESH_MS until setAuth stops m_fallback. It refreshes only while the
    // manager is not ready, so a ready socket relies on pushes and resyncs instead.
    m_fallback.start(REALTIME_FALLBACK_REFRESH_MS, [this] {
        scheduleFallback();
        if (m_config.manager->getStatus() != WS_STATUS_READY)
            scheduleListRefresh();
    });
}

void RealtimeLifecycle::warmSync() {
    // A warm sync needs both the cache and the API. The conversation open on screen is skipped
    // because it keeps its own subscription.
    if (!m_config.cache || !m_config.im)
        return;
    for (const QString& id : m_config.cache->cachedConversationIds()) {
        if (m_config.cache->isOpenOnScreen(id))
            continue;
        const std::optional<double> synced = m_config.cache->syncedSeq(id);
        // The start is the stored synced mark when one is known. Otherwise it is one page below
        // the highest cached sequence, floored at 0. A highest sequence of 250 gives 150; 40 gives
        // 0.
        const double from =
            synced ? *synced : std::max(0.0, m_config.cache->highestCachedSeq(id) - PAGE_SIZE);
        // The task is not awaited. A QCoro task starts at once and runs up to the fetch's
        // co_await. self is a QPointer so the coroutine can detect that the lifecycle was
        // destroyed meanwhile.
        auto task = warmSyncOne(QPointer<RealtimeLifecycle>(this), id, from, synced.has_value());
        Q_UNUSED(task); // frees itself when done
    }
}

// The function is static and takes its parameters by value, so the id and the start live in the
// coroutine frame across the suspension. Every member access goes through self. im is read before
// the first suspension, while the lifecycle is still alive.
QCoro::Task<void> RealtimeLifecycle::warmSyncOne(QPointer<RealtimeLifecycle> self, QString conversationId,
                                                 double from, bool syncedKnown) {
    ImApi* im = self->m_config.im;
    FetchMessagesQuery query; // named: GCC 12 destroys a braced temporary inside co_await twice
    query.afterSeq = from;
    query.limit = PAGE_SIZE;
    const Result<ImMessagePage> page = co_await im->fetchMessages(conversationId, std::move(query));
    if (!self)
        co_return;
    MessageCacheSink* cache = self->m_config.cache;
    Analytics* analytics = self->m_config.analytics;
    // On a failed fetch the error is tracked with the conversation, the start and the warm
    // trigger. The synced mark is left unchanged, so the next warm sync starts from the same
    // point.
    if (!page.ok()) {
        if (analytics) {
            QJsonObject props = resolveErrorProps(page.error());
            props.insert(QStringLiteral("conversation_id"), conversationId);
            props.insert(QStringLiteral("after_seq"), from);
            props.insert(QStringLiteral("trigger"), QStringLiteral("warm"));
            analytics->safeTrack(QString(AnalyticsEvent::CHAT_MESSAGE_SYNC_FAIL), props);
        }
        co_return;
    }
    // A conversation that left the cache during the fetch is not written to.
    if (!cache->hasConversation(conversationId))
        co_return;
    const QList<ImMessage>& items = page->items;
    if (!items.isEmpty()) {
        // Items are not assumed to be sorted, so the smallest sequence is searched for.
        double first = items.first().conversationSeq;
        for (const ImMessage& m : items)
            first = std::min(first, m.conversationSeq);
        // A gap is reported only when the start came from a stored mark, because an estimated
        // start says nothing about what was already received. Example: from 120 with a first item
        // at 125 gives gap_size 4, meaning 121 to 124 are missing.
        if (syncedKnown && first > from + 1 && analytics) {
            QJsonObject props;
            props.insert(QStringLiteral("conversation_id"), conversationId);
            props.insert(QStringLiteral("after_seq"), from);
            props.insert(QStringLiteral("first_seq"), first);
            props.insert(QStringLiteral("gap_size"), first - from - 1);
            props.insert(QStringLiteral("trigger"), QStringLiteral("warm"));
            analytics->safeTrack(QString(AnalyticsEvent::CHAT_MESSAGE_SYNC_GAP), props);
        }
        cache->receiveMessages(conversationId, items);
    }
    // The stored mark is at least from. An estimated start therefore becomes a known mark after
    // any successful fetch, and later gaps are measured from it.
    cache->setSyncedSeq(conversationId, std::max(from, maxSeq(items)));
}

} // namespace kiwa::core
