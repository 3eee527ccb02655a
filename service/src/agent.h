#pragma once
// The octopus agent: a scripted, deterministic stand-in for the island's AI. It answers every message in
// a private agent chat and, in a group chat, follows the space's reply mode: "MENTION_ONLY" answers only
// when "@{name}" is written; "FREE" also answers questions and greetings and reports the rest as
// skipped. It "thinks" for the configured time, announces AGENT_REPLY_STARTED for the message it
// answers, waits the configured delay, then posts its reply as the conversation's AI_AGENT participant.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace kiwa::service {

struct Participant;
struct Services;

struct AgentReply {
    QString messageType;  // TEXT or CARD
    QJsonObject payload;
    // Work the reply stands for (a reminder or page written), run in the reply's transaction; it may
    // fill in the payload.
    std::function<void(AgentReply&)> act;
};

// What the agent answers to a message (pure, deterministic).
AgentReply composeAgentReply(const QString& messageType, const QJsonObject& displayPayload, const QString& agentName);
// Whether a text mentions the agent by "@name" or "＠name" (case-insensitive).
bool mentionsAgent(const QString& text, const QString& agentName);

class Agent : public QObject {
    Q_OBJECT
public:
    explicit Agent(Services& services, QObject* parent = nullptr);

    void onMessageAccepted(const QJsonObject& message, const Participant& sender);
    int pendingReplies() const { return pending_; }
    // Tests close the gate to hold every reply that falls due after its "started" announcement, and
    // open it to post them: a client then sees the announcement before the reply, whatever the load.
    void setGateOpen(bool open);

private:
    void postReply(const QString& conversationId, const QString& agentParticipantId, const QString& queryMessageId,
                   const AgentReply& reply);

    Services& s_;
    int pending_ = 0;
    bool gateOpen_ = true;
    QList<std::function<void()>> gated_;
};

}  // namespace kiwa::service
