/*
 * Holds each conversation's newest window, the older pages loaded during a visit, an optional jump
 * window and the gap-free synced sequence, plus participant lists. An optional MessageCacheWriter
 * receives only what belongs on disk: the newest window, its resume state and participants. Older
 * pages and the jump window stay in memory and reach disk only through the hasMoreOlder flag that
 * saveState derives. Mutations change memory, then call the writer, then emit conversationChanged
 * so views reread. Message updates, removals and quote refreshes search all three message lists of
 * a conversation.
 */
#include "message_cache_store.h"

#include "im/merge_messages.h"
#include "messaging/chat/conversation_open_registry.h"
#include "messaging/conversations/conversation_rules.h"

#include <algorithm>

namespace kiwa::messaging {

using core::ImMessage;
using core::mergeMessages;

namespace {

// True when at least one message was removed, since removeIf returns the count removed.
bool removeIds(QList<ImMessage>& list, const QStringList& ids) {
    return list.removeIf([&](const ImMessage& m) { return ids.contains(m.messageId); }) > 0;
}

// Replaces the message with the update's id in `list`; an update without a sequence keeps the old one.
bool updateIn(QList<ImMessage>& list, const ImMessage& update) {
    // Stops at the first message with the update's id and reports whether one was found.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ImMessage& old = list.at(i);
        if (old.messageId != update.messageId)
            continue;
        ImMessage merged = update;
        // A sequence of zero or below counts as missing: an update with conversationSeq 0 for a
        // message cached at 42 stays at 42 and is replaced in place.
        if (merged.conversationSeq <= 0)
            merged.conversationSeq = old.conversationSeq;
        // The usual update (a recall, an edit) keeps its place: no need to sort the window again.
        if (merged.conversationSeq == old.conversationSeq)
            list[i] = std::move(merged);
        else
            list = mergeMessages(list, {merged});
        return true;
    }
    return false;
}

// Refreshes every quote of `source` in `list`; returns the messages that changed.
QList<ImMessage> refreshQuotesIn(QList<ImMessage>& list, const ImMessage& source) {
    QList<ImMessage> changed;
    for (ImMessage& m : list) {
        if (!m.quotedMessage || m.quotedMessage->messageId != source.messageId)
            continue;
        // The message is appended after its quote is rewritten, so the caller gets the new state
        // to write out.
        m.quotedMessage = refreshedQuote(*m.quotedMessage, source);
        changed.append(m);
    }
    return changed;
}

} // namespace

// Maps the source's display status to a quote state: RECALLED stays RECALLED, DELETED or REDACTED
// become UNAVAILABLE, NORMAL or EDITED become AVAILABLE. Any other or missing status also gives
// UNAVAILABLE, but clears the stored source status and preview instead of recording the status.
core::ImQuotedMessage refreshedQuote(core::ImQuotedMessage quote, const ImMessage& source) {
    // A missing status becomes the empty string and falls through to the last branch.
    const QString status = source.displayStatus.value_or(QString());
    if (status == QLatin1String("RECALLED")) {
        quote.quoteState = QStringLiteral("RECALLED");
    } else if (status == QLatin1String("DELETED") || status == QLatin1String("REDACTED")) {
        quote.quoteState = QStringLiteral("UNAVAILABLE");
    } else if (status == QLatin1String("NORMAL") || status == QLatin1String("EDITED")) {
        quote.quoteState = QStringLiteral("AVAILABLE");
    } else {
        quote.quoteState = QStringLiteral("UNAVAILABLE");
        quote.sourceDisplayStatus.reset();
        quote.contentPreview.reset();
        return quote;
    }
    quote.sourceDisplayStatus = status;
    // Only an available quote carries a preview; recalled and unavailable quotes drop it.
    if (quote.quoteState != QLatin1String("AVAILABLE")) {
        quote.contentPreview.reset();
        return quote;
    }
    const QString preview = source.displayTextPreview.value_or(QString());
    // A preview that is only the type placeholder is not copied, so the quote keeps whatever
    // preview it already had.
    if (!isTypePlaceholderPreview(source.messageType, preview))
        quote.contentPreview = source.displayTextPreview;
    return quote;
}

MessageCacheStore::MessageCacheStore(ConversationOpenRegistry* openRegistry, QObject* parent)
    : QObject(parent)
    , m_openRegistry(openRegistry) {}

MessageCacheStore::~MessageCacheStore() = default;

const ConversationCache* MessageCacheStore::entry(const QString& conversationId) const {
    auto it = m_byConversation.constFind(conversationId);
    return it == m_byConversation.cend() ? nullptr : &it.value();
}

