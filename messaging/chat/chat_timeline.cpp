/*
 * Keeps the open conversation's visible list and status current. bind subscribes to realtime
 * events, status and resync and marks the conversation open; unbind undoes this and bumps the
 * generation so a running opening stops. reload starts runOpening, which registers the endpoint,
 * loads participants, then runs a catch-up for a warm cache or seeds the cache with the newest
 * page on a cold open. Catch-ups page forward from the synced seq into the cache, whose
 * conversationChanged signal drives recomputeVisible; that strips messages the agent holds and
 * writes m_state.visible. Polling stands in for realtime while the realtime status is not "ready".
 */
#include "chat_timeline.h"

#include "core/analytics.h"
#include "core/fire_and_forget.h"
#include "core/im/client_identity.h"
#include "core/im/im_api.h"
#include "core/im/merge_messages.h"
#include "core/realtime/realtime_manager.h"
#include "messaging/agent/agent_typing_store.h"
#include "messaging/agent/interpret_pending_store.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_history_pager.h"
#include "messaging/chat/chat_session_state.h"
#include "messaging/chat/conversation_open_registry.h"
#include "messaging/chat/reply_hold_hook.h"

#include <algorithm>

namespace kiwa::messaging {

using namespace Qt::Literals::StringLiterals;
using core::Error;
using core::ImMessage;
using core::Result;
using core::AnalyticsEvent::CHAT_AI_REPLY_ARRIVED;
using core::AnalyticsEvent::CHAT_MESSAGE_RECEIVED;
using core::AnalyticsEvent::CHAT_MESSAGE_SYNC_FAIL;
using core::AnalyticsEvent::CHAT_MESSAGE_SYNC_GAP;

namespace {

const QLatin1String kLoading("loading");
const QLatin1String kReady("ready");
const QLatin1String kError("error");

// The newest page, or the page after `afterSeq`.
core::FetchMessagesQuery pageAfter(std::optional<double> afterSeq) {
    core::FetchMessagesQuery query;
    query.afterSeq = afterSeq;
    query.limit = PAGE_SIZE;
    return query;
}

// What a catch-up brought and from whom, for its report.
struct ReceivedTally {
    int count = 0;
    bool fromAgent = false, fromOther = false, fromMe = false;

