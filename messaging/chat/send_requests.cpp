/*
 * Each public send follows one order: beginSend asks the listener whether the send may go, the
 * monotonic start time is taken, the API call is awaited, the journal is settled (except for the
 * outbox's text batch), then the answer is merged into the cache and success is reported. On
 * failure the error is reported and returned, and the cache is left alone. Every listener call
 * goes through live, so a chat that stopped taking reports hears nothing while the journal and
 * cache are still updated through the target. Text and composed batches report failures with
 * riskToast set; single media sends do not.
 */
#include "send_requests.h"

#include "core/clock.h"
#include "core/im/im_api.h"
#include "core/im/outbox_journal.h"
#include "messaging/cache/message_cache_store.h"

namespace kiwa::messaging {

using core::Error;
using core::ImMessage;
using core::Result;

namespace {

SendListener* live(const QPointer<SendListener>& listener) {
    // A listener that is gone or no longer takes reports counts as absent. live is asked again
    // before each report, so a chat destroyed during an await is skipped.
    return listener && listener->takesReports() ? listener.data() : nullptr;
}

// Whether the send can go: the endpoint and the sender are known. Otherwise its items are marked
// failed (they stay journaled, so the texts are not lost: a retry or the next start sends them);
// when it can, the agent's "looking" may start with the text.
bool beginSend(const QPointer<SendListener>& listener, const SendTarget& target, const QStringList& ids,
               const QString& text) {
    SendListener* report = live(listener);
    if (!target.ready()) {
        if (report)
            report->readyToSend(target.conversationId, ids, {}, false);
        // The caller then returns notRegisteredYet without touching the API, the journal or the
        // cache.
        return false;
    }
    if (report)
        report->readyToSend(target.conversationId, ids, text, true);
    return true;
}

Error notRegisteredYet() {
    return Error::network(QStringLiteral("the chat endpoint is not registered yet"));
}

template <typename T> Result<void> outcomeOf(const Result<T>& sent) {
    // Keeps only success or the error, so settling the journal works the same for single and batch
    // answers.
    return sent.ok() ? Result<void>::success() : Result<void>(sent.error());
}

void settleJournaled(const SendTarget& target, const QStringList& ids, const Result<void>& outcome) {
    // A target without a journal settles nothing.
    if (target.journal)
        target.journal->settle(ids, outcome);
}

// A service answer to a quoted send may leave the quote out; the local one stands in.
void attachQuote(ImMessage& message, const std::optional<core::ImQuotedMessage>& quote) {
    // A quote the service sent back is kept. The local quote only fills in a missing one, and its
    // id is set only when that is missing too.
    if (!quote || message.quotedMessage)
        return;
    message.quotedMessage = quote;
    if (!message.quotedMessageId)
        message.quotedMessageId = quote->messageId;
}

void mergeSent(const SendTarget& target, const QList<ImMessage>& messages) {
    if (target.cache)
        target.cache->mergeDelta(target.conversationId, messages);
}

Error reportFailure(const QPointer<SendListener>& listener, const SendTarget& target, const QStringList& ids,
                    const Error& error, const QString& messageType, bool riskToast) {
    if (SendListener* report = live(listener))
        report->sendFailed(target.conversationId, ids, error, messageType, riskToast);
    // Returns the error so callers can co_return it in one step.
    return error;
}

void reportSuccess(const QPointer<SendListener>& listener, const SendTarget& target, const QStringList& ids,
                   const QList<ImMessage>& sent, const QString& messageType, qint64 startedAt) {
    if (SendListener* report = live(listener))
        report->sendSucceeded(target.conversationId, ids, sent, messageType, startedAt);
}

core::ImSendEnvelope envelopeOf(const SendTarget& target, const PendingItem& item) {
    return {target.conversationId, target.endpointId, target.participantId, item.clientMessageId,
            item.quotedMessageId};
}

core::ImBatchItem batchItemOf(const BatchEntry& entry) {
    core::ImBatchItem item;
    item.clientMessageId = entry.clientMessageId;
    if (entry.quote)
        item.quotedMessageId = entry.quote->messageId;
    // An entry with a picture sends the image content, and its text is not sent. Without a
    // picture, a missing text goes as an empty string.
    if (entry.image)
        item.content = core::ImImageContent{entry.image->remote.url, entry.image->remote.objectKey,
                                            entry.image->width, entry.image->height};
    else
        item.content = entry.text.value_or(QString());
    return item;
}

QString messageTypeOf(const PendingItem& item) {
    if (item.kind == PENDING_IMAGE)
        return QStringLiteral("IMAGE");
    if (item.kind == PENDING_VOICE)
        return QStringLiteral("VOICE");
    if (item.kind == PENDING_STICKER)
        return QStringLiteral("STICKER");
    // Text items get an empty type here; the text sends name "TEXT" themselves.
    return {};
}

// Each call's task is held in a local before it is awaited, never awaited as a temporary: GCC
// mishandles the temporaries of an awaited call's braced arguments.
QCoro::Task<Result<ImMessage>> postMedia(std::shared_ptr<SendTarget> target, PendingItem item) {
    const core::ImSendEnvelope envelope = envelopeOf(*target, item);
    const QString url = item.remoteUrl.value_or(QString());
    const QString objectKey = item.remoteObjectKey.value_or(QString());
    // A kind that matches none of the branches below, such as text, returns this error without
    // calling the API.
    Result<ImMessage> sent = Error::network(QStringLiteral("unknown pending kind"));
    if (item.kind == PENDING_IMAGE) {
        auto task = target->api->sendImageMessage(envelope, {url, objectKey, item.width, item.height});
        sent = co_await task;
    } else if (item.kind == PENDING_VOICE) {
        // A voice message goes by its remote url and object key, not its local file, so the upload
        // must be done before this call.
        auto task = target->api->sendVoiceMessage(envelope, {url, objectKey, item.durationMs});
        sent = co_await task;
    } else if (item.kind == PENDING_STICKER) {
        // Stickers are sent by source and meme id only; their url and cache key stay local.
        auto task = target->api->sendStickerMessage(envelope, {item.source, item.memeId});
        sent = co_await task;
    }
    co_return sent;
}

} // namespace

QCoro::Task<Result<void>> sendTextBatch(QPointer<SendListener> listener, std::shared_ptr<SendTarget> target,
                                        QList<core::OutboxItem> items) {
    QStringList ids, texts;
    QList<core::ImBatchItem> batch;
    for (const core::OutboxItem& item : std::as_const(items)) {
        ids.append(item.clientMessageId);
        texts.append(item.text);
        // Outbox items carry no quote, so the batch sends none and no quote is attached to the
        // answers.
        batch.append({item.clientMessageId, std::nullopt, item.text});
    }
    if (!beginSend(listener, *target, ids, texts.join(u'\n')))
        co_return notRegisteredYet();
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = target->api->sendBatchMessages(target->conversationId, target->endpointId,
                                               target->participantId, batch);
    const Result<QList<ImMessage>> sent = co_await task;
    const QString messageType = QStringLiteral("TEXT");
    // No journal settling here: the outbox journals and settles these items itself.
    if (!sent.ok())
        co_return reportFailure(listener, *target, ids, sent.error(), messageType, true);
    // The sent messages are merged before the report, so the listener sees the cache already
    // holding them.
    mergeSent(*target, sent.value());
    reportSuccess(listener, *target, ids, sent.value(), messageType, startedAt);
    co_return Result<void>::success();
}

// Listener, target and item are taken by value, so the coroutine frame keeps its own copies across
// the await even after the chat that started the send is gone.
QCoro::Task<Result<void>> sendTextAlone(QPointer<SendListener> listener, std::shared_ptr<SendTarget> target,
                                        PendingItem item) {
    const QStringList ids{item.clientMessageId};
    if (!beginSend(listener, *target, ids, item.text))
        co_return notRegisteredYet();
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = target->api->sendTextMessage(envelopeOf(*target, item), item.text);
    const Result<ImMessage> sent = co_await task;
    // Settled before the outcome is checked, so the journal entry is closed on both success and
    // failure.
    settleJournaled(*target, ids, outcomeOf(sent));
    const QString messageType = QStringLiteral("TEXT");
    if (!sent.ok())
        co_return reportFailure(listener, *target, ids, sent.error(), messageType, true);
    ImMessage message = sent.value();
    attachQuote(message, item.quotedMessage);
    mergeSent(*target, {message});
    reportSuccess(listener, *target, ids, {message}, messageType, startedAt);
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> sendComposedBatch(QPointer<SendListener> listener,
                                            std::shared_ptr<SendTarget> target, QList<BatchEntry> entries) {
    QStringList ids, texts;
    QList<core::ImBatchItem> batch;
    bool hasImages = false;
    for (const BatchEntry& entry : std::as_const(entries)) {
        ids.append(entry.clientMessageId);
        batch.append(batchItemOf(entry));
        hasImages = hasImages || entry.image.has_value();
        if (!entry.image)
            texts.append(entry.text.value_or(QString()));
    }
    // A single picture makes the whole batch an IMAGE send for the listener.
    const QString messageType = hasImages ? QStringLiteral("IMAGE") : QStringLiteral("TEXT");
    if (!beginSend(listener, *target, ids, texts.join(u'\n')))
        co_return notRegisteredYet();
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = target->api->sendBatchMessages(target->conversationId, target->endpointId,
                                               target->participantId, batch);
    const Result<QList<ImMessage>> sent = co_await task;
    settleJournaled(*target, ids, outcomeOf(sent));
    if (!sent.ok())
        co_return reportFailure(listener, *target, ids, sent.error(), messageType, true);
    QList<ImMessage> messages = sent.value();
    // Answers pair with entries by position, up to the shorter list. Answers past the last entry
    // get no local quote and no local file.
    for (qsizetype i = 0; i < messages.size() && i < entries.size(); ++i) {
        attachQuote(messages[i], entries[i].quote);
        if (SendListener* report = live(listener); report && entries[i].image)
            report->sentFromFile(PENDING_IMAGE, messages[i].messageId, entries[i].image->localUri);
    }
    mergeSent(*target, messages);
    reportSuccess(listener, *target, ids, messages, messageType, startedAt);
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> sendMediaAlone(QPointer<SendListener> listener, std::shared_ptr<SendTarget> target,
                                         PendingItem item) {
    const QStringList ids{item.clientMessageId};
    // Media carries no text, so no "looking" text goes with it.
    if (!beginSend(listener, *target, ids, {}))
        co_return notRegisteredYet();
    const qint64 startedAt = target->clock->monotonicMs();
    auto task = postMedia(target, item);
    const Result<ImMessage> sent = co_await task;
    settleJournaled(*target, ids, outcomeOf(sent));
    const QString messageType = messageTypeOf(item);
    if (!sent.ok())
        co_return reportFailure(listener, *target, ids, sent.error(), messageType, false);
    ImMessage message = sent.value();
    attachQuote(message, item.quotedMessage);
    mergeSent(*target, {message});
    // A row with no local file, such as a sticker made by the factory, reports none.
    if (SendListener* report = live(listener); report && !item.localUri.isEmpty())
        report->sentFromFile(item.kind, message.messageId, item.localUri);
    reportSuccess(listener, *target, ids, {message}, messageType, startedAt);
    co_return Result<void>::success();
}

} // namespace kiwa::messaging
