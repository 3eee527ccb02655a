/*
 * Drives one recovery pass over the journal: recoverOutbox registers the endpoint, groups pending
 * non-failed rows by conversation in first-queued order and hands each group to
 * recoverConversation, which looks up this user's participant id and walks the rows in order,
 * sending runs of batchable ones through sendChunk and the rest through sendMedia. Every step
 * shares one Run, which tallies the report and, after each await, checks stillCurrent so a
 * sign-out stops the pass. Sent rows leave the journal and are merged into the cache; refused ones
 * are settled or removed; transient failures only count as kept.
 */
#include "outbox_recovery.h"

#include "im/client_identity.h"
#include "im/im_api.h"
#include "im/im_log.h"
#include "im/outbox_journal.h"
#include "messaging/cache/message_cache_store.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <utility>

namespace kiwa::messaging {

namespace {

using core::JournaledMessage;
using core::OutboxJournal;

struct Sender {
    core::ImApi* api = nullptr;
    QString conversationId, endpointId, participantId;
};

// An expired session is no fault of the message: it goes out once the user is signed in again.
bool keepForLater(const core::Error& error) {
    // A 401 counts as passing here, on top of what the journal itself treats as transient, so the
    // row stays journaled.
    return OutboxJournal::isTransient(error) ||
           (error.kind == core::ErrorKind::Http && error.httpStatus.value_or(0) == 401);
}

QStringList idsOf(const QList<JournaledMessage>& messages) {
    QStringList ids;
    for (const JournaledMessage& message : messages)
        ids.append(message.clientMessageId);
    return ids;
}

// Texts and pictures whose upload is known go out together in batches; the rest one by one.
bool fitsABatch(const JournaledMessage& message) {
    // Anything that is neither a text nor a picture with a non-empty remote URL goes one by one.
    return message.isText() ||
           (message.kind == core::JOURNAL_KIND_IMAGE && message.remoteUrl && !message.remoteUrl->isEmpty());
}

core::ImBatchItem batchItemOf(const JournaledMessage& message) {
    core::ImBatchItem item;
    item.clientMessageId = message.clientMessageId;
    item.quotedMessageId = message.quotedMessageId;
    // A missing URL or object key becomes an empty string in the image content.
    if (message.isText())
        item.content = message.text;
    else
        item.content =
            core::ImImageContent{message.remoteUrl.value_or(QString()),
                                 message.remoteObjectKey.value_or(QString()), message.width, message.height};
    return item;
}

QCoro::Task<core::Result<QList<core::ImMessage>>> sendBatch(Sender sender, QList<JournaledMessage> messages) {
    QList<core::ImBatchItem> batch;
    for (const JournaledMessage& message : messages)
        batch.append(batchItemOf(message));
    auto sending =
        sender.api->sendBatchMessages(sender.conversationId, sender.endpointId, sender.participantId, batch);
    core::Result<QList<core::ImMessage>> sent = co_await std::move(sending);
    co_return sent;
}

QCoro::Task<core::Result<QList<core::ImMessage>>> sendOneMedia(Sender sender, JournaledMessage message) {
    const core::ImSendEnvelope envelope{sender.conversationId, sender.endpointId, sender.participantId,
                                        message.clientMessageId, message.quotedMessageId};
    const QString url = message.remoteUrl.value_or(QString());
    const QString key = message.remoteObjectKey.value_or(QString());
    // Starts as an error so the variable has a value before either branch assigns it.
    core::Result<core::ImMessage> sent = core::Error::network(QStringLiteral("unsent"));
    if (message.kind == core::JOURNAL_KIND_VOICE) {
        auto sending = sender.api->sendVoiceMessage(envelope, {url, key, message.durationMs});
        sent = co_await std::move(sending);
    } else {
        auto sending = sender.api->sendImageMessage(envelope, {url, key, message.width, message.height});
        sent = co_await std::move(sending);
    }
    if (!sent.ok())
        co_return sent.error();
    // Wrapped in a one-element list so media and batch sends share the Run::sent path.
    co_return QList<core::ImMessage>{sent.value()};
}

struct Run {
    OutboxRecoveryDeps deps;
    OutboxRecoveryReport report;