// The returned pointer stays valid only until the hash is next inserted into or cleared.
ConversationCache* MessageCacheStore::find(const QString& conversationId) {
    auto it = m_byConversation.find(conversationId);
    return it == m_byConversation.end() ? nullptr : &it.value();
}

std::optional<ConversationParticipants> MessageCacheStore::participants(const QString& conversationId) const {
    auto it = m_participants.constFind(conversationId);
    if (it == m_participants.cend())
        return std::nullopt;
    return it.value();
}

QList<ImMessage> MessageCacheStore::loadedMessages(const QString& conversationId) const {
    const ConversationCache* e = entry(conversationId);
    if (!e)
        return {};
    // Without older pages the window is the answer, shared rather than copied.
    return e->olderMessages.isEmpty() ? e->messages : mergeMessages(e->olderMessages, e->messages);
}

// Sends state only; memory is untouched and nothing is emitted. Example: hasMoreOlder false with
// two older pages loaded is saved as true.
void MessageCacheStore::saveState(const QString& conversationId, const ConversationCache& e) {
    // On disk only the newest window survives, so loaded older pages mean there is history above it.
    if (m_writer)
        m_writer->saveState(conversationId, e.hasMoreOlder || !e.olderMessages.isEmpty(), e.syncedSeq);
}

// Replaces the whole entry, dropping older pages, the jump window and the previous syncedSeq;
// syncedSeq becomes the highest sequence of the given batch, so a seed with sequences 5, 6 and 9
// records 9.
void MessageCacheStore::seed(const QString& conversationId, const QList<ImMessage>& messages,
                             bool hasMoreOlder) {
    ConversationCache fresh;
    fresh.messages = mergeMessages({}, messages);
    fresh.hasMoreOlder = hasMoreOlder;
    fresh.syncedSeq = core::maxSeq(fresh.messages);
    m_byConversation.insert(conversationId, fresh);
    if (m_writer) {
        m_writer->replaceWindow(conversationId, fresh.messages);
        saveState(conversationId, fresh);
    }
    Q_EMIT conversationChanged(conversationId);
}

// The entry is created on the first delta, and only then is state saved, because an existing
// entry's flags and syncedSeq are not changed here. The writer receives the incoming batch, not
// the merged window.
void MessageCacheStore::mergeDelta(const QString& conversationId, const QList<ImMessage>& messages) {
    const bool created = !m_byConversation.contains(conversationId);
    ConversationCache& e = m_byConversation[conversationId];
    core::mergeMessagesInto(e.messages, messages);
    if (m_writer) {
        m_writer->upsertMessages(conversationId, messages);
        if (created)
            saveState(conversationId, e);
    }
    Q_EMIT conversationChanged(conversationId);
}

// Moves forward only: with syncedSeq 12, a call with 10 or 12 does nothing and 15 stores 15. An
// unknown conversation is ignored rather than created.
void MessageCacheStore::advanceSyncedSeq(const QString& conversationId, double seq) {
    ConversationCache* e = find(conversationId);
    if (!e || (e->syncedSeq && *e->syncedSeq >= seq))
        return;
    e->syncedSeq = seq;
    saveState(conversationId, *e);
    Q_EMIT conversationChanged(conversationId);
}

// Saves and emits only when the flag actually changes.
void MessageCacheStore::setHasMoreOlder(const QString& conversationId, bool hasMoreOlder) {
    ConversationCache* e = find(conversationId);
    if (!e || e->hasMoreOlder == hasMoreOlder)
        return;
    e->hasMoreOlder = hasMoreOlder;
    saveState(conversationId, *e);
    Q_EMIT conversationChanged(conversationId);
}

// Replaces the older pages; on disk this changes nothing but the hasMoreOlder flag that saveState
// derives.
void MessageCacheStore::setOlder(const QString& conversationId, const QList<ImMessage>& messages) {
    ConversationCache* e = find(conversationId);
    if (!e)
        return;
    e->olderMessages = mergeMessages({}, messages);
    saveState(conversationId, *e);
    Q_EMIT conversationChanged(conversationId);
}

// Merges another page into the older pages of an existing entry; unknown conversations are
// ignored.
void MessageCacheStore::appendOlder(const QString& conversationId, const QList<ImMessage>& messages) {
    ConversationCache* e = find(conversationId);
    if (!e)
        return;
    e->olderMessages = mergeMessages(e->olderMessages, messages);
    saveState(conversationId, *e);
    Q_EMIT conversationChanged(conversationId);
}

