#include "chat_session.h"

#include "core/analytics.h"
#include "core/fire_and_forget.h"
#include "core/im/client_identity.h"
#include "core/im/im_api.h"
#include "core/im/im_log.h"
#include "core/im/merge_messages.h"
#include "core/im/outbox_journal.h"
#include "core/message_payload.h"
#include "core/realtime/realtime_manager.h"
#include "messaging/agent/agent_typing_store.h"
#include "messaging/agent/interpret_pending_store.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/conversation_open_registry.h"
#include "messaging/chat/recalled_draft_store.h"
#include "messaging/chat/reply_hold_hook.h"

#include <QJsonArray>
#include <QUrl>
#include <algorithm>

namespace kiwa::messaging {

using namespace Qt::Literals::StringLiterals;
using core::Error;
using core::ImMessage;
using core::Result;
using core::AnalyticsEvent::CHAT_AI_REPLY_ARRIVED;
using core::AnalyticsEvent::CHAT_HISTORY_LOAD;
using core::AnalyticsEvent::CHAT_MESSAGE_RECEIVED;
using core::AnalyticsEvent::CHAT_MESSAGE_SEND_CLICK;
using core::AnalyticsEvent::CHAT_MESSAGE_SEND_RESULT;
using core::AnalyticsEvent::CHAT_MESSAGE_SEND_RETRY;
using core::AnalyticsEvent::CHAT_MESSAGE_SYNC_FAIL;
using core::AnalyticsEvent::CHAT_MESSAGE_SYNC_GAP;
using core::AnalyticsEvent::CHAT_SEND_ENDPOINT_MISSING;
using core::AnalyticsEvent::CHAT_VOICE_UPLOAD;

namespace {

const QLatin1String kLoading("loading");
const QLatin1String kReady("ready");
const QLatin1String kError("error");
const QLatin1String kRiskBlocked("IM_MESSAGE_RISK_BLOCKED");

QStringList idsOf(const QList<core::OutboxItem>& items) {
    QStringList ids;
    for (const core::OutboxItem& item : items)
        ids.append(item.clientMessageId);
    return ids;
}

QJsonArray messageIdsOf(const QList<ImMessage>& messages) {
    QJsonArray ids;
    for (const ImMessage& m : messages)
        ids.append(m.messageId);
    return ids;
}

double minSeq(const QList<ImMessage>& messages) {
    double lowest = 0;
    for (const ImMessage& m : messages) {
        if (m.conversationSeq > 0 && (lowest == 0 || m.conversationSeq < lowest))
            lowest = m.conversationSeq;
    }
    return lowest;
}

// A service answer to a quoted send may leave the quote out; the local one stands in.
void attachQuote(ImMessage& message, const std::optional<core::ImQuotedMessage>& quote) {
    if (!quote || message.quotedMessage)
        return;
    message.quotedMessage = quote;
    if (!message.quotedMessageId)
        message.quotedMessageId = quote->messageId;
}

void settleJournaled(const std::shared_ptr<core::OutboxJournal>& journal, const QStringList& ids,
                     const Result<void>& outcome) {
    if (journal)
        journal->settle(ids, outcome);
}

// A journaled message as the chat shows it: a failed row to retry with the same client id.
PendingItem failedRowOf(const core::JournaledMessage& message) {
    PendingItem item;
    item.clientMessageId = message.clientMessageId;
    item.createdAt = message.enqueuedAt;
    item.quotedMessageId = message.quotedMessageId;
    if (message.isText()) {
        item.kind = PENDING_TEXT;
        item.text = message.text;
        item.failed = true;
        return item;
    }
    item.kind = message.kind == core::JOURNAL_KIND_VOICE ? QString(PENDING_VOICE) : QString(PENDING_IMAGE);
    item.localUri = QUrl::fromLocalFile(message.filePath).toString();
    item.width = message.width;
    item.height = message.height;
    item.durationMs = message.durationMs;
    item.uploadState = UPLOAD_FAILED;
    item.remoteUrl = message.remoteUrl;
    item.remoteObjectKey = message.remoteObjectKey;
    return item;
}

} // namespace

// What a send needs when it runs, possibly after the session is gone.
struct ChatSession::SendTarget {
    core::ImApi* api = nullptr;
    core::Clock* clock = nullptr;
    QPointer<MessageCacheStore> cache;
    std::shared_ptr<core::OutboxJournal> journal;
    QString conversationId;
    QString endpointId;
    QString participantId;
    bool ready() const { return !endpointId.isEmpty() && !participantId.isEmpty(); }
};

// Everything tied to the open conversation, undone in one place.
struct ChatSession::Binding {
    std::function<void()> releaseOpen;
    QList<std::function<void()>> unsubscribe;
    QPointer<core::RealtimeManager> realtime; // the subscriptions die with it
    ~Binding() {
        for (auto& undo : unsubscribe) {
            if (undo && realtime)
                undo();
        }
        if (releaseOpen)
            releaseOpen();
    }
};

ChatSession::ChatSession(ChatServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_wsStatus(m_services.realtime ? m_services.realtime->getStatus() : QStringLiteral("idle"))
    , m_pollTimer(*m_services.clock) {
    Q_ASSERT(m_services.api && m_services.storage && m_services.clock && m_services.cache);
    m_cache = m_services.cache;
    m_agent = m_services.agent;
    m_interpret = m_services.interpret;
    m_drafts = m_services.recalledDrafts;
    m_realtime = m_services.realtime;
    connect(m_services.cache, &MessageCacheStore::conversationChanged, this, [this](const QString& id) {
        if (id.isEmpty() || id == m_conversationId)
            recomputeVisible();
    });
    if (m_agent) {
        connect(m_agent, &AgentTypingStore::changed, this, [this](const QString& id) {
            if (id != m_conversationId)
                return;
            recomputeVisible(); // a hold that ends lets its messages through
            Q_EMIT agentActivityChanged();
        });
        connect(m_agent, &AgentTypingStore::aiReplyArrived, this,
                [this](const QString& id, const QString& messageId, double seq, const QString& text,
                       qint64 waited) {
                    if (id != m_conversationId)
                        return;
                    track(CHAT_AI_REPLY_ARRIVED, {{u"conversation_id"_s, id},
                                                  {u"message_id"_s, messageId},
                                                  {u"conversation_seq"_s, seq},
                                                  {u"text_length"_s, text.size()},
                                                  {u"wait_ms"_s, waited}});
                });
    }
}

ChatSession::~ChatSession() {
    // The outbox flush started by close() runs on; it must not report back into a dying session.
    m_destroying = true;
    close();
}

ChatSession* ChatSession::live(const QPointer<ChatSession>& session) {
    return session && !session->m_destroying ? session.data() : nullptr;
}

const ConversationCache* ChatSession::entryOf(const QString& conversationId) const {
    return m_cache ? m_cache->entry(conversationId) : nullptr;
}

QList<ImMessage> ChatSession::loadedOf(const QString& conversationId) const {
    return m_cache ? m_cache->loadedMessages(conversationId) : QList<ImMessage>();
}

// ---- Opening and closing ----------------------------------------------------------------------------

void ChatSession::open(const QString& conversationId) {
    if (conversationId == m_conversationId && m_binding)
        return;
    close();
    m_conversationId = conversationId;
    Q_EMIT conversationIdChanged();
    if (conversationId.isEmpty())
        return;
    bindConversation();
    reload();
}

void ChatSession::close() {
    if (m_outbox) {
        // The flush runs on the outbox's lane, which outlives the outbox itself.
        auto flush = m_outbox->flushNow();
        m_outbox.reset();
        core::fireAndForget(std::move(flush), QStringLiteral("chat outbox flush on leave"));
    }
    unbindConversation();
}

void ChatSession::bindConversation() {
    const QString conversationId = m_conversationId;
    m_binding = std::make_unique<Binding>();
    if (m_services.openRegistry)
        m_binding->releaseOpen = m_services.openRegistry->markConversationOpen(conversationId);

    m_target = std::make_shared<SendTarget>();
    m_target->api = m_services.api;
    m_target->clock = m_services.clock;
    m_target->cache = m_services.cache;
    m_target->journal = m_services.journal;
    m_target->conversationId = conversationId;

    core::OutboxConfig config;
    config.flush = [self = QPointer<ChatSession>(this), target = m_target](QList<core::OutboxItem> items) {
        return flushTexts(self, target, std::move(items));
    };
    if (m_services.journal)
        config = m_services.journal->attach(conversationId, std::move(config));
    m_outbox = std::make_unique<core::Outbox>(*m_services.clock, std::move(config));
    restoreFailedRows(conversationId);

    if (core::RealtimeManager* realtime = m_realtime.data()) {
        m_binding->realtime = realtime;
        m_binding->unsubscribe.append(
            realtime->subscribe([this](const core::ImOutboxEvent& event) { onRealtimeEvent(event); }));
        m_binding->unsubscribe.append(
            realtime->subscribeStatus([this](const QString& status) { onWsStatus(status); }));
        m_binding->unsubscribe.append(realtime->subscribeAppState([this](const QString& appState) {
            if (appState != core::APP_STATE_FG)
                flushOutbox();
        }));
        m_binding->unsubscribe.append(realtime->subscribeResync([this] {
            core::fireAndForget(catchUp(QStringLiteral("resync")), QStringLiteral("chat resync"));
        }));
        onWsStatus(realtime->getStatus());
    }
}

void ChatSession::unbindConversation() {
    m_pollTimer.stop();
    m_binding.reset();
    m_target.reset();
    m_endpointId.clear();
}

void ChatSession::reload() {
    if (m_conversationId.isEmpty())
        return;
    core::fireAndForget(runOpening(++m_generation), QStringLiteral("chat opening"));
}

QCoro::Task<void> ChatSession::runOpening(quint64 generation) {
    QPointer<ChatSession> self(this);
    const QString conversationId = m_conversationId;
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return;
    core::ImApi* api = m_services.api;
    auto current = [&] {
        return live(self) && m_generation == generation && m_conversationId == conversationId;
    };

    m_endpointId.clear();
    m_target->endpointId.clear();
    if (const auto known = cache->participants(conversationId)) {
        core::ImParticipantList list{known->myParticipantId, known->participants};
        applyParticipants(conversationId, list);
    }
    cache->setOlder(conversationId, {});
    const ConversationCache* entry = cache->entry(conversationId);
    const bool warm = entry && !entry->messages.isEmpty();
    setPhase(warm ? QString(kReady) : QString(kLoading));
    recomputeVisible();

    auto fail = [&](const Error& error) {
        if (!warm)
            setPhase(kError, error.message);
    };

    auto endpointTask = core::registerEndpoint(*api, *m_services.storage);
    const Result<QString> endpoint = co_await endpointTask;
    if (!current())
        co_return;
    if (!endpoint.ok()) {
        fail(endpoint.error());
        co_return;
    }
    m_endpointId = endpoint.value();
    m_target->endpointId = m_endpointId;

    auto participantsTask = api->listParticipants(conversationId);
    const Result<core::ImParticipantList> participants = co_await participantsTask;
    if (!current())
        co_return;
    if (!participants.ok()) {
        fail(participants.error());
        co_return;
    }
    applyParticipants(conversationId, participants.value());
    if (m_agent)
        m_agent->resolveFinishedReply(conversationId, m_visible, m_aiParticipantIds);

    if (warm) {
        auto catchUpTask = runCatchUp(QStringLiteral("enter"), false);
        co_await catchUpTask;
        if (!current())
            co_return;
        reportRead(newestLoadedSeq());
        co_return;
    }

    core::FetchMessagesQuery newest;
    newest.limit = PAGE_SIZE;
    auto pageTask = api->fetchMessages(conversationId, newest);
    const Result<core::ImMessagePage> page = co_await pageTask;
    if (!current())
        co_return;
    if (!page.ok()) {
        fail(page.error());
        co_return;
    }
    cache->seed(conversationId, page->items, page->hasMore.value_or(false));
    reportRead(core::maxSeq(page->items));
    setPhase(kReady);
}

void ChatSession::setPhase(const QString& phase, const QString& errorText) {
    if (m_phase == phase && m_errorText == errorText)
        return;
    m_phase = phase;
    m_errorText = errorText;
    Q_EMIT phaseChanged();
    updatePolling();
}

void ChatSession::applyParticipants(const QString& conversationId, const core::ImParticipantList& list) {
    m_myParticipantId = list.myParticipantId;
    m_participants = list.participants;
    m_aiParticipantIds = aiParticipantIdsOf(list.participants);
    if (m_target)
        m_target->participantId = m_myParticipantId;
    if (m_cache)
        m_cache->seedParticipants(conversationId, {list.participants, list.myParticipantId});
    Q_EMIT participantsChanged();
}

QCoro::Task<void> ChatSession::refreshParticipants() {
    QPointer<ChatSession> self(this);
    const QString conversationId = m_conversationId;
    auto task = m_services.api->listParticipants(conversationId);
    const Result<core::ImParticipantList> list = co_await task;
    if (!live(self) || m_conversationId != conversationId || !list.ok())
        co_return;
    applyParticipants(conversationId, list.value());
    if (m_agent)
        m_agent->resolveFinishedReply(conversationId, m_visible, m_aiParticipantIds);
}

void ChatSession::reportRead(double seq) {
    if (seq <= 0 || m_myParticipantId.isEmpty())
        return;
    std::optional<QString> endpoint;
    if (!m_endpointId.isEmpty())
        endpoint = m_endpointId;
    core::fireAndForget(m_services.api->markRead(m_conversationId, m_myParticipantId, seq, endpoint),
                        QStringLiteral("chat read report"));
    if (m_services.clearConversationNotifications)
        m_services.clearConversationNotifications(m_conversationId);
}

// ---- Keeping current --------------------------------------------------------------------------------

QCoro::Task<void> ChatSession::catchUp(QString trigger) {
    auto task = runCatchUp(std::move(trigger), true);
    co_await task;
}

QCoro::Task<void> ChatSession::runCatchUp(QString trigger, bool reportReadPosition) {
    QPointer<ChatSession> self(this);
    const QString conversationId = m_conversationId;
    if (conversationId.isEmpty())
        co_return;
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return;
    core::ImApi* api = m_services.api;

    const ConversationCache* entry = cache->entry(conversationId);
    const std::optional<double> synced = entry ? entry->syncedSeq : std::nullopt;
    const double start =
        synced ? *synced : std::max(0.0, core::maxSeq(cache->loadedMessages(conversationId)) - PAGE_SIZE);

    double cursor = start;
    int received = 0;
    bool fromAgent = false, fromOther = false, fromMe = false;
    bool firstPage = true;
    while (true) {
        core::FetchMessagesQuery query;
        query.afterSeq = cursor;
        query.limit = PAGE_SIZE;
        auto task = api->fetchMessages(conversationId, query);
        const Result<core::ImMessagePage> page = co_await task;
        if (!live(self) || m_conversationId != conversationId)
            co_return;
        if (!page.ok()) {
            track(CHAT_MESSAGE_SYNC_FAIL, {{u"conversation_id"_s, conversationId},
                                           {u"after_seq"_s, cursor},
                                           {u"trigger"_s, trigger},
                                           {u"error"_s, page.error().message}});
            co_return;
        }
        const QList<ImMessage>& items = page->items;
        if (firstPage && synced && !items.isEmpty()) {
            const double first = items.first().conversationSeq;
            if (first > start + 1)
                track(CHAT_MESSAGE_SYNC_GAP, {{u"conversation_id"_s, conversationId},
                                              {u"after_seq"_s, start},
                                              {u"first_seq"_s, first},
                                              {u"gap_size"_s, first - start - 1},
                                              {u"trigger"_s, trigger}});
        }
        firstPage = false;
        if (items.isEmpty())
            break;
        for (const ImMessage& m : items) {
            const QString sender = m.senderParticipantId.value_or(QString());
            if (m_aiParticipantIds.contains(sender))
                fromAgent = true;
            else if (!m_myParticipantId.isEmpty() && sender == m_myParticipantId)
                fromMe = true;
            else
                fromOther = true;
        }
        received += int(items.size());
        cache->receiveNewMessages(conversationId, items);
        const double newest = core::maxSeq(items);
        // A page that does not move the cursor would loop for ever on a confused answer.
        if (newest <= cursor || !page->hasMore.value_or(false)) {
            cursor = std::max(cursor, newest);
            break;
        }
        cursor = newest;
    }

    cache->advanceSyncedSeq(conversationId, cursor);
    if (received > 0)
        track(CHAT_MESSAGE_RECEIVED, {{u"conversation_id"_s, conversationId},
                                      {u"count"_s, received},
                                      {u"trigger"_s, trigger},
                                      {u"from_agent"_s, fromAgent},
                                      {u"from_other"_s, fromOther},
                                      {u"from_me"_s, fromMe}});
    if (m_agent)
        m_agent->resolveFinishedReply(conversationId, m_visible, m_aiParticipantIds);
    if (reportReadPosition && cursor > start)
        reportRead(cursor);
}

void ChatSession::onRealtimeEvent(const core::ImOutboxEvent& event) {
    if (m_conversationId.isEmpty() || event.conversationId.value_or(QString()) != m_conversationId)
        return;
    const QString& type = event.eventType;
    if (type.startsWith(QLatin1String("MESSAGE_"))) {
        core::fireAndForget(catchUp(QStringLiteral("ws")), QStringLiteral("chat catch-up"));
    } else if (type == QLatin1String("PARTICIPANT_ADDED") || type == QLatin1String("PARTICIPANT_LEFT")) {
        core::fireAndForget(refreshParticipants(), QStringLiteral("chat participants"));
    } else if (type == QLatin1String("AGENT_REPLY_STARTED") ||
               type == QLatin1String("ASSISTANT_REPLY_SKIPPED")) {
        if (m_agent)
            m_agent->handleRealtimeEvent(event, m_visible, m_aiParticipantIds);
        if (type == QLatin1String("ASSISTANT_REPLY_SKIPPED") && m_interpret) {
            const QString skipped =
                event.payload.value_or(QJsonObject()).value(QLatin1String("queryImMessageId")).toString();
            m_interpret->replySkipped(m_conversationId, skipped, m_visible);
        }
    }
}

void ChatSession::onWsStatus(const QString& status) {
    if (m_wsStatus != status) {
        m_wsStatus = status;
        Q_EMIT wsStatusChanged();
    }
    updatePolling();
}

void ChatSession::updatePolling() {
    const bool poll = !m_conversationId.isEmpty() && m_binding && m_phase == kReady && m_wsStatus != kReady;
    if (!poll) {
        m_pollTimer.stop();
        return;
    }
    if (m_pollTimer.isActive())
        return;
    m_pollTimer.start(CHAT_POLL_INTERVAL_MS, [this] {
        core::fireAndForget(catchUp(QStringLiteral("poll")), QStringLiteral("chat poll"));
        updatePolling();
    });
}

// ---- What the chat shows ----------------------------------------------------------------------------

QList<ImMessage> ChatSession::sourceMessages() const {
    const ConversationCache* entry = entryOf(m_conversationId);
    if (!entry)
        return {};
    if (entry->detached)
        return entry->detached->messages;
    return loadedOf(m_conversationId);
}

void ChatSession::recomputeVisible() {
    QList<ImMessage> visible = m_conversationId.isEmpty() ? QList<ImMessage>() : sourceMessages();
    if (m_agent) {
        const QStringList held = m_agent->holding(m_conversationId);
        if (!held.isEmpty())
            visible.removeIf([&](const ImMessage& m) { return held.contains(m.messageId); });
    }
    m_visible = std::move(visible);
    noteJumpBaseline();
    Q_EMIT messagesChanged();
}

void ChatSession::noteJumpBaseline() {
    const ConversationCache* entry = m_conversationId.isEmpty() ? nullptr : entryOf(m_conversationId);
    if (!entry || !entry->detached) {
        m_latestSeqAtJump.reset();
        return;
    }
    if (!m_latestSeqAtJump)
        m_latestSeqAtJump = entry->messages.isEmpty() ? 0.0 : entry->messages.last().conversationSeq;
}

int ChatSession::arrivedSinceJump() const {
    const ConversationCache* entry = entryOf(m_conversationId);
    if (!entry || !entry->detached || !m_latestSeqAtJump)
        return 0;
    const double baseline = *m_latestSeqAtJump;
    return int(std::count_if(entry->messages.cbegin(), entry->messages.cend(),
                             [baseline](const ImMessage& m) { return m.conversationSeq > baseline; }));
}

double ChatSession::newestLoadedSeq() const {
    return core::maxSeq(loadedOf(m_conversationId));
}

bool ChatSession::readyForSending() const {
    return m_target && m_target->ready();
}

QString ChatSession::agentActivity() const {
    return m_agent ? m_agent->phase(m_conversationId) : QString();
}

bool ChatSession::hasMoreOlder() const {
    const ConversationCache* entry = entryOf(m_conversationId);
    if (!entry)
        return false;
    return entry->detached ? entry->detached->hasMoreBefore : entry->hasMoreOlder;
}

bool ChatSession::detached() const {
    const ConversationCache* entry = entryOf(m_conversationId);
    return entry && entry->detached;
}

bool ChatSession::detachedHasMoreAfter() const {
    const ConversationCache* entry = entryOf(m_conversationId);
    return entry && entry->detached && entry->detached->hasMoreAfter;
}

std::optional<double> ChatSession::jumpAnchorSeq() const {
    const ConversationCache* entry = entryOf(m_conversationId);
    if (!entry || !entry->detached)
        return std::nullopt;
    return entry->detached->anchorSeq;
}

const QList<PendingItem>& ChatSession::pending() const {
    static const QList<PendingItem> none;
    const auto it = m_pendingByConversation.constFind(m_conversationId);
    return it == m_pendingByConversation.cend() ? none : it.value();
}

// ---- Pending items ----------------------------------------------------------------------------------

PendingItem* ChatSession::findPending(const QString& conversationId, const QString& clientMessageId) {
    for (PendingItem& item : pendingOf(conversationId)) {
        if (item.clientMessageId == clientMessageId)
            return &item;
    }
    return nullptr;
}

void ChatSession::addPending(const PendingItem& item) {
    pendingOf(m_conversationId).append(item);
    Q_EMIT pendingChanged();
}

void ChatSession::removePending(const QString& conversationId, const QStringList& clientMessageIds) {
    if (pendingOf(conversationId).removeIf([&](const PendingItem& item) {
            return clientMessageIds.contains(item.clientMessageId);
        }) > 0)
        Q_EMIT pendingChanged();
}

void ChatSession::markFailed(const QString& conversationId, const QStringList& clientMessageIds) {
    // The user sees these fail: after a restart they come back failed, never sent by themselves.
    if (m_services.journal)
        Q_UNUSED(m_services.journal->setFailed(clientMessageIds, true));
    for (PendingItem& item : pendingOf(conversationId)) {
        if (!clientMessageIds.contains(item.clientMessageId))
            continue;
        if (item.kind == PENDING_IMAGE || item.kind == PENDING_VOICE)
            item.uploadState = UPLOAD_FAILED;
        else
            item.failed = true;
    }
    Q_EMIT pendingChanged();
}

void ChatSession::restoreFailedRows(const QString& conversationId) {
    if (!m_services.journal)
        return;
    const QList<ImMessage> loaded = loadedOf(conversationId);
    bool added = false;
    for (const core::JournaledMessage& message : m_services.journal->pending(conversationId)) {
        if (!message.failed || findPending(conversationId, message.clientMessageId))
            continue;
        PendingItem item = failedRowOf(message);
        for (const ImMessage& quoted : loaded) {
            if (item.quotedMessageId && quoted.messageId == *item.quotedMessageId)
                item.quotedMessage = quoteOf(quoted);
        }
        pendingOf(conversationId).append(item);
        added = true;
    }
    if (added)
        Q_EMIT pendingChanged();
}

void ChatSession::journalMedia(const PendingItem& item) {
    if (!m_services.journal || item.localUri.isEmpty())
        return;
    core::JournaledMessage message;
    message.conversationId = m_conversationId;
    message.clientMessageId = item.clientMessageId;
    message.quotedMessageId = item.quotedMessageId;
    message.enqueuedAt = item.createdAt;
    message.kind =
        item.kind == PENDING_VOICE ? QString(core::JOURNAL_KIND_VOICE) : QString(core::JOURNAL_KIND_IMAGE);
    message.width = item.width;
    message.height = item.height;
    message.durationMs = item.durationMs;
    if (item.remoteUrl && !item.remoteUrl->isEmpty()) {
        message.remoteUrl = item.remoteUrl;
        message.remoteObjectKey = item.remoteObjectKey;
    }
    const Result<void> kept = m_services.journal->recordWithFile(message, item.localUri);
    if (!kept.ok())
        qCWarning(core::lcIm).noquote()
            << "a picture or voice message will not survive a crash:" << kept.error().message;
}

// ---- Sending ----------------------------------------------------------------------------------------

void ChatSession::bump() {
    if (m_services.bumpLastMessageAt)
        m_services.bumpLastMessageAt(m_conversationId);
}

void ChatSession::leaveDetached() {
    if (detached())
        m_cache->exitDetached(m_conversationId);
}

void ChatSession::runAfterOutbox(std::function<QCoro::Task<Result<void>>()> task, const QString& label) {
    if (!m_outbox)
        return;
    core::fireAndForget(m_outbox->runAfterFlush(std::move(task)), label);
}

void ChatSession::sendText(const QString& raw, std::optional<ImMessage> quote) {
    const QString text = raw.trimmed();
    if (text.isEmpty() || !m_outbox)
        return;
    leaveDetached();
    bump();
    PendingItem item;
    item.kind = PENDING_TEXT;
    item.clientMessageId = core::newClientMessageId();
    item.createdAt = m_services.clock->now();
    item.text = text;
    if (quote) {
        item.quotedMessageId = quote->messageId;
        item.quotedMessage = quoteOf(*quote);
    }
    track(CHAT_MESSAGE_SEND_CLICK, {{u"conversation_id"_s, m_conversationId},
                                    {u"message_type"_s, u"TEXT"_s},
                                    {u"text_length"_s, text.size()},
                                    {u"has_quote"_s, bool(quote)}});
    addPending(item);
    if (!quote) {
        m_outbox->enqueue({item.clientMessageId, text, item.createdAt});
        return;
    }
    if (m_services.journal)
        Q_UNUSED(m_services.journal->record(
            {m_conversationId, item.clientMessageId, text, item.quotedMessageId, item.createdAt}));
    runAfterOutbox([self = QPointer<ChatSession>(this), target = m_target,
                    item] { return sendSingleText(self, target, item); },
                   QStringLiteral("chat quoted send"));
}

void ChatSession::flushOutbox() {
    if (m_outbox && m_outbox->pendingCount() > 0)
        core::fireAndForget(m_outbox->flushNow(), QStringLiteral("chat outbox flush"));
}

void ChatSession::notifyTyping() {
    if (m_outbox)
        m_outbox->postponeOnTyping();
}

bool ChatSession::readyToSend(const QString& conversationId, const QStringList& clientMessageIds,
                              const QString& text, bool askLooking) {
    if (!m_target || m_target->conversationId != conversationId || !m_target->ready()) {
        markFailed(conversationId, clientMessageIds);
        track(CHAT_SEND_ENDPOINT_MISSING,
              {{u"conversation_id"_s, conversationId}, {u"dropped"_s, clientMessageIds.size()}});
        return false;
    }
    if (askLooking && m_agent && conversationId == m_conversationId &&
        (!m_shouldShowLooking || m_shouldShowLooking(text)))
        m_agent->setLooking(conversationId, newestLoadedSeq());
    return true;
}

void ChatSession::onSent(const QString& conversationId, const QStringList& clientMessageIds,
                         const QList<ImMessage>& sent, const QString& messageType, qint64 startedAt) {
    removePending(conversationId, clientMessageIds);
    track(CHAT_MESSAGE_SEND_RESULT, {{u"conversation_id"_s, conversationId},
                                     {u"success"_s, true},
                                     {u"message_type"_s, messageType},
                                     {u"batch_size"_s, clientMessageIds.size()},
                                     {u"duration_ms"_s, m_services.clock->monotonicMs() - startedAt},
                                     {u"message_ids"_s, messageIdsOf(sent)},
                                     {u"is_first_send"_s, !m_sentOnce}});
    m_sentOnce = true;
    if (m_agent && conversationId == m_conversationId)
        m_agent->resolveFinishedReply(conversationId, m_visible, m_aiParticipantIds);
}

void ChatSession::onSendFailed(const QString& conversationId, const QStringList& clientMessageIds,
                               const Error& error, const QString& messageType, bool riskToast) {
    markFailed(conversationId, clientMessageIds);
    if (m_agent)
        m_agent->clearTyping(conversationId);
    track(CHAT_MESSAGE_SEND_RESULT, {{u"conversation_id"_s, conversationId},
                                     {u"success"_s, false},
                                     {u"message_type"_s, messageType},
                                     {u"batch_size"_s, clientMessageIds.size()},
                                     {u"error_code"_s, double(error.code.value_or(-1))},
                                     {u"error_message"_s, error.message}});
    if (riskToast && error.code == 400 && error.message == kRiskBlocked && conversationId == m_conversationId)
        Q_EMIT notice(QStringLiteral("chat.sendRiskBlocked"));
}

// Whether the send can go: the endpoint and the sender are known. Otherwise its items are marked
// failed (they stay journaled, so the texts are not lost: a retry or the next start sends them);
// when it can, the agent's "looking" may start with the text.
bool ChatSession::beginSend(const QPointer<ChatSession>& self, const SendTarget& target,
                            const QStringList& ids, const QString& text) {
    ChatSession* session = live(self);
    if (!target.ready()) {
        if (session)
            session->readyToSend(target.conversationId, ids, {}, false);
        return false;
    }
    if (session)
        session->readyToSend(target.conversationId, ids, text, true);
    return true;
}

Error ChatSession::notRegisteredYet() {
    return Error::network(QStringLiteral("the chat endpoint is not registered yet"));
}

QCoro::Task<Result<void>> ChatSession::flushTexts(QPointer<ChatSession> self,
                                                  std::shared_ptr<SendTarget> target,
                                                  QList<core::OutboxItem> items) {
    const QStringList ids = idsOf(items);
    QStringList texts;
    for (const core::OutboxItem& item : items)
        texts.append(item.text);
    if (!beginSend(self, *target, ids, texts.join(u'\n')))
        co_return notRegisteredYet();
    QList<core::ImBatchItem> batch;
    for (const core::OutboxItem& item : items)
        batch.append({item.clientMessageId, std::nullopt, item.text});
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = target->api->sendBatchMessages(target->conversationId, target->endpointId,
                                               target->participantId, batch);
    const Result<QList<ImMessage>> sent = co_await task;
    if (!sent.ok()) {
        if (live(self))
            self->onSendFailed(target->conversationId, ids, sent.error(), QStringLiteral("TEXT"), true);
        co_return sent.error();
    }
    if (target->cache)
        target->cache->mergeDelta(target->conversationId, sent.value());
    if (live(self))
        self->onSent(target->conversationId, ids, sent.value(), QStringLiteral("TEXT"), startedAt);
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> ChatSession::sendSingleText(QPointer<ChatSession> self,
                                                      std::shared_ptr<SendTarget> target, PendingItem item) {
    const QStringList ids{item.clientMessageId};
    if (!beginSend(self, *target, ids, item.text))
        co_return notRegisteredYet();
    core::ImSendEnvelope envelope{target->conversationId, target->endpointId, target->participantId,
                                  item.clientMessageId, item.quotedMessageId};
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = target->api->sendTextMessage(envelope, item.text);
    Result<ImMessage> sent = co_await task;
    const Result<void> outcome = sent.ok() ? Result<void>::success() : Result<void>(sent.error());
    settleJournaled(target->journal, ids, outcome);
    if (!sent.ok()) {
        if (live(self))
            self->onSendFailed(target->conversationId, ids, sent.error(), QStringLiteral("TEXT"), true);
        co_return sent.error();
    }
    ImMessage message = sent.value();
    attachQuote(message, item.quotedMessage);
    if (target->cache)
        target->cache->mergeDelta(target->conversationId, {message});
    if (live(self))
        self->onSent(target->conversationId, ids, {message}, QStringLiteral("TEXT"), startedAt);
    co_return Result<void>::success();
}

void ChatSession::sendComposed(const QString& raw, const QList<ComposedImage>& images,
                               std::optional<ImMessage> quote) {
    if (!m_outbox)
        return;
    leaveDetached();
    const QString text = raw.trimmed();
    if (text.isEmpty() && images.isEmpty())
        return;
    bump();

    QList<BatchEntry> entries;
    QStringList drainedIds;
    if (!quote) {
        for (const core::OutboxItem& queued : m_outbox->drainItems()) {
            entries.append({queued.clientMessageId, queued.text, std::nullopt, std::nullopt});
            drainedIds.append(queued.clientMessageId);
        }
    }
    const std::optional<core::ImQuotedMessage> localQuote =
        quote ? std::optional<core::ImQuotedMessage>(quoteOf(*quote)) : std::nullopt;
    const qint64 now = m_services.clock->now();
    for (const ComposedImage& image : images) {
        PendingItem item;
        item.kind = PENDING_IMAGE;
        item.clientMessageId =
            image.clientMessageId.isEmpty() ? core::newClientMessageId() : image.clientMessageId;
        item.createdAt = now;
        item.localUri = image.localUri;
        item.width = image.width;
        item.height = image.height;
        item.uploadState = UPLOAD_SENDING;
        item.remoteUrl = image.remote.url;
        item.remoteObjectKey = image.remote.objectKey;
        addPending(item);
        entries.append({item.clientMessageId, std::nullopt, image, std::nullopt});
    }
    if (!text.isEmpty()) {
        PendingItem item;
        item.kind = PENDING_TEXT;
        item.clientMessageId = core::newClientMessageId();
        item.createdAt = now;
        item.text = text;
        addPending(item);
        entries.append({item.clientMessageId, text, std::nullopt, std::nullopt});
    }
    // The quote goes on the new text, or on the last item when there is none.
    if (localQuote) {
        BatchEntry& carrier = entries.last();
        carrier.quote = localQuote;
        if (PendingItem* item = findPending(m_conversationId, carrier.clientMessageId)) {
            item->quotedMessageId = localQuote->messageId;
            item->quotedMessage = localQuote;
        }
    }
    // The drained texts are journaled already; the new text and the pictures join them.
    for (const BatchEntry& entry : std::as_const(entries)) {
        if (drainedIds.contains(entry.clientMessageId))
            continue;
        const PendingItem* item = findPending(m_conversationId, entry.clientMessageId);
        if (!item)
            continue;
        if (item->kind == PENDING_IMAGE)
            journalMedia(*item);
        else if (m_services.journal)
            Q_UNUSED(m_services.journal->record({m_conversationId, item->clientMessageId, item->text,
                                                 item->quotedMessageId, item->createdAt}));
    }
    track(CHAT_MESSAGE_SEND_CLICK, {{u"conversation_id"_s, m_conversationId},
                                    {u"message_type"_s, images.isEmpty() ? u"TEXT"_s : u"IMAGE"_s},
                                    {u"image_count"_s, images.size()},
                                    {u"has_quote"_s, bool(quote)}});

    QStringList ids;
    for (const BatchEntry& entry : std::as_const(entries))
        ids.append(entry.clientMessageId);
    if (!m_target->ready()) {
        readyToSend(m_conversationId, ids, {}, false);
        if (quote)
            core::fireAndForget(m_outbox->flushNow(), QStringLiteral("chat outbox flush"));
        return;
    }
    runAfterOutbox([self = QPointer<ChatSession>(this), target = m_target,
                    entries] { return sendBatch(self, target, entries); },
                   QStringLiteral("chat composed send"));
}

QCoro::Task<Result<void>> ChatSession::sendBatch(QPointer<ChatSession> self,
                                                 std::shared_ptr<SendTarget> target,
                                                 QList<BatchEntry> entries) {
    QStringList ids, texts;
    QList<core::ImBatchItem> batch;
    bool hasImages = false;
    for (const BatchEntry& entry : std::as_const(entries)) {
        ids.append(entry.clientMessageId);
        core::ImBatchItem item;
        item.clientMessageId = entry.clientMessageId;
        if (entry.quote)
            item.quotedMessageId = entry.quote->messageId;
        if (entry.image) {
            hasImages = true;
            item.content = core::ImImageContent{entry.image->remote.url, entry.image->remote.objectKey,
                                                entry.image->width, entry.image->height};
        } else {
            item.content = entry.text.value_or(QString());
            texts.append(entry.text.value_or(QString()));
        }
        batch.append(item);
    }
    const QString messageType = hasImages ? QStringLiteral("IMAGE") : QStringLiteral("TEXT");
    if (!beginSend(self, *target, ids, texts.join(u'\n')))
        co_return notRegisteredYet();
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = target->api->sendBatchMessages(target->conversationId, target->endpointId,
                                               target->participantId, batch);
    Result<QList<ImMessage>> sent = co_await task;
    const Result<void> outcome = sent.ok() ? Result<void>::success() : Result<void>(sent.error());
    settleJournaled(target->journal, ids, outcome);
    if (!sent.ok()) {
        if (live(self))
            self->onSendFailed(target->conversationId, ids, sent.error(), messageType, true);
        co_return sent.error();
    }
    QList<ImMessage> messages = sent.value();
    for (qsizetype i = 0; i < messages.size() && i < entries.size(); ++i) {
        attachQuote(messages[i], entries[i].quote);
        if (entries[i].image && self)
            self->m_localImageByMessageId.insert(messages[i].messageId, entries[i].image->localUri);
    }
    if (target->cache)
        target->cache->mergeDelta(target->conversationId, messages);
    if (live(self))
        self->onSent(target->conversationId, ids, messages, messageType, startedAt);
    co_return Result<void>::success();
}

void ChatSession::sendVoice(const QString& localUri, double durationMs, std::optional<ImMessage> quote) {
    if (!m_target)
        return;
    leaveDetached();
    bump();
    PendingItem item;
    item.kind = PENDING_VOICE;
    item.clientMessageId = core::newClientMessageId();
    item.createdAt = m_services.clock->now();
    item.localUri = localUri;
    item.durationMs = durationMs;
    item.uploadState = UPLOAD_UPLOADING;
    if (quote) {
        item.quotedMessageId = quote->messageId;
        item.quotedMessage = quoteOf(*quote);
    }
    track(CHAT_MESSAGE_SEND_CLICK, {{u"conversation_id"_s, m_conversationId},
                                    {u"message_type"_s, u"VOICE"_s},
                                    {u"duration_ms"_s, durationMs},
                                    {u"has_quote"_s, bool(quote)}});
    addPending(item);
    journalMedia(item);
    core::fireAndForget(uploadThenSend(QPointer<ChatSession>(this), m_target, item, m_services.uploadVoice),
                        QStringLiteral("chat voice send"));
}

void ChatSession::sendSticker(const ChatSticker& sticker, std::optional<ImMessage> quote) {
    if (!m_target)
        return;
    leaveDetached();
    PendingItem item;
    item.kind = PENDING_STICKER;
    item.clientMessageId = core::newClientMessageId();
    item.createdAt = m_services.clock->now();
    item.memeId = sticker.memeId;
    item.url = sticker.url;
    item.source = sticker.source;
    item.cacheKey = sticker.cacheKey;
    if (quote) {
        item.quotedMessageId = quote->messageId;
        item.quotedMessage = quoteOf(*quote);
    }
    track(CHAT_MESSAGE_SEND_CLICK, {{u"conversation_id"_s, m_conversationId},
                                    {u"message_type"_s, u"STICKER"_s},
                                    {u"has_quote"_s, bool(quote)}});
    addPending(item);
    dispatchMedia(item);
}

// Image, voice and sticker sends go out at once, or behind the outbox's texts when they quote.
void ChatSession::dispatchMedia(const PendingItem& item) {
    if (!m_target)
        return;
    if (item.quotedMessageId) {
        runAfterOutbox([self = QPointer<ChatSession>(this), target = m_target,
                        item] { return sendMedia(self, target, item); },
                       QStringLiteral("chat quoted media send"));
        return;
    }
    core::fireAndForget(sendMedia(QPointer<ChatSession>(this), m_target, item),
                        QStringLiteral("chat media send"));
}

QCoro::Task<void> ChatSession::uploadThenSend(QPointer<ChatSession> self, std::shared_ptr<SendTarget> target,
                                              PendingItem item, MediaUploader upload) {
    const QStringList ids{item.clientMessageId};
    if (!upload) {
        if (live(self))
            self->markFailed(target->conversationId, ids);
        co_return;
    }
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = upload(item.localUri, item.clientMessageId);
    const Result<RemoteMedia> remote = co_await task;
    if (!live(self))
        co_return;
    if (item.kind == PENDING_VOICE) {
        QJsonObject report = remote.ok() ? QJsonObject() : core::resolveErrorProps(remote.error());
        report.insert(u"conversation_id"_s, target->conversationId);
        report.insert(u"success"_s, remote.ok());
        report.insert(u"duration_ms"_s, item.durationMs);
        report.insert(u"upload_ms"_s, double(target->clock->monotonicMs() - startedAt));
        self->track(CHAT_VOICE_UPLOAD, report);
    }
    if (!remote.ok()) {
        self->markFailed(target->conversationId, ids);
        co_return;
    }
    self->onUploaded(target->conversationId, item.clientMessageId, remote.value());
}

void ChatSession::onUploaded(const QString& conversationId, const QString& clientMessageId,
                             const RemoteMedia& remote) {
    PendingItem* item = findPending(conversationId, clientMessageId);
    if (!item)
        return;
    item->remoteUrl = remote.url;
    item->remoteObjectKey = remote.objectKey;
    item->uploadState = UPLOAD_SENDING;
    if (m_services.journal)
        Q_UNUSED(m_services.journal->setRemote(clientMessageId, remote.url, remote.objectKey));
    Q_EMIT pendingChanged();
    if (conversationId == m_conversationId)
        dispatchMedia(*item);
}

QCoro::Task<Result<void>> ChatSession::sendMedia(QPointer<ChatSession> self,
                                                 std::shared_ptr<SendTarget> target, PendingItem item) {
    const QStringList ids{item.clientMessageId};
    if (!beginSend(self, *target, ids, {}))
        co_return notRegisteredYet();
    core::ImSendEnvelope envelope{target->conversationId, target->endpointId, target->participantId,
                                  item.clientMessageId, item.quotedMessageId};
    const qint64 startedAt = target->clock->monotonicMs();
    Result<ImMessage> sent = Error::network(QStringLiteral("unknown pending kind"));
    QString messageType;
    if (item.kind == PENDING_IMAGE) {
        messageType = QStringLiteral("IMAGE");
        auto task = target->api->sendImageMessage(envelope, {item.remoteUrl.value_or(QString()),
                                                             item.remoteObjectKey.value_or(QString()),
                                                             item.width, item.height});
        sent = co_await task;
    } else if (item.kind == PENDING_VOICE) {
        messageType = QStringLiteral("VOICE");
        auto task = target->api->sendVoiceMessage(
            envelope,
            {item.remoteUrl.value_or(QString()), item.remoteObjectKey.value_or(QString()), item.durationMs});
        sent = co_await task;
    } else if (item.kind == PENDING_STICKER) {
        messageType = QStringLiteral("STICKER");
        auto task = target->api->sendStickerMessage(envelope, {item.source, item.memeId});
        sent = co_await task;
    }
    settleJournaled(target->journal, ids, sent.ok() ? Result<void>::success() : Result<void>(sent.error()));
    if (!sent.ok()) {
        if (live(self))
            self->onSendFailed(target->conversationId, ids, sent.error(), messageType, false);
        co_return sent.error();
    }
    ImMessage message = sent.value();
    attachQuote(message, item.quotedMessage);
    if (target->cache)
        target->cache->mergeDelta(target->conversationId, {message});
    if (live(self)) {
        if (item.kind == PENDING_IMAGE && !item.localUri.isEmpty())
            self->m_localImageByMessageId.insert(message.messageId, item.localUri);
        if (item.kind == PENDING_VOICE && !item.localUri.isEmpty())
            self->m_localVoiceByMessageId.insert(message.messageId, item.localUri);
        self->onSent(target->conversationId, ids, {message}, messageType, startedAt);
    }
    co_return Result<void>::success();
}

void ChatSession::retry(const QString& clientMessageId) {
    PendingItem* found = findPending(m_conversationId, clientMessageId);
    if (!found || !m_target || !found->isFailed())
        return;
    PendingItem& item = *found;
    // Waiting again: a quit before the answer resends it at the next start.
    if (m_services.journal)
        Q_UNUSED(m_services.journal->setFailed({clientMessageId}, false));
    if (item.kind == PENDING_STICKER) {
        if (!item.failed)
            return;
        item.failed = false;
        Q_EMIT pendingChanged();
        dispatchMedia(item);
        return;
    }
    if (item.kind == PENDING_IMAGE || item.kind == PENDING_VOICE) {
        if (item.uploadState != UPLOAD_FAILED)
            return;
        const bool uploaded = item.remoteUrl && !item.remoteUrl->isEmpty();
        if (!uploaded && item.localUri.isEmpty())
            return;
        track(CHAT_MESSAGE_SEND_RETRY,
              {{u"conversation_id"_s, m_conversationId}, {u"message_type"_s, item.kind.toUpper()}});
        item.uploadState = uploaded ? UPLOAD_SENDING : UPLOAD_UPLOADING;
        Q_EMIT pendingChanged();
        const PendingItem copy = item;
        if (uploaded)
            dispatchMedia(copy);
        else
            core::fireAndForget(
                uploadThenSend(QPointer<ChatSession>(this), m_target, copy,
                               copy.kind == PENDING_IMAGE ? m_services.uploadImage : m_services.uploadVoice),
                QStringLiteral("chat media retry"));
        return;
    }
    if (!item.failed)
        return;
    track(CHAT_MESSAGE_SEND_RETRY, {{u"conversation_id"_s, m_conversationId},
                                    {u"message_type"_s, u"TEXT"_s},
                                    {u"text_length"_s, item.text.size()}});
    item.failed = false;
    Q_EMIT pendingChanged();
    const PendingItem copy = item;
    if (copy.quotedMessageId) {
        runAfterOutbox([self = QPointer<ChatSession>(this), target = m_target,
                        copy] { return sendSingleText(self, target, copy); },
                       QStringLiteral("chat text retry"));
        return;
    }
    core::fireAndForget(sendSingleText(QPointer<ChatSession>(this), m_target, copy),
                        QStringLiteral("chat text retry"));
}

// ---- Recall and delete ------------------------------------------------------------------------------

QCoro::Task<QString> ChatSession::recall(QString messageId) {
    QPointer<ChatSession> self(this);
    if (m_endpointId.isEmpty() || m_recalling.contains(messageId))
        co_return QStringLiteral("rejected");
    QString noted;
    for (const ImMessage& m : std::as_const(m_visible)) {
        if (m.messageId == messageId && m.messageType == QLatin1String("TEXT") &&
            !m_myParticipantId.isEmpty() && m.senderParticipantId == m_myParticipantId)
            noted = core::messageText(m).trimmed();
    }
    m_recalling.insert(messageId);
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return QStringLiteral("network");
    RecalledDraftStore* drafts = m_drafts;
    auto task = m_services.api->recallMessage(messageId, m_endpointId);
    const Result<ImMessage> recalled = co_await task;
    if (!live(self))
        co_return recalled.ok() ? QStringLiteral("ok") : QStringLiteral("network");
    m_recalling.remove(messageId);
    if (recalled.ok()) {
        if (!noted.isEmpty() && drafts)
            drafts->keep(messageId, noted);
        cache->mergeMessage(recalled.value());
        co_return QStringLiteral("ok");
    }
    const Error& error = recalled.error();
    if (error.isApiResponseError())
        co_return error.code == IM_RECALL_EXPIRED_CODE ? QStringLiteral("expired")
                                                       : QStringLiteral("rejected");
    co_return QStringLiteral("network");
}

QCoro::Task<QString> ChatSession::deleteForMe(QStringList messageIds, bool waitForServer) {
    QPointer<ChatSession> self(this);
    const QString conversationId = m_conversationId;
    if (m_endpointId.isEmpty())
        co_return QStringLiteral("failed");
    QStringList ids;
    for (const QString& id : std::as_const(messageIds)) {
        if (!m_deleting.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty())
        co_return QStringLiteral("failed");
    for (const QString& id : std::as_const(ids))
        m_deleting.insert(id);
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return QStringLiteral("failed");
    // What the optimistic removal takes away, to put it back should the service refuse: reading the
    // conversation again would not bring it, catch-up only fetches after the synced sequence.
    QList<ImMessage> fromWindow, fromOlder;
    if (!waitForServer) {
        if (const ConversationCache* entry = cache->entry(conversationId)) {
            for (const ImMessage& m : entry->messages) {
                if (ids.contains(m.messageId))
                    fromWindow.append(m);
            }
            for (const ImMessage& m : entry->olderMessages) {
                if (ids.contains(m.messageId))
                    fromOlder.append(m);
            }
        }
        cache->removeMessages(conversationId, ids);
    }
    auto task = m_services.api->deleteMessagesForMe(conversationId, ids, m_endpointId);
    const Result<core::ImDeleteForMeResponse> deleted = co_await task;
    if (!live(self))
        co_return deleted.ok() ? QStringLiteral("ok") : QStringLiteral("failed");
    for (const QString& id : std::as_const(ids))
        m_deleting.remove(id);
    if (deleted.ok()) {
        if (waitForServer)
            cache->removeMessages(conversationId, ids);
        co_return QStringLiteral("ok");
    }
    if (!waitForServer) {
        cache->mergeDelta(conversationId, fromWindow);
        cache->appendOlder(conversationId, fromOlder);
        if (m_conversationId == conversationId)
            reload();
    }
    co_return QStringLiteral("failed");
}

// ---- History and the jump window --------------------------------------------------------------------

QCoro::Task<bool> ChatSession::loadOlder() {
    QPointer<ChatSession> self(this);
    if (detached()) {
        auto task = loadDetachedOlder();
        const bool loaded = co_await task;
        co_return loaded;
    }
    const QString conversationId = m_conversationId;
    const ConversationCache* entry = entryOf(conversationId);
    if (m_loadingOlder || !entry || !entry->hasMoreOlder)
        co_return true;
    const double before = minSeq(loadedOf(conversationId));
    if (before <= 0)
        co_return true;
    m_loadingOlder = true;
    Q_EMIT loadingOlderChanged();
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return false;
    const qint64 startedAt = m_services.clock->monotonicMs();
    core::FetchMessagesQuery query;
    query.beforeSeq = before;
    query.limit = PAGE_SIZE;
    auto task = m_services.api->fetchMessages(conversationId, query);
    const Result<core::ImMessagePage> page = co_await task;
    if (!live(self))
        co_return false;
    m_loadingOlder = false;
    Q_EMIT loadingOlderChanged();
    if (m_conversationId != conversationId)
        co_return false;
    QJsonObject report{{u"conversation_id"_s, conversationId},
                       {u"before_seq"_s, before},
                       {u"duration_ms"_s, m_services.clock->monotonicMs() - startedAt},
                       {u"success"_s, page.ok()}};
    if (!page.ok()) {
        track(CHAT_HISTORY_LOAD, report);
        co_return false;
    }
    const bool hasMore = page->hasMore.value_or(false);
    cache->appendOlder(conversationId, page->items);
    cache->setHasMoreOlder(conversationId, hasMore);
    report.insert(u"count"_s, page->items.size());
    report.insert(u"has_more"_s, hasMore);
    track(CHAT_HISTORY_LOAD, report);
    co_return true;
}

QCoro::Task<QString> ChatSession::jumpToSeq(double seq) {
    QPointer<ChatSession> self(this);
    const QString conversationId = m_conversationId;
    const QList<ImMessage> list = sourceMessages();
    if (!list.isEmpty() && seq >= list.first().conversationSeq && seq <= list.last().conversationSeq) {
        const bool present = std::any_of(list.cbegin(), list.cend(),
                                         [seq](const ImMessage& m) { return m.conversationSeq == seq; });
        co_return present ? QStringLiteral("local") : QStringLiteral("missing");
    }
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return QStringLiteral("failed");
    auto task = m_services.api->fetchMessagesAround(conversationId, seq, AROUND_PER_SIDE);
    const Result<core::ImMessageAroundPage> around = co_await task;
    if (!live(self) || m_conversationId != conversationId || !around.ok())
        co_return QStringLiteral("failed");
    if (around->items.isEmpty())
        co_return QStringLiteral("missing");
    cache->enterDetached(conversationId, around->items, around->hasMoreBefore.value_or(false),
                         around->hasMoreAfter.value_or(false), seq);
    co_return QStringLiteral("detached");
}

QCoro::Task<bool> ChatSession::loadDetachedOlder() {
    QPointer<ChatSession> self(this);
    const QString conversationId = m_conversationId;
    const ConversationCache* entry = entryOf(conversationId);
    if (!entry || !entry->detached || !entry->detached->hasMoreBefore || m_loadingDetachedOlder)
        co_return true;
    const double before = minSeq(entry->detached->messages);
    if (before <= 0)
        co_return true;
    m_loadingDetachedOlder = true;
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return false;
    core::FetchMessagesQuery query;
    query.beforeSeq = before;
    query.limit = DETACHED_PAGE_SIZE;
    auto task = m_services.api->fetchMessages(conversationId, query);
    const Result<core::ImMessagePage> page = co_await task;
    if (!live(self))
        co_return false;
    m_loadingDetachedOlder = false;
    if (m_conversationId != conversationId || !page.ok())
        co_return false;
    cache->appendDetachedOlder(conversationId, page->items, page->hasMore.value_or(false));
    co_return true;
}

QCoro::Task<QString> ChatSession::loadNewer() {
    QPointer<ChatSession> self(this);
    const QString conversationId = m_conversationId;
    const ConversationCache* entry = entryOf(conversationId);
    if (!entry || !entry->detached || !entry->detached->hasMoreAfter || m_loadingDetachedNewer)
        co_return QStringLiteral("noop");
    const double after = core::maxSeq(entry->detached->messages);
    const double anchor = entry->detached->anchorSeq;
    m_loadingDetachedNewer = true;
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return QStringLiteral("failed");
    core::FetchMessagesQuery query;
    query.afterSeq = after;
    query.limit = DETACHED_PAGE_SIZE;
    auto task = m_services.api->fetchMessages(conversationId, query);
    const Result<core::ImMessagePage> page = co_await task;
    if (!live(self))
        co_return QStringLiteral("failed");
    m_loadingDetachedNewer = false;
    if (m_conversationId != conversationId || !page.ok())
        co_return QStringLiteral("failed");
    const bool hasMore = page->hasMore.value_or(false);
    cache->appendDetachedNewer(conversationId, page->items, hasMore);
    if (hasMore)
        co_return QStringLiteral("appended");
    core::fireAndForget(mergeBackLater(conversationId, anchor), QStringLiteral("chat jump window merge"));
    co_return QStringLiteral("merged");
}

QCoro::Task<void> ChatSession::mergeBackLater(QString conversationId, double anchorSeq) {
    QPointer<ChatSession> self(this);
    MessageCacheStore* cache = m_cache;
    if (!cache)
        co_return;
    co_await m_services.clock->sleep(MERGE_SETTLE_MS);
    if (!live(self))
        co_return;
    cache->mergeDetachedIntoLatest(conversationId, anchorSeq);
}

void ChatSession::returnToLatest() {
    if (m_conversationId.isEmpty())
        return;
    if (m_cache)
        m_cache->exitDetached(m_conversationId);
    core::fireAndForget(catchUp(QStringLiteral("resync")), QStringLiteral("chat return to latest"));
}

void ChatSession::track(QLatin1String event, const QJsonObject& properties) {
    if (m_services.analytics)
        m_services.analytics->safeTrack(QString(event), properties);
}

} // namespace kiwa::messaging
