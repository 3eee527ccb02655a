/*
 * Tracks one divination reading per conversation, from begin until the agent's answer settles it,
 * or until the 90 s timer or a skipped card reply marks it failed. A failed entry stays until
 * settle or clearAll removes it, and its status is what isPending and hasFailed report. Each
 * conversation's timer is created on begin and dropped on settle or clearAll; every change bumps
 * the revision and emits changed.
 */
#include "interpret_pending_store.h"

#include "agent_timings.h"

namespace kiwa::messaging {

namespace {
const QString kPending = QStringLiteral("pending");
const QString kFailed = QStringLiteral("failed");
const QString kCard = QStringLiteral("CARD");
} // namespace

InterpretPendingStore::InterpretPendingStore(core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {}

InterpretPendingStore::~InterpretPendingStore() = default;

void InterpretPendingStore::notify(const QString& conversationId) {
    ++m_revision;
    Q_EMIT changed(conversationId);
}

void InterpretPendingStore::begin(const QString& conversationId, const QString& kind, const QString& drawId,
                                  const QString& spaceNo, double newestCachedSeq) {
    // A second begin for the same conversation replaces the entry and restarts the timer, so only
    // the latest reading can time out.
    m_byConversation.insert(conversationId,
                            {kind, drawId, spaceNo, kPending, newestCachedSeq, m_clock.now()});
    auto& timer = m_timers[conversationId];
    if (!timer)
        timer = std::make_shared<core::Timer>(m_clock);
    timer->start(INTERPRET_PENDING_TIMEOUT_MS, [this, conversationId] { fail(conversationId); });
    notify(conversationId);
}

void InterpretPendingStore::settle(const QString& conversationId) {
    // settle also removes the timer, so a later begin creates a fresh one.
    if (auto timer = m_timers.take(conversationId))
        timer->stop();
    if (m_byConversation.remove(conversationId) > 0)
        notify(conversationId);
}

void InterpretPendingStore::fail(const QString& conversationId) {
    const auto it = m_byConversation.find(conversationId);
    // Failing twice, or failing with no reading, changes nothing and sends no signal.
    if (it == m_byConversation.end() || it->status == kFailed)
        return;
    // The timer is only stopped and stays in m_timers, because the failed entry remains.
    if (auto timer = m_timers.value(conversationId))
        timer->stop();
    it->status = kFailed;
    notify(conversationId);
}

void InterpretPendingStore::clearAll() {
    for (const auto& timer : std::as_const(m_timers))
        timer->stop();
    m_timers.clear();
    const QList<QString> affected = m_byConversation.keys();
    m_byConversation.clear();
    for (const QString& id : affected)
        notify(id);
}

std::optional<InterpretPending> InterpretPendingStore::entry(const QString& conversationId) const {
    const auto it = m_byConversation.constFind(conversationId);
    if (it == m_byConversation.cend())
        return std::nullopt;
    return *it;
}

bool InterpretPendingStore::isPending(const QString& conversationId) const {
    // A missing conversation yields a default entry whose empty status is neither pending nor
    // failed.
    return m_byConversation.value(conversationId).status == kPending;
}

bool InterpretPendingStore::hasFailed(const QString& conversationId) const {
    return m_byConversation.value(conversationId).status == kFailed;
}

void InterpretPendingStore::receiveNewMessages(const QString& conversationId,
                                               const QList<core::ImMessage>& messages,
                                               const QSet<QString>& aiParticipantIds) {
    if (!isPending(conversationId))
        return;
    // Only messages newer than the cache's newest sequence at begin count, so agent messages that
    // were already cached cannot settle the reading.
    const double sinceSeq = m_byConversation.value(conversationId).sinceSeq;
    for (const core::ImMessage& m : messages) {
        const bool fromAi = m.senderParticipantId && aiParticipantIds.contains(*m.senderParticipantId);
        // The agent's CARD messages are passed over and do not settle the reading.
        if (fromAi && m.messageType != kCard && m.conversationSeq > sinceSeq) {
            settle(conversationId);
            return;
        }
    }
}

void InterpretPendingStore::replySkipped(const QString& conversationId, const QString& skippedMessageId,
                                         const QList<core::ImMessage>& visible) {
    // A reading that is not pending is left alone, and an empty id names no message.
    if (!isPending(conversationId) || skippedMessageId.isEmpty())
        return;
    for (const core::ImMessage& m : visible) {
        // The skipped id must belong to a visible CARD message; skips of other messages leave the
        // reading pending.
        if (m.messageId == skippedMessageId && m.messageType == kCard) {
            fail(conversationId);
            return;
        }
    }
}

} // namespace kiwa::messaging
