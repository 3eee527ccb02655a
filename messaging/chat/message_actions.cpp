/*
 * Runs recall and delete-for-me against the service for the chat state it is given. Recall keeps
 * the user's own trimmed text as a recalled draft and merges the service's answer into the cache;
 * delete may first take the messages off the cache, restoring them and emitting reloadNeeded on
 * refusal. Two id sets stop a message being recalled or deleted twice while a call is pending.
 */
#include "message_actions.h"

#include "core/im/im_api.h"
#include "core/message_payload.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_session_state.h"
#include "messaging/chat/recalled_draft_store.h"

namespace kiwa::messaging {

using core::ImMessage;
using core::Result;

namespace {

// What an optimistic removal takes away, to put back should the service refuse: reading the
// conversation again would not bring it, catch-up only fetches after the synced sequence.
struct RemovedMessages {
    QList<ImMessage> fromWindow, fromOlder;

    // Collects the messages with these ids from the window and the older pages; with no cache
    // entry, nothing.
    static RemovedMessages of(const ConversationCache* entry, const QStringList& ids) {
        RemovedMessages removed;
        if (!entry)
            return removed;
        for (const ImMessage& m : entry->messages) {
            if (ids.contains(m.messageId))
                removed.fromWindow.append(m);
        }
        for (const ImMessage& m : entry->olderMessages) {
            if (ids.contains(m.messageId))
                removed.fromOlder.append(m);
        }
        return removed;
    }

    void restore(MessageCacheStore& cache, const QString& conversationId) const {
        // Window messages go back through the delta merge and older ones through appendOlder, each
        // to the list they came from.
        cache.mergeDelta(conversationId, fromWindow);
        cache.appendOlder(conversationId, fromOlder);
    }
};

} // namespace

MessageActions::MessageActions(ChatSessionState& state, QObject* parent)
    : QObject(parent)
    , m_state(state) {}

bool MessageActions::live(const QPointer<MessageActions>& actions) {
    // After an await the object or its session may be gone; then nothing on the state is touched.
    return actions && !actions->m_state.destroying;
}

// The trimmed text of the message when it is a text of the user's own.
QString MessageActions::ownTextOf(const QString& messageId) const {
    QString noted;
    // The last visible match wins; a non-text or another sender's message gives an empty string,
    // so no draft is kept.
    for (const ImMessage& m : std::as_const(m_state.visible)) {
        if (m.messageId == messageId && m.messageType == QLatin1String("TEXT") &&
            !m_state.myParticipantId.isEmpty() && m.senderParticipantId == m_state.myParticipantId)
            noted = core::messageText(m).trimmed();
    }
    return noted;
}

QCoro::Task<QString> MessageActions::recall(QString messageId) {
    QPointer<MessageActions> self(this);
    const QString endpointId = m_state.endpointId();
    if (endpointId.isEmpty() || m_recalling.contains(messageId))
        co_return QStringLiteral("rejected");
    const QString noted = ownTextOf(messageId);
    m_recalling.insert(messageId);
    MessageCacheStore* cache = m_state.cache;
    if (!cache)
        co_return QStringLiteral("network");
    RecalledDraftStore* drafts = m_state.drafts;
    auto task = m_state.services.api->recallMessage(messageId, endpointId);
    const Result<ImMessage> recalled = co_await task;
    // Once the object or session is gone only the outcome is reported; the cache and drafts are
    // left untouched.
    if (!live(self))
        co_return recalled.ok() ? QStringLiteral("ok") : QStringLiteral("network");
    m_recalling.remove(messageId);
    if (recalled.ok()) {
        if (!noted.isEmpty() && drafts)
            drafts->keep(messageId, noted);
        cache->mergeMessage(recalled.value());
        co_return QStringLiteral("ok");
    }
    const core::Error& error = recalled.error();
    // A refusal answered by the service is "expired" for IM_RECALL_EXPIRED_CODE and "rejected"
    // otherwise; any other failure counts as "network".
    if (error.isApiResponseError())
        co_return error.code == IM_RECALL_EXPIRED_CODE ? QStringLiteral("expired")
                                                       : QStringLiteral("rejected");
    co_return QStringLiteral("network");
}

// The ids not being deleted already, each once, now marked as being deleted.
QStringList MessageActions::claimForDelete(const QStringList& messageIds) {
    QStringList ids;
    for (const QString& id : messageIds) {
        // E.g. [a, b, a] with b already being deleted claims just [a].
        if (!m_deleting.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    for (const QString& id : std::as_const(ids))
        m_deleting.insert(id);
    return ids;
}

QCoro::Task<QString> MessageActions::deleteForMe(QStringList messageIds, bool waitForServer) {
    QPointer<MessageActions> self(this);
    const QString conversationId = m_state.conversationId;
    const QString endpointId = m_state.endpointId();
    if (endpointId.isEmpty())
        co_return QStringLiteral("failed");
    const QStringList ids = claimForDelete(messageIds);
    if (ids.isEmpty())
        co_return QStringLiteral("failed");
    MessageCacheStore* cache = m_state.cache;
    if (!cache)
        co_return QStringLiteral("failed");
    RemovedMessages removed;
    // The copy is taken before removal, since afterwards the cache no longer holds these messages
    // to restore.
    if (!waitForServer) {
        removed = RemovedMessages::of(cache->entry(conversationId), ids);
        cache->removeMessages(conversationId, ids);
    }
    auto task = m_state.services.api->deleteMessagesForMe(conversationId, ids, endpointId);
    const Result<core::ImDeleteForMeResponse> deleted = co_await task;
    if (!live(self))
        co_return deleted.ok() ? QStringLiteral("ok") : QStringLiteral("failed");
    for (const QString& id : ids)
        m_deleting.remove(id);
    if (deleted.ok()) {
        // When waiting, the cache changes only after the service agreed, so a refusal needs no
        // restore.
        if (waitForServer)
            cache->removeMessages(conversationId, ids);
        co_return QStringLiteral("ok");
    }
    if (!waitForServer) {
        removed.restore(*cache, conversationId);
        // The reload is asked for only if the chat still shows the conversation the delete began
        // in.
        if (m_state.conversationId == conversationId)
            Q_EMIT reloadNeeded();
    }
    co_return QStringLiteral("failed");
}

} // namespace kiwa::messaging