    // Without a stillCurrent callback the run never stops early.
    bool current() const { return !deps.stillCurrent || deps.stillCurrent(); }

    void sent(const QString& conversationId, const QList<JournaledMessage>& messages,
              const QList<core::ImMessage>& answers) {
        // A journal removal failure is only logged: the messages already went out and still count
        // as sent.
        const core::Result<void> removed = deps.journal->remove(idsOf(messages));
        if (!removed.ok())
            qCWarning(core::lcIm).noquote() << "outbox recovery:" << removed.error().message;
        report.sent += int(messages.size());
        // A conversation the cache does not hold stays out of it: a window of just these messages
        // would hide the history before them.
        if (deps.cache && deps.cache->hasConversation(conversationId))
            deps.cache->mergeDelta(conversationId, answers);
    }

    void refused(const JournaledMessage& message, const core::Error& error) {
        qCInfo(core::lcIm).noquote() << "outbox recovery: a journaled" << message.kind
                                     << "was refused:" << error.toString();
        // The journal settles the row with the error; a text counts as failed and any other kind
        // as dropped.
        deps.journal->settle({message.clientMessageId}, error);
        (message.isText() ? report.failed : report.dropped) += 1;
    }

    void dropAll(const QList<JournaledMessage>& messages) {
        // Used when the conversation can no longer take messages: the rows are removed outright
        // rather than settled.
        const core::Result<void> removed = deps.journal->remove(idsOf(messages));
        if (!removed.ok())
            qCWarning(core::lcIm).noquote() << "outbox recovery:" << removed.error().message;
        report.dropped += int(messages.size());
    }
};

// Sends one batch; a batch the service refused for good is retried message by message, so one bad
// message (blocked content, too long) does not take the others with it.
QCoro::Task<void> sendChunk(Run* run, Sender sender, QList<JournaledMessage> chunk) {
    auto sending = sendBatch(sender, chunk);
    const core::Result<QList<core::ImMessage>> sent = co_await std::move(sending);
    // A sign-out during the send discards the outcome unrecorded, so the rows stay journaled.
    if (!run->current())
        co_return;
    if (sent.ok()) {
        run->sent(sender.conversationId, chunk, *sent);
        co_return;
    }
    if (keepForLater(sent.error())) {
        run->report.kept += int(chunk.size());
        co_return;
    }
    // A single-message chunk refused for good ends the split-up.
    if (chunk.size() == 1) {
        run->refused(chunk.first(), sent.error());
        co_return;
    }
    // E.g. a refused batch of three is resent as three one-message chunks, each of which may be
    // sent, kept or refused on its own.
    for (const JournaledMessage& message : chunk) {
        auto single = sendChunk(run, sender, QList<JournaledMessage>{message});
        co_await std::move(single);
        if (!run->current())
            co_return;
    }
}

// A picture or voice message: uploaded from the journal's copy when its upload had not finished.
QCoro::Task<void> sendMedia(Run* run, Sender sender, JournaledMessage message) {
    if (!message.remoteUrl || message.remoteUrl->isEmpty()) {
        const MediaUploader& upload =
            message.kind == core::JOURNAL_KIND_VOICE ? run->deps.uploadVoice : run->deps.uploadImage;
        // Without an uploader for this kind the message waits for a later start.
        if (!upload) {
            run->report.kept += 1;
            co_return;
        }
        // The upload reads the journal's local copy, passed as a file URL and tagged with the
        // client message id.
        auto uploading = upload(QUrl::fromLocalFile(message.filePath).toString(), message.clientMessageId);
        const core::Result<RemoteMedia> remote = co_await std::move(uploading);
        if (!run->current())
            co_return;
        if (!remote.ok()) {
            if (keepForLater(remote.error()))
                run->report.kept += 1;
            else
                run->refused(message, remote.error());
            co_return;
        }
        message.remoteUrl = remote->url;
        message.remoteObjectKey = remote->objectKey;
        // The remote location is recorded so a later run need not upload again; a failure to
        // record it is ignored.
        Q_UNUSED(run->deps.journal->setRemote(message.clientMessageId, remote->url, remote->objectKey));
    }
    auto sending = sendOneMedia(sender, message);
    const core::Result<QList<core::ImMessage>> sent = co_await std::move(sending);
    if (!run->current())
        co_return;
    if (sent.ok())
        run->sent(sender.conversationId, {message}, *sent);
    else if (keepForLater(sent.error()))
        run->report.kept += 1;
    else
        run->refused(message, sent.error());
}

QCoro::Task<void> recoverConversation(Run* run, QString endpointId, QString conversationId,
                                      QList<JournaledMessage> messages) {
    auto listing = run->deps.api->listParticipants(conversationId);
    const core::Result<core::ImParticipantList> participants = co_await std::move(listing);
    if (!run->current())
        co_return;
    // A failed lookup keeps the messages if the error may pass; any other failure, or an answer
    // without this user's participant id, drops them all.
    if (!participants.ok() || participants->myParticipantId.isEmpty()) {
        // Not a member any more (or the conversation is gone): these can never be sent.
        if (!participants.ok() && keepForLater(participants.error()))
            run->report.kept += int(messages.size());
        else
            run->dropAll(messages);
        co_return;
    }
    const Sender sender{run->deps.api, conversationId, endpointId, participants->myParticipantId};
    // In the order they were queued: batches of what fits one, the others one by one between them.
    QList<JournaledMessage> chunk;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const JournaledMessage& message = messages[i];
        const bool batched = fitsABatch(message);
        if (batched)
            chunk.append(message);
        const bool last = i + 1 == messages.size();
        // A chunk closes at a non-batchable message, at the batch size or at the last message, and
        // is sent before that message. E.g. text, text, voice, text sends [text, text], then the
        // voice, then [text].
        const bool chunkEnds = !batched || chunk.size() == OUTBOX_RECOVERY_BATCH_SIZE || last;
        if (chunkEnds && !chunk.isEmpty()) {
            auto sending = sendChunk(run, sender, std::exchange(chunk, {}));
            co_await std::move(sending);
            if (!run->current())
                co_return;
        }
        if (!batched) {
            auto media = sendMedia(run, sender, message);
            co_await std::move(media);
            if (!run->current())
                co_return;
        }
    }
}

} // namespace