// Looks in the window, the older pages and the jump window. Only a hit in the newest window is
// written, and what is written is the merged message taken from the window, which may carry the
// old sequence kept by updateIn, not the raw update.
void MessageCacheStore::mergeMessage(const ImMessage& message) {
    ConversationCache* e = find(message.conversationId);
    if (!e)
        return;
    const bool inWindow = updateIn(e->messages, message);
    bool changed = inWindow;
    // updateIn is called before the || so every list is updated even after an earlier list already
    // matched.
    changed = updateIn(e->olderMessages, message) || changed;
    if (e->detached)
        changed = updateIn(e->detached->messages, message) || changed;
    if (changed) {
        if (inWindow && m_writer) {
            for (const ImMessage& m : std::as_const(e->messages))
                if (m.messageId == message.messageId)
                    m_writer->upsertMessages(message.conversationId, {m});
        }
        Q_EMIT conversationChanged(message.conversationId);
    }
    // Quotes are refreshed whenever the conversation is cached, even if the quoted message itself
    // was not found.
    recomputeQuotes(message);
}

// Only quotes changed in the newest window are written to disk; changes in older pages or the jump
// window only emit.
void MessageCacheStore::recomputeQuotes(const ImMessage& source) {
    ConversationCache* e = find(source.conversationId);
    if (!e)
        return;
    const QList<ImMessage> windowChanged = refreshQuotesIn(e->messages, source);
    bool changed = !windowChanged.isEmpty();
    changed = !refreshQuotesIn(e->olderMessages, source).isEmpty() || changed;
    if (e->detached)
        changed = !refreshQuotesIn(e->detached->messages, source).isEmpty() || changed;
    if (!changed)
        return;
    if (m_writer && !windowChanged.isEmpty())
        m_writer->upsertMessages(source.conversationId, windowChanged);
    Q_EMIT conversationChanged(source.conversationId);
}

// The writer is told of the removal even when no cached message matched, while the signal fires
// only when memory changed.
void MessageCacheStore::removeMessages(const QString& conversationId, const QStringList& messageIds) {
    ConversationCache* e = find(conversationId);
    if (!e || messageIds.isEmpty())
        return;
    bool changed = removeIds(e->messages, messageIds);
    changed = removeIds(e->olderMessages, messageIds) || changed;
    if (e->detached)
        changed = removeIds(e->detached->messages, messageIds) || changed;
    if (m_writer)
        m_writer->removeMessages(conversationId, messageIds);
    if (changed)
        Q_EMIT conversationChanged(conversationId);
}

void MessageCacheStore::clearConversation(const QString& conversationId) {
    ConversationCache* e = find(conversationId);
    if (!e)
        return;
    // syncedSeq stays: what was cleared must not come back with the next catch-up.
    e->messages.clear();
    e->hasMoreOlder = false;
    e->olderMessages.clear();
    e->detached.reset();
    // An empty replaceWindow wipes the rows on disk, and the saved state keeps the old syncedSeq
    // with hasMoreOlder false.
    if (m_writer) {
        m_writer->replaceWindow(conversationId, {});
        saveState(conversationId, *e);
    }
    Q_EMIT conversationChanged(conversationId);
}

// Creates an empty entry when needed so the jump window has a home; the jump window itself is
// never written, only a newly created entry's state.
void MessageCacheStore::enterDetached(const QString& conversationId, const QList<ImMessage>& messages,
                                      bool hasMoreBefore, bool hasMoreAfter, double anchorSeq) {
    const bool created = !m_byConversation.contains(conversationId);
    ConversationCache& e = m_byConversation[conversationId];
    e.detached = DetachedWindow{mergeMessages({}, messages), hasMoreBefore, hasMoreAfter, anchorSeq};
    if (created)
        saveState(conversationId, e);
    Q_EMIT conversationChanged(conversationId);
}

// Memory only; ignored when the conversation or its jump window does not exist.
void MessageCacheStore::appendDetachedOlder(const QString& conversationId, const QList<ImMessage>& messages,
                                            bool hasMoreBefore) {
    ConversationCache* e = find(conversationId);
    if (!e || !e->detached)
        return;
    e->detached->messages = mergeMessages(e->detached->messages, messages);
    e->detached->hasMoreBefore = hasMoreBefore;
    Q_EMIT conversationChanged(conversationId);
}

