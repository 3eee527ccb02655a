/*
 * Turns accepted user messages in direct AI and group chats into a delayed reply from the
 * conversation's agent. The constructor subscribes to the message store. For each message
 * onMessageAccepted decides whether to answer, takes a reply from toolReply or from
 * composeAgentReply's fixed texts, announces AGENT_REPLY_STARTED after agentThinkMs, and posts
 * after a further agentDelayMs. While the gate is closed, posts wait in gated_ until
 * setGateOpen(true). postReply writes inside a transaction and logs an ApiError instead of passing
 * it on.
 */
#include "agent.h"

#include "common.h"
#include "im_store.h"
#include "realtime_hub.h"
#include "reminder_agent.h"
#include "service_app.h"
#include "space_store.h"

#include <QPointer>
#include <QTimer>
#include <utility>

namespace kiwa::service {

bool mentionsAgent(const QString& text, const QString& agentName) {
    // An empty name never matches, since "@" alone would match any at sign. Both the ASCII and the
    // fullwidth at sign count, in any case.
    if (agentName.isEmpty()) return false;
    return text.contains(u"@"_s + agentName, Qt::CaseInsensitive) || text.contains(u"＠"_s + agentName, Qt::CaseInsensitive);
}

namespace {

bool isQuestionOrGreeting(const QString& text) {
    // After lowercasing, "hi " keeps its trailing space so "him" does not match, while the trimmed
    // comparison lets a bare "hi" match. "hey" has no space, so "heyday" also counts.
    const QString t = text.trimmed().toLower();
    if (t.endsWith(u'?') || t.endsWith(u'？')) return true;
    for (const QString& g : {u"hello"_s, u"hi "_s, u"hey"_s, u"你好"_s, u"早上好"_s, u"晚安"_s, u"good morning"_s, u"good night"_s})
        if (t.startsWith(g) || t == g.trimmed()) return true;
    return false;
}

QJsonObject choiceCard() {
    // Each item carries a say action whose payload holds the sentence for that choice.
    auto item = [](const QString& id, const QString& icon, const QString& title, const QString& subtitle, const QString& say) {
        return QJsonObject{{u"id"_s, id},
                           {u"icon"_s, icon},
                           {u"title"_s, title},
                           {u"subtitle"_s, subtitle},
                           {u"action"_s, QJsonObject{{u"type"_s, u"say"_s}, {u"payload"_s, QJsonObject{{u"text"_s, say}}}}}};
    };
    const QJsonObject data{{u"badge"_s, u"Octopus picks"_s},
                           {u"overline"_s, u"Today on the island"_s},
                           {u"title"_s, u"What shall we do together?"_s},
                           {u"description"_s, u"Tap one and I'll take it from there."_s},
                           {u"items"_s,
                            QJsonArray{item(u"remind"_s, u"⏰"_s, u"Set a reminder"_s, u"I'll nudge you on time"_s,
                                            u"Remind me to drink water every two hours"_s),
                                       item(u"note"_s, u"📒"_s, u"Start a notebook"_s, u"Lists, plans and ideas"_s,
                                            u"Start a shopping list for us"_s),
                                       item(u"draw"_s, u"🔮"_s, u"Draw a tarot card"_s, u"A little reading for today"_s,
                                            u"Draw a tarot card for me"_s)}},
                           {u"footerHint"_s, u"Cards are drawn by your octopus"_s}};
    // newUuid gives each card built a fresh cardInstanceId.
    return {{u"schema"_s, u"kiwa.card.message.v1"_s},
            {u"cardInstanceId"_s, newUuid()},
            {u"fallbackText"_s, u"What shall we do together? Set a reminder, start a notebook or draw a tarot card."_s},
            {u"card"_s, QJsonObject{{u"type"_s, u"onboarding.choice_list"_s},
                                   {u"version"_s, u"1"_s},
                                   {u"locale"_s, u"en-US"_s},
                                   {u"data"_s, data}}}};
}

}  // namespace

// Non-text types get fixed answers. Text is matched against keywords first, then falls to one of
// three echo templates.
AgentReply composeAgentReply(const QString& messageType, const QJsonObject& payload, const QString& agentName) {
    auto text = [](const QString& t) { return AgentReply{u"TEXT"_s, QJsonObject{{u"text"_s, t}}}; };
    if (messageType == u"IMAGE"_s) return text(u"What a lovely picture! I'd hang it in our island home. 🖼️"_s);
    if (messageType == u"VOICE"_s) {
        // Whole seconds, rounded down but never below 1: durationMs 2500 gives 2, 400 gives 1, and
        // a missing duration reads as 0 and also gives 1.
        const qint64 seconds =
            std::max<qint64>(1, qint64(payload.value(u"audio"_s).toObject().value(u"durationMs"_s).toDouble()) / 1000);
        return text(u"I heard your %1-second voice message — my tentacles are tingling! 🎧"_s.arg(seconds));
    }
    if (messageType == u"STICKER"_s) return text(u"Ha! That sticker made me blush pink. 🐙"_s);

    QString said = payload.value(u"text"_s).toString();
    QString plain = said;
    // Mentions are stripped before matching, so "@name card" yields the card and a message holding
    // only the mention ends up empty.
    if (!agentName.isEmpty()) plain.remove(u"@"_s + agentName, Qt::CaseInsensitive).remove(u"＠"_s + agentName, Qt::CaseInsensitive);
    plain = plain.simplified();
    const QString lower = plain.toLower();
    // A plain substring test, so any word containing "card", such as "cardigan", also yields the
    // card.
    if (lower.contains(u"card"_s) || plain.contains(u"卡片"_s)) return {u"CARD"_s, choiceCard()};
    if (lower.contains(u"help"_s) || lower.contains(u"list"_s) || lower.contains(u"markdown"_s) || plain.contains(u"帮助"_s) ||
        plain.contains(u"清单"_s))
        return text(u"**Here is what I can do** 🐙\n\n"
                    u"1. Chat with you — I answer everything in our private chat\n"
                    u"2. Send you a *card* when you say “card”\n"
                    u"3. Cheer on the whole island\n\n"
                    u"- In a group, write `@%1` to call me\n"
                    u"- More on [the Kiwa help page](https://kiwa.example.com/help)"_s.arg(agentName.isEmpty() ? u"Dezo"_s : agentName));
    if (plain.isEmpty()) return text(u"You called? I'm all ears — well, all arms. 🐙"_s);
    // Cut to 200 UTF-16 units, with an ellipsis added.
    if (plain.size() > 200) plain = plain.left(200) + u"…"_s;
    QString reversed;
    // Reversed by code point rather than UTF-16 unit, so surrogate pairs such as emoji are not
    // split.
    const QList<uint> cps = plain.toUcs4();
    for (auto it = cps.rbegin(); it != cps.rend(); ++it) reversed += QString::fromUcs4(reinterpret_cast<const char32_t*>(&*it), 1);
    int hash = 0;
    // Keeping the hash below 9973 stops hash * 31 from overflowing int, and the same text always
    // picks the same template. For "ab": 97, then 97*31+98 = 3105, and 3105 % 3 = 0 selects the
    // first template.
    for (QChar c : plain) hash = (hash * 31 + c.unicode()) % 9973;
    switch (hash % 3) {
    case 0: return text(u"🐙 You said “%1” — and all eight of my arms are waving!"_s.arg(plain));
    case 1: return text(u"🐙 “%1”… backwards in octopus that's “%2”."_s.arg(plain, reversed));
    default: return text(u"🐙 Noted in my ink-pot: “%1”. Tell me more!"_s.arg(plain));
    }
}

Agent::Agent(Services& services, QObject* parent) : QObject(parent), s_(services) {
    // From here on every message the store accepts passes through onMessageAccepted.
    s_.im->onAccepted([this](const QJsonObject& message, const Participant& sender) { onMessageAccepted(message, sender); });
}

void Agent::onMessageAccepted(const QJsonObject& message, const Participant& sender) {
    // Only users trigger replies, so the agent's own posts never start a reply loop.
    if (sender.type != u"USER"_s) return;
    const QString conversationId = message.value(u"conversationId"_s).toString();
    const QString type = s_.im->conversationType(conversationId);
    if (type != u"DIRECT_AI"_s && type != u"GROUP"_s) return;
    const auto agentParticipant = s_.im->agentOf(conversationId);
    const auto info = s_.spaces->agentForConversation(conversationId);
    // Both the agent participant and the space's agent info must exist; otherwise nothing is
    // answered.
    if (!agentParticipant || !info) return;

    const QString messageType = message.value(u"messageType"_s).toString();
    const QJsonObject payload = message.value(u"displayPayload"_s).toObject();
    const QString text = payload.value(u"text"_s).toString();
    const QString messageId = message.value(u"messageId"_s).toString();
    const QStringList members = s_.im->memberUserNos(conversationId);

    // Direct AI chats answer every user message. In a group, MENTION_ONLY needs a text mention and
    // drops the rest silently. Any other mode also answers questions and greetings, and publishes
    // ASSISTANT_REPLY_SKIPPED for everything else.
    if (type == u"GROUP"_s) {
        const bool mentioned = messageType == u"TEXT"_s && mentionsAgent(text, info->name);
        if (info->replyMode == u"MENTION_ONLY"_s) {
            if (!mentioned) return;
        } else if (!mentioned && !(messageType == u"TEXT"_s && isQuestionOrGreeting(text))) {
            s_.hub->publishOutbox(members, conversationId, u"ASSISTANT_REPLY_SKIPPED"_s,
                                  QJsonObject{{u"queryImMessageId"_s, messageId}}, messageId);
            return;
        }
    }
    std::optional<AgentReply> tool;
    if (messageType == u"TEXT"_s) {
        QString asked = text;
        asked.remove(u"@"_s + info->name, Qt::CaseInsensitive).remove(u"＠"_s + info->name, Qt::CaseInsensitive);
        // toolReply sees the text with mentions removed and trimmed. When it returns nothing,
        // composeAgentReply answers instead.
        tool = toolReply(s_, conversationId, sender.userNo, asked.trimmed());
    }
    const AgentReply reply = tool ? *tool : composeAgentReply(messageType, payload, info->name);
    // Raised before scheduling and lowered only when the post runs, so replies held behind a
    // closed gate still count as pending.
    ++pending_;
    // The QPointer lets either timer do nothing if the Agent is gone by then.
    QPointer<Agent> self(this);
    const QString agentId = agentParticipant->id;
    // A real agent reads before it starts to answer; announcing at once would hide the client's
    // "looking" state, which only shows when nothing has happened for a moment after a send.
    QTimer::singleShot(std::max(0, s_.config.agentThinkMs), this, [self, members, conversationId, agentId, messageId, reply] {
        if (!self) return;
        self->s_.hub->publishOutbox(members, conversationId, u"AGENT_REPLY_STARTED"_s,
                                    QJsonObject{{u"queryImMessageId"_s, messageId}}, messageId);
        // The second delay starts only after the announcement, so the total wait is agentThinkMs
        // plus agentDelayMs.
        QTimer::singleShot(std::max(0, self->s_.config.agentDelayMs), self, [self, conversationId, agentId, messageId, reply] {
            if (!self) return;
            auto post = [self, conversationId, agentId, messageId, reply] {
                --self->pending_;
                self->postReply(conversationId, agentId, messageId, reply);
            };
            // With the gate closed, the post waits in gated_ together with its pending_ decrement.
            if (self->gateOpen_) post();
            else self->gated_.append(post);
        });
    });
}

void Agent::setGateOpen(bool open) {
    gateOpen_ = open;
    if (!open) return;
    // Taking the list out first means posts queued while these run land in a fresh list rather
    // than the one being iterated.
    const QList<std::function<void()>> due = std::exchange(gated_, {});
    for (const auto& post : due) post();
}

void Agent::postReply(const QString& conversationId, const QString& agentParticipantId, const QString& queryMessageId,
                      const AgentReply& reply) {
    try {
        s_.inTransaction([&] {
            // If the agent participant is gone by now, nothing is posted and no error is raised.
            if (!s_.im->participant(agentParticipantId)) return;
            NewMessage m;
            m.conversationId = conversationId;
            m.senderParticipantId = agentParticipantId;
            // Derived from the query message, so the same user message always gives its reply the
            // same client id.
            m.clientMessageId = u"agent-reply:"_s + queryMessageId;
            AgentReply made = reply;
            // act runs on a copy, inside the transaction and just before posting, so it can change
            // the type and payload without touching the captured reply.
            if (made.act)
                made.act(made);
            m.messageType = made.messageType;
            m.payload = made.payload;
            s_.im->post(m);
        });
    } catch (const ApiError& e) {
        // The reply is dropped after logging; pending_ was already lowered before postReply ran.
        qWarning("kiwa-service: the agent could not reply: %s", qPrintable(e.message));
    }
}

}  // namespace kiwa::service
