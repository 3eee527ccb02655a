#include "outbox_recovery.h"

#include "im/client_identity.h"
#include "im/im_api.h"
#include "im/im_log.h"
#include "im/outbox_journal.h"
#include "messaging/chat/message_cache_store.h"

#include <QHash>
#include <QStringList>

namespace kiwa::messaging {

namespace {

using core::JournaledText;
using core::OutboxJournal;

struct Sender {
    core::ImApi* api = nullptr;
    QString conversationId, endpointId, participantId;
};

// An expired session is no fault of the text: it goes out once the user is signed in again.
bool keepForLater(const core::Error& error) {
    return OutboxJournal::isTransient(error) ||
           (error.kind == core::ErrorKind::Http && error.httpStatus.value_or(0) == 401);
}

QStringList idsOf(const QList<JournaledText>& texts) {
    QStringList ids;
    for (const JournaledText& text : texts)
        ids.append(text.clientMessageId);
    return ids;
}

QCoro::Task<core::Result<QList<core::ImMessage>>> sendTexts(Sender sender, QList<JournaledText> texts) {
    QList<core::ImBatchItem> batch;
    for (const JournaledText& text : texts) {
        core::ImBatchItem item;
        item.clientMessageId = text.clientMessageId;
        item.quotedMessageId = text.quotedMessageId;
        item.content = text.text;
        batch.append(item);
    }
    auto sending =
        sender.api->sendBatchMessages(sender.conversationId, sender.endpointId, sender.participantId, batch);
    core::Result<QList<core::ImMessage>> sent = co_await std::move(sending);
    co_return sent;
}

struct Run {
    OutboxRecoveryDeps deps;
    OutboxRecoveryReport report;

    bool current() const { return !deps.stillCurrent || deps.stillCurrent(); }

    void settle(const QList<JournaledText>& texts, bool sent) {
        const core::Result<void> removed = deps.journal->remove(idsOf(texts));
        if (!removed.ok())
            qCWarning(core::lcIm).noquote() << "outbox recovery:" << removed.error().message;
        (sent ? report.sent : report.dropped) += int(texts.size());
    }

    void merge(const QString& conversationId, const QList<core::ImMessage>& messages) {
        // A conversation the cache does not hold stays out of it: a window of just these texts
        // would hide the history before them.
        if (deps.cache && deps.cache->hasConversation(conversationId))
            deps.cache->mergeDelta(conversationId, messages);
    }
};

// Sends one chunk; a chunk the service refused for good is retried text by text, so one bad text
// (blocked content, too long) does not take the others with it.
QCoro::Task<void> sendChunk(Run* run, Sender sender, QList<JournaledText> chunk) {
    auto sending = sendTexts(sender, chunk);
    const core::Result<QList<core::ImMessage>> sent = co_await std::move(sending);
    if (!run->current())
        co_return;
    if (sent.ok()) {
        run->settle(chunk, true);
        run->merge(sender.conversationId, *sent);
        co_return;
    }
    if (keepForLater(sent.error())) {
        run->report.kept += int(chunk.size());
        co_return;
    }
    if (chunk.size() == 1) {
        qCInfo(core::lcIm).noquote() << "outbox recovery: a journaled text was refused:"
                                     << sent.error().toString();
        run->settle(chunk, false);
        co_return;
    }
    for (const JournaledText& text : chunk) {
        auto single = sendChunk(run, sender, QList<JournaledText>{text});
        co_await std::move(single);
        if (!run->current())
            co_return;
    }
}

QCoro::Task<void> recoverConversation(Run* run, QString endpointId, QString conversationId,
                                      QList<JournaledText> texts) {
    auto listing = run->deps.api->listParticipants(conversationId);
    const core::Result<core::ImParticipantList> participants = co_await std::move(listing);
    if (!run->current())
        co_return;
    if (!participants.ok() || participants->myParticipantId.isEmpty()) {
        // Not a member any more (or the conversation is gone): these texts can never be sent.
        if (!participants.ok() && keepForLater(participants.error()))
            run->report.kept += int(texts.size());
        else
            run->settle(texts, false);
        co_return;
    }
    const Sender sender{run->deps.api, conversationId, endpointId, participants->myParticipantId};
    for (qsizetype from = 0; from < texts.size(); from += OUTBOX_RECOVERY_BATCH_SIZE) {
        auto chunk = sendChunk(run, sender, texts.mid(from, OUTBOX_RECOVERY_BATCH_SIZE));
        co_await std::move(chunk);
        if (!run->current())
            co_return;
    }
}

} // namespace

QCoro::Task<OutboxRecoveryReport> recoverOutbox(OutboxRecoveryDeps deps) {
    if (!deps.api || !deps.storage || !deps.journal || !deps.journal->isOpen())
        co_return OutboxRecoveryReport{};
    const QList<JournaledText> pending = deps.journal->pending();
    if (pending.isEmpty())
        co_return OutboxRecoveryReport{};

    Run run{std::move(deps), {}};
    auto registering = core::registerEndpoint(*run.deps.api, *run.deps.storage);
    const core::Result<QString> endpoint = co_await std::move(registering);
    if (!endpoint.ok() || !run.current()) {
        run.report.kept = int(pending.size());
        OutboxRecoveryReport report = run.report;
        co_return report;
    }

    // Oldest first, one conversation after another, in the order their first text was queued.
    QStringList order;
    QHash<QString, QList<JournaledText>> byConversation;
    for (const JournaledText& text : pending) {
        if (!byConversation.contains(text.conversationId))
            order.append(text.conversationId);
        byConversation[text.conversationId].append(text);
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
