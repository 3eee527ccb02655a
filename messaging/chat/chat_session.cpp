/*
 * Holds one chat's shared ChatSessionState, builds its timeline, sender and message actions on it,
 * and forwards their signals as its own. open must bind the target before the sender and the
 * timeline, then reload. close undoes this, and the destructor marks the state as destroying
 * before closing, so flushes still running stop reporting.
 */
#include "chat_session.h"

namespace kiwa::messaging {

ChatSession::ChatSession(ChatServices services, QObject* parent)
    : QObject(parent)
    , m_state(std::move(services))
    , m_timeline(std::make_unique<ChatTimeline>(m_state))
    , m_sender(std::make_unique<ChatSender>(m_state))
    , m_actions(std::make_unique<MessageActions>(m_state)) {
    Q_ASSERT(m_state.services.api && m_state.services.storage && m_state.services.clock &&
             m_state.services.cache);
    connectParts();
}

ChatSession::~ChatSession() {
    // The outbox flush started by close() runs on; it must not report back into a dying session.
    m_state.destroying = true;
    close();
}

void ChatSession::connectParts() {
    connect(m_timeline.get(), &ChatTimeline::phaseChanged, this, &ChatSession::phaseChanged);
    connect(m_timeline.get(), &ChatTimeline::wsStatusChanged, this, &ChatSession::wsStatusChanged);
    connect(m_timeline.get(), &ChatTimeline::agentActivityChanged, this, &ChatSession::agentActivityChanged);
    connect(m_timeline.get(), &ChatTimeline::messagesChanged, this, &ChatSession::messagesChanged);
    connect(&m_timeline->history(), &ChatHistoryPager::loadingOlderChanged, this,
            &ChatSession::loadingOlderChanged);
    connect(m_timeline.get(), &ChatTimeline::participantsChanged, this, &ChatSession::participantsChanged);
    connect(m_sender.get(), &ChatSender::pendingChanged, this, &ChatSession::pendingChanged);
    connect(m_sender.get(), &ChatSender::notice, this, &ChatSession::notice);
    // A delete the service refused is undone by reading the conversation again.
    connect(m_actions.get(), &MessageActions::reloadNeeded, this, &ChatSession::reload);
}

void ChatSession::open(const QString& conversationId) {
    // Opening the conversation that is already bound does nothing. An empty id just closes and
    // clears the id.
    if (conversationId == m_state.conversationId && m_timeline->bound())
        return;
    close();
    m_state.conversationId = conversationId;
    Q_EMIT conversationIdChanged();
    if (conversationId.isEmpty())
        return;
    // The target must exist before sender->bind, which copies it into the outbox's flush.
    m_state.bindTarget();
    m_sender->bind();
    m_timeline->bind();
    reload();
}

void ChatSession::close() {
    // The sender closes first, so its final flush starts while the target is still set. The flush
    // keeps its own copy of the target.
    m_sender->close();
    m_timeline->unbind();
    m_state.target.reset();
}

void ChatSession::reload() {
    m_timeline->reload();
}

} // namespace kiwa::messaging