    // The agent check comes first, so an agent that is also the user counts as the agent. A
    // missing sender becomes an empty string, and an empty `me` never matches, so such messages
    // count as from others. The count adds up across pages.
    void add(const QList<ImMessage>& items, const QSet<QString>& agents, const QString& me) {
        for (const ImMessage& m : items) {
            const QString sender = m.senderParticipantId.value_or(QString());
            if (agents.contains(sender))
                fromAgent = true;
            else if (!me.isEmpty() && sender == me)
                fromMe = true;
            else
                fromOther = true;
        }
        count += int(items.size());
    }
};

} // namespace

// The clock is taken by reference, so services.clock must be set. Without a realtime manager the
// status starts as "idle", which lets polling run once the phase is ready.
ChatTimeline::ChatTimeline(ChatSessionState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_wsStatus(state.services.realtime ? state.services.realtime->getStatus() : QStringLiteral("idle"))
    , m_history(std::make_unique<ChatHistoryPager>(state))
    , m_pollTimer(*state.services.clock) {
    // An empty id stands for every conversation, so it also recomputes.
    connect(state.services.cache, &MessageCacheStore::conversationChanged, this, [this](const QString& id) {
        if (id.isEmpty() || id == m_state.conversationId)
            recomputeVisible();
    });
    // Without an agent store there is no hold to end, no activity to report and no reply
    // analytics.
    if (!m_state.agent)
        return;
    connect(m_state.agent, &AgentTypingStore::changed, this, [this](const QString& id) {
        if (id != m_state.conversationId)
            return;
        recomputeVisible(); // a hold that ends lets its messages through
        Q_EMIT agentActivityChanged();
    });
    connect(
        m_state.agent, &AgentTypingStore::aiReplyArrived, this,
        [this](const QString& id, const QString& messageId, double seq, const QString& text, qint64 waited) {
            if (id != m_state.conversationId)
                return;
            m_state.track(CHAT_AI_REPLY_ARRIVED, {{u"conversation_id"_s, id},
                                                  {u"message_id"_s, messageId},
                                                  {u"conversation_seq"_s, seq},
                                                  {u"text_length"_s, text.size()},
                                                  {u"wait_ms"_s, waited}});
        });
}

ChatTimeline::~ChatTimeline() = default;

// The QPointer goes null once the timeline is deleted; `destroying` covers the stretch while the
// session is being torn down, before that happens.
bool ChatTimeline::live(const QPointer<ChatTimeline>& timeline) {
    return timeline && !timeline->m_state.destroying;
}

// ---- Opening and closing ----------------------------------------------------------------------------

void ChatTimeline::bind() {
    // Replacing the previous hooks destroys them, which undoes the last conversation's
    // subscriptions and open mark before the new ones are made.
    m_hooks = std::make_unique<ConversationHooks>(m_state.realtime.data());
    if (m_state.services.openRegistry)
        m_hooks->setRelease(m_state.services.openRegistry->markConversationOpen(m_state.conversationId));
    core::RealtimeManager* realtime = m_hooks->realtime();
    if (!realtime)
        return;
    m_hooks->addSubscription(
        realtime->subscribe([this](const core::ImOutboxEvent& event) { onRealtimeEvent(event); }));
    m_hooks->addSubscription(
        realtime->subscribeStatus([this](const QString& status) { onWsStatus(status); }));
    m_hooks->addSubscription(realtime->subscribeResync(
        [this] { core::fireAndForget(catchUp(QStringLiteral("resync")), QStringLiteral("chat resync")); }));
    // The current status is applied at once, so polling is decided without waiting for the first
    // status change.
    onWsStatus(realtime->getStatus());
}

void ChatTimeline::unbind() {
    m_pollTimer.stop();
    // Resetting the hooks runs the unsubscribes and the open registry release.
    m_hooks.reset();
    ++m_generation; // an opening still running belongs to the conversation let go
}

// Nothing to run once the chat let go of its conversation: a late caller (a refused delete, the
// screen's retry) finds it closed.
void ChatTimeline::reload() {
    if (m_state.conversationId.isEmpty() || !bound())
        return;
    // The new generation makes every earlier opening's current() check fail after its next await.
    core::fireAndForget(runOpening(++m_generation), QStringLiteral("chat opening"));
}

QCoro::Task<void> ChatTimeline::runOpening(quint64 generation) {
    QPointer<ChatTimeline> self(this);
    const QString conversationId = m_state.conversationId;
    MessageCacheStore* cache = m_state.cache;
    if (!cache)
        co_return;
    core::ImApi* api = m_state.services.api;
    // Checked after each await: the opening stops if the timeline is gone, a newer opening or an
    // unbind changed the generation, or another conversation is open.
    auto current = [&] {
        return live(self) && m_generation == generation && m_state.conversationId == conversationId;
    };
    const bool warm = beginOpening(conversationId);
    // A warm open keeps showing cached messages in "ready", so only a cold open shows the error.
    auto fail = [&](const Error& error) {
        if (!warm)
            setPhase(kError, error.message);
    };

    auto endpointTask = core::registerEndpoint(*api, *m_state.services.storage);
    const Result<QString> endpoint = co_await endpointTask;
    if (!current())
        co_return;
    if (!endpoint.ok()) {
        fail(endpoint.error());
        co_return;
    }
    // Sends and read reports take the endpoint from the target, so a target must have been bound
    // before the opening runs.
    m_state.target->endpointId = endpoint.value();

    auto participantsTask = api->listParticipants(conversationId);
    const Result<core::ImParticipantList> participants = co_await participantsTask;
    if (!current())
        co_return;
    if (!participants.ok()) {
        fail(participants.error());
        co_return;
    }
    applyParticipants(conversationId, participants.value());
    // Run after the participants arrive, since it needs the AI participant ids.
    resolveFinishedReply();

    // The catch-up here skips its own read report; the read position is then reported once, at the
    // newest loaded seq, even when the catch-up brought nothing.
    if (warm) {
        auto catchUpTask = runCatchUp(QStringLiteral("enter"), false);
        co_await catchUpTask;
        if (current())
            reportRead(m_state.newestLoadedSeq());
        co_return;
    }

    auto pageTask = api->fetchMessages(conversationId, pageAfter(std::nullopt));
    const Result<core::ImMessagePage> page = co_await pageTask;
    if (!current())
        co_return;
    if (!page.ok()) {
        fail(page.error());
        co_return;
    }
    // A page without hasMore counts as having nothing older.
    cache->seed(conversationId, page->items, page->hasMore.value_or(false));
    reportRead(core::maxSeq(page->items));
    // Ready is set only after seeding, so the loading phase lasts until the cache holds the page.
    setPhase(kReady);
}

// Forgets the endpoint and shows what the cache knows at once; true when it holds messages (a warm
// open, ready from the start).
bool ChatTimeline::beginOpening(const QString& conversationId) {
    MessageCacheStore& cache = *m_state.cache;
    // The endpoint is cleared until registration answers again for this opening.
    m_state.target->endpointId.clear();
    // Cached participants show at once; the server's list replaces them later in the opening.
    if (const auto known = cache.participants(conversationId))
        applyParticipants(conversationId, {known->myParticipantId, known->participants});
    // Older pages from an earlier visit are dropped, so the loaded list starts again from the
    // newest window.
    cache.setOlder(conversationId, {});
    const ConversationCache* entry = cache.entry(conversationId);
    // Warm means the cache already holds messages for this conversation; a cached entry with no
    // messages opens cold.
    const bool warm = entry && !entry->messages.isEmpty();
    setPhase(warm ? QString(kReady) : QString(kLoading));
    recomputeVisible();
    return warm;
}

void ChatTimeline::setPhase(const QString& phase, const QString& errorText) {
    // An unchanged phase and error text emit nothing and leave polling alone.
    if (m_phase == phase && m_errorText == errorText)
        return;
    m_phase = phase;
    m_errorText = errorText;
    Q_EMIT phaseChanged();
    // The phase gates polling, so every change re-checks it.
    updatePolling();
}

void ChatTimeline::applyParticipants(const QString& conversationId, const core::ImParticipantList& list) {
    m_state.myParticipantId = list.myParticipantId;
    m_state.participants = list.participants;
    m_state.aiParticipantIds = aiParticipantIdsOf(list.participants);
    if (m_state.target)
        m_state.target->participantId = list.myParticipantId;
    // Stored participants let the next open show them before the server answers.
    if (m_state.cache)
        m_state.cache->seedParticipants(conversationId, {list.participants, list.myParticipantId});
    Q_EMIT participantsChanged();
}

QCoro::Task<void> ChatTimeline::refreshParticipants() {
    QPointer<ChatTimeline> self(this);
    const QString conversationId = m_state.conversationId;
    auto task = m_state.services.api->listParticipants(conversationId);
    const Result<core::ImParticipantList> list = co_await task;
    // A failed refresh keeps the current list without reporting anything.
    if (!live(self) || m_state.conversationId != conversationId || !list.ok())
        co_return;
    applyParticipants(conversationId, list.value());
    resolveFinishedReply();
}

void ChatTimeline::resolveFinishedReply() {
    if (m_state.agent)
        m_state.agent->resolveFinishedReply(m_state.conversationId, m_state.visible,
                                            m_state.aiParticipantIds);
}

void ChatTimeline::reportRead(double seq) {
    // Nothing is reported for a seq of 0 or less, or before the user's participant id is known.
    if (seq <= 0 || m_state.myParticipantId.isEmpty())
        return;
    std::optional<QString> endpoint;
    // The endpoint goes along only once registration has set it.
    if (const QString endpointId = m_state.endpointId(); !endpointId.isEmpty())
        endpoint = endpointId;
    core::fireAndForget(
        m_state.services.api->markRead(m_state.conversationId, m_state.myParticipantId, seq, endpoint),
        QStringLiteral("chat read report"));
    if (m_state.services.clearConversationNotifications)
        m_state.services.clearConversationNotifications(m_state.conversationId);
}

// ---- Keeping current --------------------------------------------------------------------------------

QCoro::Task<void> ChatTimeline::catchUp(QString trigger) {
    // The public catch-up also reports the read position when the cursor moves.
    auto task = runCatchUp(std::move(trigger), true);
    co_await task;
}

QCoro::Task<void> ChatTimeline::runCatchUp(QString trigger, bool reportReadPosition) {
    QPointer<ChatTimeline> self(this);
    const QString conversationId = m_state.conversationId;
    MessageCacheStore* cache = m_state.cache;
    if (conversationId.isEmpty() || !cache)
        co_return;
    const ConversationCache* entry = cache->entry(conversationId);
    const std::optional<double> synced = entry ? entry->syncedSeq : std::nullopt;
    // Without a synced seq, the catch-up starts one page below the newest loaded message, never
    // below 0: newest 250 gives 150, newest 40 gives 0.
    const double start =
        synced ? *synced : std::max(0.0, core::maxSeq(cache->loadedMessages(conversationId)) - PAGE_SIZE);

    double cursor = start;
    ReceivedTally received;
    for (bool firstPage = true;; firstPage = false) {
        auto task = m_state.services.api->fetchMessages(conversationId, pageAfter(cursor));
        const Result<core::ImMessagePage> page = co_await task;
        if (!live(self) || m_state.conversationId != conversationId)
            co_return;
        if (!page.ok()) {
            m_state.track(CHAT_MESSAGE_SYNC_FAIL, {{u"conversation_id"_s, conversationId},
                                                   {u"after_seq"_s, cursor},
                                                   {u"trigger"_s, trigger},
                                                   {u"error"_s, page.error().message}});
            co_return;
        }
        // A gap is judged only on the first page after a known synced seq, where the seq following
        // it is expected to come next.
        if (firstPage && synced)
            reportGap(conversationId, start, page->items, trigger);
        if (page->items.isEmpty())
            break;
        received.add(page->items, m_state.aiParticipantIds, m_state.myParticipantId);
        cache->receiveNewMessages(conversationId, page->items);
        const double newest = core::maxSeq(page->items);
        // A page that does not move the cursor would loop for ever on a confused answer.
        if (newest <= cursor || !page->hasMore.value_or(false)) {
            cursor = std::max(cursor, newest);
            break;
        }
        cursor = newest;
    }

    // A failed page returns before this line, so the synced seq only moves after pages that
    // arrived.
    cache->advanceSyncedSeq(conversationId, cursor);
    if (received.count > 0)
        m_state.track(CHAT_MESSAGE_RECEIVED, {{u"conversation_id"_s, conversationId},
                                              {u"count"_s, received.count},
                                              {u"trigger"_s, trigger},
                                              {u"from_agent"_s, received.fromAgent},
                                              {u"from_other"_s, received.fromOther},
                                              {u"from_me"_s, received.fromMe}});
    resolveFinishedReply();
    // A read is reported only when the catch-up moved past its start.
    if (reportReadPosition && cursor > start)
        reportRead(cursor);
}

void ChatTimeline::reportGap(const QString& conversationId, double start, const QList<ImMessage>& firstPage,
                             const QString& trigger) {
    if (firstPage.isEmpty())
        return;
    const double first = firstPage.first().conversationSeq;
    // Example: start 200 and a first seq of 205 report a gap of 4 (seqs 201 to 204).
    if (first > start + 1)
        m_state.track(CHAT_MESSAGE_SYNC_GAP, {{u"conversation_id"_s, conversationId},
                                              {u"after_seq"_s, start},
                                              {u"first_seq"_s, first},
                                              {u"gap_size"_s, first - start - 1},
                                              {u"trigger"_s, trigger}});
}

void ChatTimeline::onRealtimeEvent(const core::ImOutboxEvent& event) {
    // Events without a conversation id, or for another conversation, are dropped.
    if (m_state.conversationId.isEmpty() ||
        event.conversationId.value_or(QString()) != m_state.conversationId)
        return;
    const QString& type = event.eventType;
    // Any message event starts a full catch-up; the event's payload is not read here.
    if (type.startsWith(QLatin1String("MESSAGE_")))
        core::fireAndForget(catchUp(QStringLiteral("ws")), QStringLiteral("chat catch-up"));
    else if (type == QLatin1String("PARTICIPANT_ADDED") || type == QLatin1String("PARTICIPANT_LEFT") ||
             type == QLatin1String("PARTICIPANT_UPDATED")) // a member's new name or look
        core::fireAndForget(refreshParticipants(), QStringLiteral("chat participants"));
    else if (type == QLatin1String("AGENT_REPLY_STARTED") || type == QLatin1String("ASSISTANT_REPLY_SKIPPED"))
        onAgentEvent(event);
}

void ChatTimeline::onAgentEvent(const core::ImOutboxEvent& event) {
    if (m_state.agent)
        m_state.agent->handleRealtimeEvent(event, m_state.visible, m_state.aiParticipantIds);
    if (event.eventType == QLatin1String("ASSISTANT_REPLY_SKIPPED") && m_state.interpret) {
        // A missing payload or key gives an empty message id.
        const QString skipped =
            event.payload.value_or(QJsonObject()).value(QLatin1String("queryImMessageId")).toString();
        m_state.interpret->replySkipped(m_state.conversationId, skipped, m_state.visible);
    }
}

void ChatTimeline::onWsStatus(const QString& status) {
    if (m_wsStatus != status) {
        m_wsStatus = status;
        Q_EMIT wsStatusChanged();
    }
    updatePolling();
}

void ChatTimeline::updatePolling() {
    // Polls only while a bound conversation is ready and the realtime status is not "ready";
    // "idle" without a manager counts as not ready.
    const bool poll =
        !m_state.conversationId.isEmpty() && bound() && m_phase == kReady && m_wsStatus != kReady;
    if (!poll) {
        m_pollTimer.stop();
        return;
    }
    // A running timer is left alone, so repeated calls do not restart its interval.
    if (m_pollTimer.isActive())
        return;
    // Each tick starts a catch-up and then re-checks the conditions, so a status or phase change
    // stops the timer.
    m_pollTimer.start(CHAT_POLL_INTERVAL_MS, [this] {
        core::fireAndForget(catchUp(QStringLiteral("poll")), QStringLiteral("chat poll"));
        updatePolling();
    });
}

// ---- What the chat shows ----------------------------------------------------------------------------

void ChatTimeline::recomputeVisible() {
    QList<ImMessage> visible =
        m_state.conversationId.isEmpty() ? QList<ImMessage>() : m_state.sourceMessages();
    if (m_state.agent) {
        const QStringList held = m_state.agent->holding(m_state.conversationId);
        if (!held.isEmpty())
            visible.removeIf([&](const ImMessage& m) { return held.contains(m.messageId); });
    }
    m_state.visible = std::move(visible);
    // The jump baseline is taken on every recompute, after the visible list is written.
    m_history->noteJumpBaseline();
    Q_EMIT messagesChanged();
}

QString ChatTimeline::agentActivity() const {
    return m_state.agent ? m_state.agent->phase(m_state.conversationId) : QString();
}

// ---- Leaving the jump window -------------------------------------------------------------------------

void ChatTimeline::returnToLatest() {
    if (m_state.conversationId.isEmpty())
        return;
    // Leaving the jump window changes the cache; the resync catch-up then fetches what arrived
    // during the detached stretch.
    if (m_state.cache)
        m_state.cache->exitDetached(m_state.conversationId);
    core::fireAndForget(catchUp(QStringLiteral("resync")), QStringLiteral("chat return to latest"));
}

} // namespace kiwa::messaging
