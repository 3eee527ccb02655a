/*
 * Carries out the sends of the open conversation. bind builds an Outbox whose flush sends queued
 * texts as one batch through sendTextBatch. sendText queues plain texts there, while quoted and
 * composed sends wait behind its flush via runAfterOutbox; pictures and voice are uploaded first
 * through uploadThenSend, and stickers go straight to dispatchMedia. Each send adds a pending row
 * and often a journal entry. The SendListener overrides (readyToSend, sendSucceeded, sendFailed,
 * sentFromFile) report back and update the rows, the journal and analytics. Everything reads the
 * shared ChatSessionState, and bind must run before the text and quoted paths do anything.
 */
#include "chat_sender.h"

#include "core/analytics.h"
#include "core/fire_and_forget.h"
#include "core/im/im_log.h"
#include "core/im/outbox_journal.h"
#include "core/message_payload.h"
#include "core/realtime/realtime_manager.h"
#include "messaging/agent/agent_typing_store.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_session_state.h"

#include <QJsonArray>

namespace kiwa::messaging {

using namespace Qt::Literals::StringLiterals;
using core::Error;
using core::ImMessage;
using core::Result;
using core::AnalyticsEvent::CHAT_MESSAGE_SEND_CLICK;
using core::AnalyticsEvent::CHAT_MESSAGE_SEND_RESULT;
using core::AnalyticsEvent::CHAT_MESSAGE_SEND_RETRY;
using core::AnalyticsEvent::CHAT_SEND_ENDPOINT_MISSING;
using core::AnalyticsEvent::CHAT_VOICE_UPLOAD;

namespace {

// Error message that sendFailed compares against, together with code 400, to decide whether to
// emit the risk notice.
const QLatin1String kRiskBlocked("IM_MESSAGE_RISK_BLOCKED");

// Collects the service's ids of the confirmed messages for the "message_ids" field of the send
// result report.
QJsonArray messageIdsOf(const QList<ImMessage>& messages) {
    QJsonArray ids;
    for (const ImMessage& m : messages)
        ids.append(m.messageId);
    return ids;
}

// Client ids of a batch, so that a whole composed batch can be marked failed at once when the
// endpoint is not ready.
QStringList idsOf(const QList<BatchEntry>& entries) {
    QStringList ids;
    for (const BatchEntry& entry : entries)
        ids.append(entry.clientMessageId);
    return ids;
}

// Pictures and voice carry a local file and an upload state, so retry sends them through
// retryMedia; stickers are tested before this and never reach it.
bool isMedia(const PendingItem& item) {
    return item.kind == PENDING_IMAGE || item.kind == PENDING_VOICE;
}

} // namespace

// The factory dereferences the clock at construction, so services.clock must be set; ChatSession
// asserts that.
ChatSender::ChatSender(ChatSessionState& state, QObject* parent)
    : SendListener(parent)
    , m_state(state)
    , m_factory(*state.services.clock) {}

ChatSender::~ChatSender() = default;

// ---- The outbox of the open conversation ------------------------------------------------------------

void ChatSender::bind() {
    const QString conversationId = m_state.conversationId;
    core::OutboxConfig config;
    // The target shared_ptr is copied into the lambda, so a flush that runs after close() or after
    // the next open still has its own api, clock and conversation. The QPointer becomes null once
    // the sender is destroyed.
    config.flush = [listener = QPointer<SendListener>(this),
                    target = m_state.target](QList<core::OutboxItem> items) {
        return sendTextBatch(listener, target, std::move(items));
    };
    // The config that goes into the outbox is the one returned by the journal's attach for this
    // conversation, not the one built above.
    if (m_state.services.journal)
        config = m_state.services.journal->attach(conversationId, std::move(config));
    m_outbox = std::make_unique<core::Outbox>(*m_state.services.clock, std::move(config));
    // Only journaled rows marked failed and not already in m_rows are added, so calling bind again
    // does not duplicate them.
    restoreFailedRows(conversationId);

    m_hooks = std::make_unique<ConversationHooks>(m_state.realtime.data());
    if (core::RealtimeManager* realtime = m_hooks->realtime()) {
        // Leaving the foreground sends the queued texts now instead of after the outbox window.
        m_hooks->addSubscription(realtime->subscribeAppState([this](const QString& appState) {
            if (appState != core::APP_STATE_FG)
                flushOutbox();
        }));
    }
}

void ChatSender::close() {
    if (m_outbox) {
        // The flush runs on the outbox's lane, which outlives the outbox itself.
        auto flush = m_outbox->flushNow();
        m_outbox.reset();
        core::fireAndForget(std::move(flush), QStringLiteral("chat outbox flush on leave"));
    }
    m_hooks.reset();
}

void ChatSender::flushOutbox() {
    // Starts a flush only when something is queued. An outbox that is missing or empty does
    // nothing.
    if (m_outbox && m_outbox->pendingCount() > 0)
        core::fireAndForget(m_outbox->flushNow(), QStringLiteral("chat outbox flush"));
}

void ChatSender::notifyTyping() {
    // Typing pushes the batch window back, so texts typed in a row still leave together.
    if (m_outbox)
        m_outbox->postponeOnTyping();
}

void ChatSender::runAfterOutbox(core::Outbox::Task task, const QString& label) {
    // With no outbox, the task is dropped and never runs. Callers rely on bind having run.
    if (!m_outbox)
        return;
    core::fireAndForget(m_outbox->runAfterFlush(std::move(task)), label);
}

// ---- Sending ----------------------------------------------------------------------------------------

void ChatSender::sendText(const QString& raw, std::optional<ImMessage> quote) {
    const QString text = raw.trimmed();
    // Text that is only whitespace, or a call before bind, sends nothing and adds no row.
    if (text.isEmpty() || !m_outbox)
        return;
    leaveDetached();
    bump();
    const PendingItem item = m_factory.text(text, quote);
    trackSendClick(u"TEXT"_s, {{u"text_length"_s, text.size()}}, bool(quote));
    addPending(item);
    // Unquoted texts join the outbox queue and leave as one batch. If "a" and "b" are typed within
    // the window, one sendTextBatch carries both. A quoted text is journaled here instead and sent
    // alone after the queue flushes, so "a" and "b" still arrive before it.
    if (!quote) {
        m_outbox->enqueue({item.clientMessageId, text, item.createdAt});
        return;
    }
    journalText(item);
    runAfterOutbox([listener = QPointer<SendListener>(this), target = m_state.target,
                    item] { return sendTextAlone(listener, target, item); },
                   QStringLiteral("chat quoted send"));
}

void ChatSender::sendComposed(const QString& raw, const QList<ComposedImage>& images,
                              std::optional<ImMessage> quote) {
    // The outbox check comes before trimming, so before bind even an image-only send is ignored.
    if (!m_outbox)
        return;
    leaveDetached();
    const QString text = raw.trimmed();
    if (text.isEmpty() && images.isEmpty())
        return;
    bump();
    // Without a quote the texts still waiting in the outbox travel in this batch, ahead of the rest;
    // a quoted batch leaves them to the outbox and goes after them.
    QList<BatchEntry> entries = quote ? QList<BatchEntry>() : drainOutbox();
    // Example without a quote: the outbox holds t1 and t2, and two images with "hi" are composed,
    // giving [t1, t2, img1, img2, "hi"] in one batch. With a quote, the batch is [img1, img2,
    // "hi"], and t1 and t2 flush first.
    entries += composedEntries(text, images, quote);
    trackSendClick(images.isEmpty() ? u"TEXT"_s : u"IMAGE"_s, {{u"image_count"_s, images.size()}},
                   bool(quote));
    // readyToSend fails on this unready target, so it marks every entry failed (drained texts
    // included) and reports the missing endpoint. In the quoted case the texts are still in the
    // outbox, so they are flushed anyway. Note that m_state.target must be non-null here.
    if (!m_state.target->ready()) {
        readyToSend(m_state.conversationId, idsOf(entries), {}, false);
        if (quote)
            core::fireAndForget(m_outbox->flushNow(), QStringLiteral("chat outbox flush"));
        return;
    }
    runAfterOutbox([listener = QPointer<SendListener>(this), target = m_state.target,
                    entries] { return sendComposedBatch(listener, target, entries); },
                   QStringLiteral("chat composed send"));
}

// The drained texts are journaled already.
QList<BatchEntry> ChatSender::drainOutbox() {
    QList<BatchEntry> entries;
    // drainItems empties the outbox queue, so these texts leave only with this batch. They carry
    // no picture and no quote.
    for (const core::OutboxItem& queued : m_outbox->drainItems())
        entries.append({queued.clientMessageId, queued.text, std::nullopt, std::nullopt});
    return entries;
}

// The new rows of a composed send, shown and journaled: the pictures, then the text. The quote goes on
// the text, or on the last picture when there is none.
QList<BatchEntry> ChatSender::composedEntries(const QString& text, const QList<ComposedImage>& images,
                                              const std::optional<ImMessage>& quote) {
    QList<BatchEntry> entries;
    for (qsizetype i = 0; i < images.size(); ++i) {
        // The quote goes on the text when there is one. Otherwise it goes on the last picture:
        // with three pictures and no text, only i == 2 gets it.
        const bool carriesQuote = text.isEmpty() && i == images.size() - 1;
        const PendingItem item =
            m_factory.image(images[i], carriesQuote ? quote : std::optional<ImMessage>());
        addPending(item);
        journalMedia(item);
        // item.quotedMessage comes from the row the factory built, so the batch and the pending
        // row agree on the quote.
        entries.append({item.clientMessageId, std::nullopt, images[i], item.quotedMessage});
    }
    if (!text.isEmpty()) {
        const PendingItem item = m_factory.text(text, quote);
        addPending(item);
        journalText(item);
        entries.append({item.clientMessageId, text, std::nullopt, item.quotedMessage});
    }
    return entries;
}

void ChatSender::sendVoice(const QString& localUri, double durationMs, std::optional<ImMessage> quote) {
    // This checks only the target, not the outbox, so a voice message can upload before bind. A
    // quoted one still needs the outbox later, in dispatchMedia.
    if (!m_state.target)
        return;
    leaveDetached();
    bump();
    const PendingItem item = m_factory.voice(localUri, durationMs, quote);
    trackSendClick(u"VOICE"_s, {{u"duration_ms"_s, durationMs}}, bool(quote));
    addPending(item);
    // The journal entry with its file copy is written before the upload starts, so a recording
    // survives a crash during the upload.
    journalMedia(item);
    core::fireAndForget(uploadThenSend(m_state.target, item, m_state.services.uploadVoice),
                        QStringLiteral("chat voice send"));
}

void ChatSender::sendSticker(const ChatSticker& sticker, std::optional<ImMessage> quote) {
    if (!m_state.target)
        return;
    leaveDetached();
    // Stickers need no upload and are neither bumped nor journaled here.
    const PendingItem item = m_factory.sticker(sticker, quote);
    trackSendClick(u"STICKER"_s, {}, bool(quote));
    addPending(item);
    dispatchMedia(item);
}

// Image, voice and sticker sends go out at once, or behind the outbox's texts when they quote.
void ChatSender::dispatchMedia(const PendingItem& item) {
    if (!m_state.target)
        return;
    // A quoted item waits behind the outbox and is dropped if there is none. An unquoted item goes
    // out at once, on the captured target.
    if (item.quotedMessageId) {
        runAfterOutbox([listener = QPointer<SendListener>(this), target = m_state.target,
                        item] { return sendMediaAlone(listener, target, item); },
                       QStringLiteral("chat quoted media send"));
        return;
    }
    core::fireAndForget(sendMediaAlone(QPointer<SendListener>(this), m_state.target, item),
                        QStringLiteral("chat media send"));
}

QCoro::Task<void> ChatSender::uploadThenSend(std::shared_ptr<SendTarget> target, PendingItem item,
                                             MediaUploader upload) {
    // The upload can outlive the sender, and the session can be destroying when it finishes. So
    // after the await, nothing is touched unless both self and takesReports hold.
    QPointer<ChatSender> self(this);
    const QStringList ids{item.clientMessageId};
    // With no uploader configured, the row fails at once and can be retried.
    if (!upload) {
        markFailed(target->conversationId, ids);
        co_return;
    }
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = upload(item.localUri, item.clientMessageId);
    const Result<RemoteMedia> remote = co_await task;
    if (!self || !takesReports())
        co_return;
    if (item.kind == PENDING_VOICE) {
        // A failed upload adds the resolved error fields to the report. upload_ms is measured on
        // the monotonic clock from just before the upload call.
        QJsonObject report = remote.ok() ? QJsonObject() : core::resolveErrorProps(remote.error());
        report.insert(u"conversation_id"_s, target->conversationId);
        report.insert(u"success"_s, remote.ok());
        report.insert(u"duration_ms"_s, item.durationMs);
        report.insert(u"upload_ms"_s, double(target->clock->monotonicMs() - startedAt));
        m_state.track(CHAT_VOICE_UPLOAD, report);
    }
    if (!remote.ok()) {
        markFailed(target->conversationId, ids);
        co_return;
    }
    // The conversation id comes from the captured target, so a finished upload finds its row even
    // after the user has switched chats.
    onUploaded(target->conversationId, item.clientMessageId, remote.value());
}

void ChatSender::onUploaded(const QString& conversationId, const QString& clientMessageId,
                            const RemoteMedia& remote) {
    PendingItem* item = m_rows.find(conversationId, clientMessageId);
    // The row may already be gone, for example removed by a success.
    if (!item)
        return;
    item->remoteUrl = remote.url;
    item->remoteObjectKey = remote.objectKey;
    item->uploadState = UPLOAD_SENDING;
    // Recording the remote reference lets a later retry or restart send again without uploading
    // again.
    if (m_state.services.journal)
        Q_UNUSED(m_state.services.journal->setRemote(clientMessageId, remote.url, remote.objectKey));
    Q_EMIT pendingChanged();
    // dispatchMedia sends through the open conversation's target, so for a conversation that is no
    // longer open the row is only updated.
    if (conversationId == m_state.conversationId)
        dispatchMedia(*item);
}

// ---- Retry ------------------------------------------------------------------------------------------

void ChatSender::retry(const QString& clientMessageId) {
    // Only rows of the open conversation that are marked failed can be retried. Retries also need
    // a bound target.
    PendingItem* item = m_rows.find(m_state.conversationId, clientMessageId);
    if (!item || !m_state.target || !item->isFailed())
        return;
    // Waiting again: a quit before the answer resends it at the next start.
    if (m_state.services.journal)
        Q_UNUSED(m_state.services.journal->setFailed({clientMessageId}, false));
    // Stickers are tested first because isMedia does not include them. Every other non-media kind
    // goes through retryText.
    if (item->kind == PENDING_STICKER)
        retrySticker(*item);
    else if (isMedia(*item))
        retryMedia(*item);
    else
        retryText(*item);
}

void ChatSender::retrySticker(PendingItem& item) {
    // The row's own failed flag is checked again, and cleared before the send so it shows as
    // pending.
    if (!item.failed)
        return;
    item.failed = false;
    Q_EMIT pendingChanged();
    dispatchMedia(item);
}

// An uploaded picture or voice message is sent again; one whose upload failed is uploaded again from
// the local file, when that is still known.
void ChatSender::retryMedia(PendingItem& item) {
    // Only rows whose upload state is failed are retried here.
    if (item.uploadState != UPLOAD_FAILED)
        return;
    // A non-empty remote URL means the upload already succeeded, so only the send is repeated.
    // Without one, the local file is needed to upload again, and without the file nothing happens.
    const bool uploaded = item.remoteUrl && !item.remoteUrl->isEmpty();
    if (!uploaded && item.localUri.isEmpty())
        return;
    m_state.track(CHAT_MESSAGE_SEND_RETRY,
                  {{u"conversation_id"_s, m_state.conversationId}, {u"message_type"_s, item.kind.toUpper()}});
    item.uploadState = uploaded ? UPLOAD_SENDING : UPLOAD_UPLOADING;
    Q_EMIT pendingChanged();
    // The send works on a snapshot that already has the new upload state.
    const PendingItem copy = item;
    if (uploaded) {
        dispatchMedia(copy);
        return;
    }
    // Pictures go to the image uploader and voice to the voice uploader, the same choice sendVoice
    // makes.
    const MediaUploader& upload =
        copy.kind == PENDING_IMAGE ? m_state.services.uploadImage : m_state.services.uploadVoice;
    core::fireAndForget(uploadThenSend(m_state.target, copy, upload), QStringLiteral("chat media retry"));
}

void ChatSender::retryText(PendingItem& item) {
    if (!item.failed)
        return;
    m_state.track(CHAT_MESSAGE_SEND_RETRY, {{u"conversation_id"_s, m_state.conversationId},
                                            {u"message_type"_s, u"TEXT"_s},
                                            {u"text_length"_s, item.text.size()}});
    item.failed = false;
    Q_EMIT pendingChanged();
    const PendingItem copy = item;
    // A quoted retry still waits for the outbox. An unquoted one is sent alone at once instead of
    // being queued again, so it never joins a batch.
    if (copy.quotedMessageId) {
        runAfterOutbox([listener = QPointer<SendListener>(this), target = m_state.target,
                        copy] { return sendTextAlone(listener, target, copy); },
                       QStringLiteral("chat text retry"));
        return;
    }
    core::fireAndForget(sendTextAlone(QPointer<SendListener>(this), m_state.target, copy),
                        QStringLiteral("chat text retry"));
}

// ---- How the sends went -----------------------------------------------------------------------------

bool ChatSender::takesReports() const {
    // Becomes false once the ChatSession destructor sets destroying, so late results do not report
    // back into a dying session.
    return !m_state.destroying;
}

bool ChatSender::readyToSend(const QString& conversationId, const QStringList& clientMessageIds,
                             const QString& text, bool askLooking) {
    const SendTarget* target = m_state.target.get();
    // Fails the ids when there is no target, when the target now belongs to another conversation,
    // or when it is not ready. For example, a send from A that reaches this point after B was
    // opened is marked failed and reported as a missing endpoint.
    if (!target || target->conversationId != conversationId || !target->ready()) {
        markFailed(conversationId, clientMessageIds);
        m_state.track(CHAT_SEND_ENDPOINT_MISSING,
                      {{u"conversation_id"_s, conversationId}, {u"dropped"_s, clientMessageIds.size()}});
        return false;
    }
    // "Looking" starts only when asked for, when an agent exists, for the open conversation, and
    // when the predicate is unset or accepts the text.
    if (askLooking && m_state.agent && conversationId == m_state.conversationId &&
        (!m_shouldShowLooking || m_shouldShowLooking(text)))
        m_state.agent->setLooking(conversationId, m_state.newestLoadedSeq());
    return true;
}

void ChatSender::sendSucceeded(const QString& conversationId, const QStringList& clientMessageIds,
                               const QList<ImMessage>& sent, const QString& messageType, qint64 startedAt) {
    // pendingChanged is emitted only when rows were actually removed.
    if (m_rows.remove(conversationId, clientMessageIds))
        Q_EMIT pendingChanged();
    m_state.track(CHAT_MESSAGE_SEND_RESULT,
                  {{u"conversation_id"_s, conversationId},
                   {u"success"_s, true},
                   {u"message_type"_s, messageType},
                   {u"batch_size"_s, clientMessageIds.size()},
                   {u"duration_ms"_s, m_state.services.clock->monotonicMs() - startedAt},
                   {u"message_ids"_s, messageIdsOf(sent)},
                   {u"is_first_send"_s, !m_sentOnce}});
    m_sentOnce = true;
    // Resolving the finished reply is done only for the open conversation.
    if (m_state.agent && conversationId == m_state.conversationId)
        m_state.agent->resolveFinishedReply(conversationId, m_state.visible, m_state.aiParticipantIds);
}

void ChatSender::sendFailed(const QString& conversationId, const QStringList& clientMessageIds,
                            const Error& error, const QString& messageType, bool riskToast) {
    markFailed(conversationId, clientMessageIds);
    // Typing is cleared for whichever conversation failed, open or not.
    if (m_state.agent)
        m_state.agent->clearTyping(conversationId);
    m_state.track(CHAT_MESSAGE_SEND_RESULT, {{u"conversation_id"_s, conversationId},
                                             {u"success"_s, false},
                                             {u"message_type"_s, messageType},
                                             {u"batch_size"_s, clientMessageIds.size()},
                                             {u"error_code"_s, double(error.code.value_or(-1))},
                                             {u"error_message"_s, error.message}});
    // The notice shows only when the caller asked for it, for this exact code and message, and
    // only in the open conversation.
    if (riskToast && error.code == 400 && error.message == kRiskBlocked &&
        conversationId == m_state.conversationId)
        Q_EMIT notice(QStringLiteral("chat.sendRiskBlocked"));
}

void ChatSender::sentFromFile(const QString& pendingKind, const QString& messageId, const QString& localUri) {
    // Links the service's message id to the local file that was sent; kinds other than image and
    // voice are ignored. The UI reads these back through localImageUri and localVoiceUri.
    if (pendingKind == PENDING_IMAGE)
        m_localImageByMessageId.insert(messageId, localUri);
    else if (pendingKind == PENDING_VOICE)
        m_localVoiceByMessageId.insert(messageId, localUri);
}

// ---- Pending rows and the journal -------------------------------------------------------------------

const QList<PendingItem>& ChatSender::pending() const {
    // Rows are kept per conversation, and this returns only those of the open one.
    return m_rows.of(m_state.conversationId);
}

void ChatSender::addPending(const PendingItem& item) {
    // New rows are always filed under the open conversation.
    m_rows.add(m_state.conversationId, item);
    Q_EMIT pendingChanged();
}

void ChatSender::markFailed(const QString& conversationId, const QStringList& clientMessageIds) {
    // The user sees these fail: after a restart they come back failed, never sent by themselves.
    if (m_state.services.journal)
        Q_UNUSED(m_state.services.journal->setFailed(clientMessageIds, true));
    m_rows.markFailed(conversationId, clientMessageIds);
    // Emitted even when none of the ids had a row.
    Q_EMIT pendingChanged();
}

void ChatSender::restoreFailedRows(const QString& conversationId) {
    if (!m_state.services.journal)
        return;
    // The loaded messages are passed to failedRow with each journal entry. pendingChanged is
    // emitted once at most, after the loop.
    const QList<ImMessage> loaded = m_state.loadedOf(conversationId);
    bool added = false;
    for (const core::JournaledMessage& message : m_state.services.journal->pending(conversationId)) {
        if (!message.failed || m_rows.find(conversationId, message.clientMessageId))
            continue;
        m_rows.add(conversationId, PendingItemFactory::failedRow(message, loaded));
        added = true;
    }
    if (added)
        Q_EMIT pendingChanged();
}

void ChatSender::journalText(const PendingItem& item) {
    if (m_state.services.journal)
        Q_UNUSED(m_state.services.journal->record(
            {m_state.conversationId, item.clientMessageId, item.text, item.quotedMessageId, item.createdAt}));
}

void ChatSender::journalMedia(const PendingItem& item) {
    // Rows without a local file are not journaled.
    if (!m_state.services.journal || item.localUri.isEmpty())
        return;
    core::JournaledMessage message;
    message.conversationId = m_state.conversationId;
    message.clientMessageId = item.clientMessageId;
    message.quotedMessageId = item.quotedMessageId;
    message.enqueuedAt = item.createdAt;
    message.kind =
        item.kind == PENDING_VOICE ? QString(core::JOURNAL_KIND_VOICE) : QString(core::JOURNAL_KIND_IMAGE);
    message.width = item.width;
    message.height = item.height;
    message.durationMs = item.durationMs;
    // The remote reference is stored only when the upload already gave a non-empty URL.
    if (item.remoteUrl && !item.remoteUrl->isEmpty()) {
        message.remoteUrl = item.remoteUrl;
        message.remoteObjectKey = item.remoteObjectKey;
    }
    const Result<void> kept = m_state.services.journal->recordWithFile(message, item.localUri);
    // A failed journal write is only logged; the send itself goes on.
    if (!kept.ok())
        qCWarning(core::lcIm).noquote()
            << "a picture or voice message will not survive a crash:" << kept.error().message;
}

// Every send leaves the jump window: what was sent shows at the newest end.
void ChatSender::leaveDetached() {
    // Uses m_state.cache, which ChatSession requires to be set.
    if (m_state.detached())
        m_state.cache->exitDetached(m_state.conversationId);
}

void ChatSender::bump() {
    // The callback is optional; without it nothing is bumped.
    if (m_state.services.bumpLastMessageAt)
        m_state.services.bumpLastMessageAt(m_state.conversationId);
}

void ChatSender::trackSendClick(const QString& messageType, QJsonObject properties, bool quoted) {
    // The common keys go in last, so they overwrite any caller property with the same name.
    properties.insert(u"conversation_id"_s, m_state.conversationId);
    properties.insert(u"message_type"_s, messageType);
    properties.insert(u"has_quote"_s, quoted);
    m_state.track(CHAT_MESSAGE_SEND_CLICK, properties);
}

} // namespace kiwa::messaging