QCoro::Task<OutboxRecoveryReport> recoverOutbox(OutboxRecoveryDeps deps) {
    // Without the API, storage or an open journal nothing is attempted and the report is all
    // zeros.
    if (!deps.api || !deps.storage || !deps.journal || !deps.journal->isOpen())
        co_return OutboxRecoveryReport{};
    QList<JournaledMessage> waiting = deps.journal->pending();
    // Failed rows are left for the user and are not counted in any report field.
    waiting.removeIf([](const JournaledMessage& message) { return message.failed; });
    if (waiting.isEmpty())
        co_return OutboxRecoveryReport{};

    Run run{std::move(deps), {}};
    auto registering = core::registerEndpoint(*run.deps.api, *run.deps.storage);
    const core::Result<QString> endpoint = co_await std::move(registering);
    if (!endpoint.ok() || !run.current()) {
        // Without an endpoint nothing can be sent, so every waiting message counts as kept.
        run.report.kept = int(waiting.size());
        OutboxRecoveryReport report = run.report;
        co_return report;
    }

    // Oldest first, one conversation after another, in the order their first message was queued.
    QStringList order;
    QHash<QString, QList<JournaledMessage>> byConversation;
    // E.g. queued A1, B1, A2 gives order [A, B] with A's messages [A1, A2].
    for (const JournaledMessage& message : waiting) {
        if (!byConversation.contains(message.conversationId))
            order.append(message.conversationId);
        byConversation[message.conversationId].append(message);
    }
    for (const QString& conversationId : order) {
        auto recovering =
            recoverConversation(&run, *endpoint, conversationId, byConversation.value(conversationId));
        co_await std::move(recovering);
        if (!run.current())
            break;
    }
    OutboxRecoveryReport report = run.report;
    co_return report;
}

} // namespace kiwa::messaging
