/*
 * Keeps the agent's waiting state for each conversation in three maps: the shown phase in
 * m_typing, a "looking" not yet shown in m_lookingDue, and held reply ids in m_holding. One timer
 * per conversation drives them all. setLooking schedules "looking", markTyping switches to
 * "typing", and receiveNewMessages turns the first agent reply into a hold lasting replyHoldMs.
 * While a reply is held, markTyping, clearTyping, receiveNewMessages and resolveFinishedReply
 * leave it alone; the hold ends on its timer, on a new setLooking, or on clearAll. Every change
 * bumps the revision and emits changed.
 */
#include "agent_typing_store.h"

#include "agent_timings.h"
#include "core/message_payload.h"

namespace kiwa::messaging {

namespace {

const QString kLooking = QStringLiteral("looking");
const QString kTyping = QStringLiteral("typing");

// A message is the agent's only when it carries a sender participant id found in the set; a
// message without a sender never counts.
bool fromAi(const core::ImMessage& m, const QSet<QString>& aiParticipantIds) {
    return m.senderParticipantId && aiParticipantIds.contains(*m.senderParticipantId);
}

} // namespace

AgentTypingStore::AgentTypingStore(core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {}

AgentTypingStore::~AgentTypingStore() = default;

// The same timer serves every state of a conversation, so each state change restarts it instead of
// adding a second one; timers are created on first use and kept in m_timers.
core::Timer& AgentTypingStore::timerFor(const QString& conversationId) {
    auto& timer = m_timers[conversationId];
    if (!timer)
        timer = std::make_shared<core::Timer>(m_clock);
    return *timer;
}

void AgentTypingStore::notify(const QString& conversationId) {
    ++m_revision;
    Q_EMIT changed(conversationId);
}

void AgentTypingStore::removeEntry(const QString& conversationId) {
    // A phase entry and its hold are removed together; no signal is sent when neither existed.
    const bool had = m_typing.remove(conversationId) > 0;
    const bool held = m_holding.remove(conversationId) > 0;
    if (had || held)
        notify(conversationId);
}

void AgentTypingStore::endHold(const QString& conversationId) {
    timerFor(conversationId).stop();
    removeEntry(conversationId);
}

void AgentTypingStore::setLooking(const QString& conversationId, double sinceSeq) {
    // A new send releases any held reply at once before the next wait begins.
    if (isHolding(conversationId))
        endHold(conversationId);
    const qint64 startedAt = m_clock.now();
    m_lookingDue.insert(conversationId, sinceSeq);
    // startedAt is taken at the send, not when "looking" shows, so the later waitedMs includes the
    // 800 ms delay. When the delay ends, the entry becomes "looking" and the same timer is
    // re-armed with the 12 s timeout that removes it.
    timerFor(conversationId).start(AGENT_LOOKING_DELAY_MS, [this, conversationId, sinceSeq, startedAt] {
        m_lookingDue.remove(conversationId);
        m_typing.insert(conversationId, {kLooking, sinceSeq, startedAt, std::nullopt});
        notify(conversationId);
        timerFor(conversationId).start(AGENT_LOOKING_TIMEOUT_MS, [this, conversationId] {
            removeEntry(conversationId);
        });
    });
}

void AgentTypingStore::markTyping(const QString& conversationId, double sinceSeq) {
    // A held reply keeps its "typing" until the hold timer ends; a late typing event must not
    // reset it.
    if (isHolding(conversationId))
        return;
    m_lookingDue.remove(conversationId);
    const qint64 now = m_clock.now();
    AgentTypingEntry next{kTyping, sinceSeq, now, now};
    // An earlier entry keeps its sinceSeq and startedAt, so the wait is still measured from the
    // first send; typingSince restarts at now.
    if (auto it = m_typing.constFind(conversationId); it != m_typing.cend()) {
        next.sinceSeq = it->sinceSeq;
        next.startedAt = it->startedAt;
    }
    m_typing.insert(conversationId, next);
    notify(conversationId);
    // Each call restarts the 90 s timeout, so repeated typing events keep the line alive.
    timerFor(conversationId).start(AGENT_TYPING_TIMEOUT_MS, [this, conversationId] {
        removeEntry(conversationId);
    });
}

void AgentTypingStore::holdReply(const QString& conversationId, const QStringList& messageIds,
                                 qint64 durationMs) {
    m_lookingDue.remove(conversationId);
    const qint64 now = m_clock.now();
    // sinceSeq stays 0 only when there was no entry. Otherwise typingSince carries over with the
    // rest, so the minimum dwell still counts from when typing first showed.
    AgentTypingEntry next{kTyping, 0, now, now};
    if (auto it = m_typing.constFind(conversationId); it != m_typing.cend()) {
        next.sinceSeq = it->sinceSeq;
        next.startedAt = it->startedAt;
        next.typingSince = it->typingSince;
    }
    m_typing.insert(conversationId, next);
    m_holding.insert(conversationId, messageIds);
    notify(conversationId);
    timerFor(conversationId).start(durationMs, [this, conversationId] { removeEntry(conversationId); });
}

void AgentTypingStore::clearTyping(const QString& conversationId) {
    if (isHolding(conversationId))
        return;
    m_lookingDue.remove(conversationId);
    core::Timer& timer = timerFor(conversationId);
    const auto it = m_typing.constFind(conversationId);
    if (it == m_typing.cend()) {
        timer.stop();
        return;
    }
    // "Typing" stays at least 600 ms after typingSince. Example: typing shown at 10 000 and
    // cleared at 10 200 leaves 400 ms, so the timer removes it then. A "looking" entry, or one
    // older than the dwell, goes at once.
    if (it->phase == kTyping && it->typingSince) {
        const qint64 left = *it->typingSince + AGENT_TYPING_MIN_DWELL_MS - m_clock.now();
        if (left > 0) {
            timer.start(left, [this, conversationId] { removeEntry(conversationId); });
            return;
        }
    }
    timer.stop();
    removeEntry(conversationId);
}

void AgentTypingStore::clearAll() {
    for (const auto& timer : std::as_const(m_timers))
        timer->stop();
    m_lookingDue.clear();
    // Collected before clearing so that every conversation that had a phase or a hold gets one
    // changed signal.
    const QList<QString> affected = QSet<QString>(m_typing.keyBegin(), m_typing.keyEnd())
                                        .unite(QSet<QString>(m_holding.keyBegin(), m_holding.keyEnd()))
                                        .values();
    m_typing.clear();
    m_holding.clear();
    for (const QString& id : affected)
        notify(id);
}

std::optional<AgentTypingEntry> AgentTypingStore::entry(const QString& conversationId) const {
    const auto it = m_typing.constFind(conversationId);
    if (it == m_typing.cend())
        return std::nullopt;
    return *it;
}

QString AgentTypingStore::phase(const QString& conversationId) const {
    return m_typing.value(conversationId).phase;
}

bool AgentTypingStore::isHolding(const QString& conversationId) const {
    return m_holding.contains(conversationId);
}

QStringList AgentTypingStore::holding(const QString& conversationId) const {
    return m_holding.value(conversationId);
}

void AgentTypingStore::handleRealtimeEvent(const core::ImOutboxEvent& event,
                                           const QList<core::ImMessage>& visible,
                                           const QSet<QString>& aiParticipantIds) {
    if (!event.conversationId)
        return;
    const QString& conversationId = *event.conversationId;
    if (event.eventType == u"AGENT_REPLY_STARTED") {
        // A missing payload or key gives an empty id, which matches no message.
        const QString queryId =
            event.payload.value_or(QJsonObject()).value(QStringLiteral("queryImMessageId")).toString();
        const core::ImMessage* query = nullptr;
        double newest = 0;
        // newest is the highest visible sequence; it becomes sinceSeq when the query message is
        // not visible.
        for (const core::ImMessage& m : visible) {
            newest = std::max(newest, m.conversationSeq);
            if (!queryId.isEmpty() && m.messageId == queryId)
                query = &m;
        }
        if (query) {
            for (const core::ImMessage& m : visible) {
                // The agent already has a visible message after the query, so the start event is
                // stale and no typing is shown.
                if (fromAi(m, aiParticipantIds) && m.conversationSeq > query->conversationSeq)
                    return; // already answered
            }
        }
        markTyping(conversationId, query ? query->conversationSeq : newest);
    } else if (event.eventType == u"ASSISTANT_REPLY_SKIPPED") {
        // A skip clears only a typing phase; a "looking" wait runs to its own timeout.
        if (phase(conversationId) == kTyping)
            clearTyping(conversationId);
    }
}

QStringList AgentTypingStore::receiveNewMessages(const QString& conversationId,
                                                 const QList<core::ImMessage>& messages,
                                                 const QSet<QString>& aiParticipantIds) {
    const auto it = m_typing.constFind(conversationId);
    // With no entry, new messages matter only for a "looking" that has not shown yet.
    if (it == m_typing.cend()) {
        // The answer beat the "looking" delay: the wait is over before it was ever shown.
        if (auto due = m_lookingDue.constFind(conversationId); due != m_lookingDue.cend()) {
            for (const core::ImMessage& m : messages) {
                if (fromAi(m, aiParticipantIds) && m.conversationSeq > *due) {
                    m_lookingDue.remove(conversationId);
                    timerFor(conversationId).stop();
                    break;
                }
            }
        }
        return {};
    }
    // Without known agent participants no reply can be recognised, so nothing is held.
    if (isHolding(conversationId) || aiParticipantIds.isEmpty())
        return {};
    const AgentTypingEntry current = *it;
    QStringList ids;
    qint64 length = 0;
    const core::ImMessage* first = nullptr;
    for (const core::ImMessage& m : messages) {
        // Only agent messages newer than sinceSeq are held, and their lengths add up. Example: 40
        // and 20 code units give 600 + 60 × 45 = 3 300, which is clamped to 3 000 ms.
        if (!fromAi(m, aiParticipantIds) || m.conversationSeq <= current.sinceSeq)
            continue;
        if (!first)
            first = &m;
        ids.append(m.messageId);
        length += core::messageText(m).size();
    }
    if (!first)
        return {};
    // The wait time is computed before holdReply rewrites the entry.
    Q_EMIT aiReplyArrived(conversationId, first->messageId, first->conversationSeq, core::messageText(*first),
                          m_clock.now() - current.startedAt);
    holdReply(conversationId, ids, replyHoldMs(length));
    return ids;
}

void AgentTypingStore::resolveFinishedReply(const QString& conversationId,
                                            const QList<core::ImMessage>& visible,
                                            const QSet<QString>& aiParticipantIds) {
    const auto it = m_typing.constFind(conversationId);
    if (it == m_typing.cend() || isHolding(conversationId))
        return;
    const double sinceSeq = it->sinceSeq;
    const qint64 startedAt = it->startedAt;
    for (const core::ImMessage& m : visible) {
        if (fromAi(m, aiParticipantIds) && m.conversationSeq > sinceSeq) {
            // Only the first matching message in list order is reported; clearTyping then applies
            // the minimum dwell.
            Q_EMIT aiReplyArrived(conversationId, m.messageId, m.conversationSeq, core::messageText(m),
                                  m_clock.now() - startedAt);
            clearTyping(conversationId);
            return;
        }
    }
}

} // namespace kiwa::messaging