// Memory only; like appendDetachedOlder but updates hasMoreAfter.
void MessageCacheStore::appendDetachedNewer(const QString& conversationId, const QList<ImMessage>& messages,
                                            bool hasMoreAfter) {
    ConversationCache* e = find(conversationId);
    if (!e || !e->detached)
        return;
    e->detached->messages = mergeMessages(e->detached->messages, messages);
    e->detached->hasMoreAfter = hasMoreAfter;
    Q_EMIT conversationChanged(conversationId);
}

void MessageCacheStore::exitDetached(const QString& conversationId) {
    ConversationCache* e = find(conversationId);
    if (!e || !e->detached)
        return;
    e->detached.reset();
    Q_EMIT conversationChanged(conversationId);
}

// The anchor check refuses a merge for a jump that was replaced meanwhile: with a jump anchored at
// 120, a call with 80 returns false. On success the jump's messages join the older pages and its
// hasMoreBefore becomes hasMoreOlder.
bool MessageCacheStore::mergeDetachedIntoLatest(const QString& conversationId, double anchorSeq) {
    ConversationCache* e = find(conversationId);
    if (!e || !e->detached || e->detached->hasMoreAfter || e->detached->anchorSeq != anchorSeq)
        return false;
    e->olderMessages = mergeMessages(e->olderMessages, e->detached->messages);
    e->hasMoreOlder = e->detached->hasMoreBefore;
    e->detached.reset();
    saveState(conversationId, *e);
    Q_EMIT conversationChanged(conversationId);
    return true;
}

void MessageCacheStore::seedParticipants(const QString& conversationId,
                                         const ConversationParticipants& participants) {
    m_participants.insert(conversationId, participants);
    if (m_writer)
        m_writer->saveParticipants(conversationId, participants);
    Q_EMIT participantsChanged(conversationId);
}

// The hook sees the batch before it is merged; merging goes through mergeDelta, so an unknown
// conversation gets an entry.
void MessageCacheStore::receiveNewMessages(const QString& conversationId, const QList<ImMessage>& messages) {
    if (m_incomingHook)
        m_incomingHook(conversationId, messages);
    mergeDelta(conversationId, messages);
}

// Existing keys win, so entries that arrived from the network before the disk load are kept. One
// signal is emitted per added key, and nothing is sent to the writer.
void MessageCacheStore::restore(const QHash<QString, ConversationCache>& entries,
                                const QHash<QString, ConversationParticipants>& participants) {
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (m_byConversation.contains(it.key()))
            continue;
        m_byConversation.insert(it.key(), it.value());
        Q_EMIT conversationChanged(it.key());
    }
    for (auto it = participants.cbegin(); it != participants.cend(); ++it) {
        if (m_participants.contains(it.key()))
            continue;
        m_participants.insert(it.key(), it.value());
        Q_EMIT participantsChanged(it.key());
    }
}

// The empty id in both signals tells listeners every conversation changed; the writer, hook and
// followed user are kept.
void MessageCacheStore::reset() {
    m_byConversation.clear();
    m_participants.clear();
    Q_EMIT conversationChanged(QString());
    Q_EMIT participantsChanged(QString());
}

// Repeating the same user number keeps every entry.
void MessageCacheStore::followUser(const QString& userNo) {
    if (userNo == m_followedUser)
        return;
    m_followedUser = userNo;
    reset();
}

QStringList MessageCacheStore::cachedConversationIds() const {
    QStringList ids = m_byConversation.keys();
    ids.sort();
    return ids;
}

bool MessageCacheStore::hasConversation(const QString& conversationId) const {
    return m_byConversation.contains(conversationId);
}

bool MessageCacheStore::isOpenOnScreen(const QString& conversationId) const {
    return m_openRegistry && m_openRegistry->isConversationOpen(conversationId);
}

std::optional<double> MessageCacheStore::syncedSeq(const QString& conversationId) const {
    const ConversationCache* e = entry(conversationId);
    return e ? e->syncedSeq : std::nullopt;
}

// Considers the window and older pages but not the jump window; 0 for an unknown conversation.
double MessageCacheStore::highestCachedSeq(const QString& conversationId) const {
    const ConversationCache* e = entry(conversationId);
    return e ? std::max(core::maxSeq(e->messages), core::maxSeq(e->olderMessages)) : 0;
}

// Goes through advanceSyncedSeq, so the sink cannot move the sequence backwards.
void MessageCacheStore::setSyncedSeq(const QString& conversationId, double seq) {
    advanceSyncedSeq(conversationId, seq);
}

void MessageCacheStore::receiveMessages(const QString& conversationId, const QList<ImMessage>& messages) {
    receiveNewMessages(conversationId, messages);
}

} // namespace kiwa::messaging
