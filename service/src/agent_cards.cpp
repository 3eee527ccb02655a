/*
 * Builds the card messages the island's agent posts on its own, as JSON payloads. `cardPayload`
 * wraps card data in the common "kiwa.card.message.v1" envelope, and `item` builds one choice
 * entry with its action. `postBoardingPass` gathers the island's current members, its founding
 * date and the spent pairing code, then posts the card through `ImStore` as the group's agent.
 * `reminderSuggestionCard` only returns a payload, and its caller decides where it goes.
 */
#include "agent_cards.h"

#include "common.h"
#include "database.h"
#include "im_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

namespace kiwa::service {

namespace {

// Each call draws a fresh `cardInstanceId`, so two cards built from the same data still differ.
// Type, version and locale sit inside "card", and the fallback text sits beside it.
QJsonObject cardPayload(const QString& type, const QString& fallback, const QJsonObject& data) {
    return {{u"schema"_s, u"kiwa.card.message.v1"_s},
            {u"cardInstanceId"_s, newUuid()},
            {u"fallbackText"_s, fallback},
            {u"card"_s, QJsonObject{{u"type"_s, type}, {u"version"_s, u"1"_s}, {u"locale"_s, u"en-US"_s}, {u"data"_s, data}}}};
}

// The action's payload holds one field whose key is `field`. For example, field "text" with value
// "Let's adopt our octopus!" gives {"text": "Let's adopt our octopus!"}. "say" items carry text
// and "newPage" items carry a link.
QJsonObject item(const QString& id, const QString& icon, const QString& title, const QString& subtitle,
                 const QString& actionType, const QString& field, const QString& value) {
    return {{u"id"_s, id},
            {u"icon"_s, icon},
            {u"title"_s, title},
            {u"subtitle"_s, subtitle},
            {u"action"_s, QJsonObject{{u"type"_s, actionType}, {u"payload"_s, QJsonObject{{field, value}}}}}};
}

}  // namespace

void postBoardingPass(Database& db, ImStore& im, const QString& spaceNo, const QString& groupConversationId,
                      const QString& pairingCode, bool announce) {
    // The poster is the group's agent participant; with no agent the function returns before it
    // reads or posts anything.
    const auto agent = im.agentOf(groupConversationId);
    if (!agent) return;
    QJsonArray members;
    // Only claimed seats whose member has not left are listed, in seat order.
    for (const Row& m : db.select(u"SELECT nickname, avatar_id FROM space_members WHERE space_no = ? AND claimed = 1 "
                                  u"AND left_at IS NULL ORDER BY position"_s,
                                  {spaceNo})) {
        QJsonObject member{{u"name"_s, m.value(0).toString()}};
        // An empty avatar id leaves out `avatarKey` rather than sending an empty string.
        if (!m.value(1).toString().isEmpty()) member.insert(u"avatarKey"_s, m.value(1).toString());
        members.append(member);
    }
    const auto space = db.one(u"SELECT created_at FROM spaces WHERE space_no = ?"_s, {spaceNo});
    // `created_at` is read as epoch milliseconds and shown as a UTC calendar date, so 0 becomes
    // "1970-01-01". A missing space row leaves the date empty.
    const QString founded = space ? QDateTime::fromMSecsSinceEpoch(space->value(0).toLongLong(), QTimeZone::utc())
                                        .toString(u"yyyy-MM-dd"_s)
                                  : QString();
    QJsonObject ticket{{u"statusText"_s, u"CHECKED_IN"_s}, {u"members"_s, members}, {u"foundedAt"_s, founded}};
    // The code is shown only when one is given, and it is always marked voided because starting
    // the island spent it.
    if (!pairingCode.isEmpty())
        ticket.insert(u"code"_s, QJsonObject{{u"value"_s, pairingCode}, {u"voided"_s, true}});
    const QJsonObject data{
        {u"badge"_s, u"FIRST MEET"_s},
        {u"title"_s, u"Welcome aboard!"_s},
        {u"description"_s, u"Your island is ready. Here are a few things to try first."_s},
        {u"items"_s,
         QJsonArray{item(u"guide"_s, u"🐙"_s, u"Adopt your octopus"_s, u"Give it a name and a look"_s, u"say"_s,
                         u"text"_s, u"Let's adopt our octopus!"_s),
                    item(u"add-friends"_s, u"👋"_s, u"Invite a friend"_s, u"Islands are better with company"_s,
                         u"newPage"_s, u"link"_s, u"kiwa://add-friends"_s),
                    item(u"nbti"_s, u"💞"_s, u"What kind of pair are we?"_s, u"A little relationship reading"_s,
                         u"newPage"_s, u"link"_s, u"/nbti"_s)}},
        {u"footerHint"_s, u"MORE STOPS SOON"_s},
        {u"ticket"_s, ticket}};
    NewMessage m;
    m.conversationId = groupConversationId;
    m.senderParticipantId = agent->id;
    m.messageType = u"CARD"_s;
    m.payload = cardPayload(u"onboarding.choice_list"_s, u"[Island Ticket] First meet"_s, data);
    // Passed through unchanged to `ImStore::post`.
    m.announce = announce;
    im.post(m);
}

QJsonObject reminderSuggestionCard() {
    // Every suggestion is a "say" action, so picking one sends its `text` to the agent as if the
    // user had typed it.
    auto say = [](const QString& id, const QString& icon, const QString& title, const QString& subtitle,
                  const QString& text) { return item(id, icon, title, subtitle, u"say"_s, u"text"_s, text); };
    const QJsonObject data{
        {u"title"_s, u"Shall I keep one of these for you?"_s},
        {u"description"_s, u"Pick one and I'll set it up right away."_s},
        {u"items"_s, QJsonArray{say(u"water"_s, u"💧"_s, u"Drink some water"_s, u"Every day at 15:00"_s,
                                    u"remind me to drink some water every day at 15:00"_s),
                                say(u"stretch"_s, u"🧘"_s, u"Stretch a little"_s, u"Every day at 10:30"_s,
                                    u"remind me to stretch every day at 10:30"_s),
                                say(u"sleep"_s, u"🌙"_s, u"Time for bed"_s, u"Every day at 23:00"_s,
                                    u"remind me to go to bed every day at 23:00"_s)}}};
    return cardPayload(u"reminder.recommendation"_s, u"⏰ A few reminders I could keep for you"_s, data);
}

}  // namespace kiwa::service
