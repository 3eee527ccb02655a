// The agent's cards as the chat sees them: which payloads become a card and which fall back to text,
// what the boarding pass, the tarot reading and the fortune stick say, the pages a card may open, the
// preset lists' load-once rule, and adoption kept per card for the whole run.

#include "core/navigation.h"
#include "messaging/cards/card_desk.h"
#include "messaging/cards/card_model.h"
#include "messaging/chat/chat_message_list_model.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::messaging;
using namespace Qt::StringLiterals;

namespace {

// Fixed texts stand in for the keys the tests read back. Any other key becomes "<key>" followed by
// "name=value" for each parameter, for example "<divination.qian.numberLabel>number=28". This
// shows which key and which parameters the code used. The parameters come out in the map's key
// order.
QString fakeText(const QString& key, const QVariantMap& params) {
    if (key == u"divination.tarot.slotPast")
        return u"Past"_s;
    if (key == u"divination.tarot.slotPresent")
        return u"Present"_s;
    if (key == u"divination.tarot.slotFuture")
        return u"Future"_s;
    if (key == u"chat.card.fallback")
        return u"[Island Ticket] First meet"_s;
    if (key == u"chat.aiName")
        return u"Dezo"_s;
    if (key == u"chat.card.foundedPrefix")
        return u"Since "_s;
    QString out = u'<' + key + u'>';
    for (auto it = params.begin(); it != params.end(); ++it)
        out += it.key() + u'=' + it.value().toString();
    return out;
}

// Every card built here carries the instance "inst-1". "fallbackText" is added only when a
// fallback argument is passed, since the default QString is null.
QJsonObject cardPayload(const QString& type, const QJsonObject& data, const QString& fallback = {}) {
    QJsonObject payload{{u"schema"_s, u"kiwa.card.message.v1"_s},
                        {u"cardInstanceId"_s, u"inst-1"_s},
                        {u"card"_s, QJsonObject{{u"type"_s, type}, {u"data"_s, data}}}};
    if (!fallback.isNull())
        payload.insert(u"fallbackText"_s, fallback);
    return payload;
}

// The sender is the agent participant "p-ai", and the payload goes in as the message's display
// payload.
core::ImMessage cardMessage(const QJsonObject& payload, const QString& id = u"m-1"_s) {
    core::ImMessage m;
    m.messageId = id;
    m.conversationId = u"c1"_s;
    m.conversationSeq = 1;
    m.senderParticipantId = u"p-ai"_s;
    m.messageType = u"CARD"_s;
    m.displayPayload = payload;
    return m;
}

core::ImParticipantItem person(const QString& id, const QString& type, const QString& name,
                               const QString& avatar) {
    core::ImParticipantItem p;
    p.participantId = id;
    p.participantType = type;
    p.displayName = name;
    p.avatar = avatar;
    return p;
}

// Two USER participants, Mika then Juno, and one AI agent. The order matters: without ticket
// members the names read "Mika × Juno" and the agent is left out. The locale defaults to en-US and
// the message id to "m-1".
CardModelContext context(const QString& locale = u"en-US"_s) {
    return {{person(u"p-me"_s, u"USER"_s, u"Mika"_s, u"preset:1-1"_s),
             person(u"p-juno"_s, u"USER"_s, u"Juno"_s, u"preset:1-2"_s),
             person(u"p-ai"_s, u"AI_AGENT"_s, u"Dezo"_s, u"octopus-pink"_s)},
            u"m-1"_s,
            locale,
            fakeText};
}

// An action in the shape {type, payload: {field: value}}, for example {type: "say", payload:
// {text: "hi"}}.
QJsonObject action(const QString& type, const QString& field, const QString& value) {
    return {{u"type"_s, type}, {u"payload"_s, QJsonObject{{field, value}}}};
}

// The title is "Item " plus the id.
QJsonObject item(const QString& id, const QJsonObject& itemAction) {
    return {{u"id"_s, id}, {u"title"_s, u"Item "_s + id}, {u"action"_s, itemAction}};
}

// "position" is added only when one is given, so an entry without it falls back to the default
// slot labels.
QJsonObject tarotEntry(const QString& id, const QString& orientation, const QString& position = {}) {
    QJsonObject e{{u"id"_s, id}, {u"name"_s, u"Card "_s + id}, {u"orientation"_s, orientation}};
    if (!position.isEmpty())
        e.insert(u"position"_s, position);
    return e;
}

// Every draw is a "metaphysics.random_draw" card with the fallback "🔮 a reading", and that is the
// text a rejected draw should show. "direction" is added only when it is non-empty.
QJsonObject draw(const QString& type, const QJsonArray& entries, const QString& direction = {}) {
    QJsonObject data{{u"input"_s, QJsonObject{{u"type"_s, type}}},
                     {u"result"_s, QJsonObject{{u"result"_s, entries}}}};
    if (!direction.isEmpty())
        data.insert(u"direction"_s, direction);
    return cardPayload(u"metaphysics.random_draw"_s, data, u"🔮 a reading"_s);
}

} // namespace

// Payloads that are not a card the chat can draw show as text: the card's fallback text, or
// "[Island Ticket] First meet" when it has none.
TEST(AgentCardModel, UndrawableCardsFallBackToText) {
    // One valid fortune-stick entry, reused by the cases that need a well-formed entry.
    const QJsonObject qian{
        {u"number"_s, 7}, {u"heading"_s, u"h"_s}, {u"level"_s, u"上签"_s}, {u"poem"_s, u"p"_s}};
    // Each case must give an empty card model and a chat row with the expected text and no card.
    const struct {
        const char* what;
        QJsonObject payload;
        QString rowText;
    } cases[] = {
        {"wrong schema",
         QJsonObject{{u"schema"_s, u"other"_s}, {u"card"_s, QJsonObject{{u"type"_s, u"x"_s}}}},
         u"[Island Ticket] First meet"_s},
        {"unknown card type", cardPayload(u"poll.v1"_s, {}, u"A poll"_s), u"A poll"_s},
        {"draw of another kind", draw(u"dice"_s, {qian}), u"🔮 a reading"_s},
        {"qian without a valid first entry", draw(u"qian"_s, {QJsonObject{{u"number"_s, u"seven"_s}}, qian}),
         u"🔮 a reading"_s},
        {"tarot with no valid entry", draw(u"tarot"_s, {QJsonObject{{u"id"_s, u"cups_ace"_s}}}),
         u"🔮 a reading"_s},
        {"choice list with bad data",
         cardPayload(u"onboarding.choice_list"_s, {{u"items"_s, u"none"_s}}, u""_s),
         u"[Island Ticket] First meet"_s},
    };
    // Each payload goes through both buildCardModel and the chat's row model, so the fallback text
    // is checked where the chat actually shows it.
    for (const auto& c : cases) {
        const core::ImMessage message = cardMessage(c.payload);
        EXPECT_TRUE(buildCardModel(message, context()).isEmpty()) << c.what;
        ChatMessageListModel rows(fakeText);
        ChatRowContext rowContext;
        rowContext.participants = context().participants;
        rowContext.myParticipantId = u"p-me"_s;
        rows.update({message}, {}, rowContext);
        // The message's row is taken to be the last row the list model produced.
        const int last = rows.count() - 1;
        ASSERT_GE(last, 0) << c.what;
        EXPECT_EQ(rows.row(last).text, c.rowText) << c.what;
        EXPECT_TRUE(rows.row(last).card.isEmpty()) << c.what;
    }
    // A drawable one carries its model, keyed by its instance (or, without one, by the message).
    QJsonObject noInstance = draw(u"qian"_s, {qian});
    // With no instance id, the model is keyed by the context's message id, which is set to "m-9"
    // to match the message.
    noInstance.remove(u"cardInstanceId"_s);
    CardModelContext other = context();
    other.messageId = u"m-9"_s;
    EXPECT_EQ(buildCardModel(cardMessage(noInstance, u"m-9"_s), other).value(u"instanceId"_s), u"m-9"_s);
    // The same draw with its instance id builds a fortune-stick card.
    EXPECT_EQ(buildCardModel(cardMessage(draw(u"qian"_s, {qian})), context()).value(u"variant"_s),
              u"metaphysicsQian"_s);
}

// Each link resolves with the island "S 1" and the conversation "c/1", so the expected hrefs also
// show the percent-encoding of the space and the slash.
TEST(AgentCardModel, NewPagesOnlyFromTheWhitelistWithTheChatsIds) {
    const struct {
        QString link;
        std::optional<QString> href;
    } cases[] = {
        {u"kiwa://add-friends"_s, u"/add-friends?spaceNo=S%201&conversationId=c%2F1"_s},
        {u"kiwa:///nbti/"_s, u"/nbti?spaceNo=S%201&conversationId=c%2F1"_s},
        {u"/add-friends?from=card"_s, u"/add-friends?from=card&spaceNo=S%201&conversationId=c%2F1"_s},
        {u"/nbti?spaceNo=mine&conversationId=other"_s, u"/nbti?spaceNo=mine&conversationId=other"_s},
        {u"/wallet"_s, std::nullopt},
        {u"/"_s, std::nullopt},
        {u"https://kiwa.cn/add-friends"_s, std::nullopt},
        {u"add-friends"_s, std::nullopt},
        {u"/add-friends-now"_s, std::nullopt},
    };
    // Refused cases cover: a page not on the list, the bare root, a web address, a relative name,
    // and a path that only starts with an allowed one.
    for (const auto& c : cases)
        EXPECT_EQ(resolveNewPageHref(c.link, u"S 1"_s, u"c/1"_s), c.href) << c.link.toStdString();
    // An empty island id is left out, and only the conversation is appended.
    EXPECT_EQ(resolveNewPageHref(u"kiwa://nbti"_s, QString(), u"c1"_s), u"/nbti?conversationId=c1"_s)
        << "no island: only the conversation";
}

// The boarding pass: items tappable only with a known action and an allowed page; members from the
// ticket (an absent avatar taken from the chat member of that name); the founding date by locale; a
// code reads as used unless the service says it is not.
TEST(AgentCardModel, BoardingPassItemsMembersDateAndCode) {
    // Five items: "friends" opens an allowed page, "wallet" a refused one, "say" has a known
    // action, "route" is an unknown type, and "blank" shows an image with a blank address. Only
    // "friends" and "say" should be tappable.
    QJsonObject data{
        {u"description"_s, u"Welcome"_s},
        {u"items"_s, QJsonArray{item(u"friends"_s, action(u"newPage"_s, u"link"_s, u"kiwa://add-friends"_s)),
                                item(u"wallet"_s, action(u"newPage"_s, u"link"_s, u"/wallet"_s)),
                                item(u"say"_s, action(u"say"_s, u"text"_s, u"hi"_s)),
                                item(u"odd"_s, action(u"route"_s, u"path"_s, u"/x"_s)),
                                item(u"blank"_s, action(u"showImage"_s, u"imageUrl"_s, u"  "_s))}},
        {u"ticket"_s,
         QJsonObject{{u"members"_s, QJsonArray{QJsonObject{{u"name"_s, u"Juno"_s}},
                                               QJsonObject{{u"name"_s, u"Mika"_s}, {u"avatarKey"_s, u"x"_s}},
                                               QJsonObject{{u"name"_s, u"Ola"_s}}}},
                     {u"foundedAt"_s, u"2024-03-05T10:00:00Z"_s},
                     {u"code"_s, QJsonObject{{u"value"_s, u"K7Q2"_s}}}}}};
    // Ticket members come first. Juno has no avatar and takes the chat's Juno avatar "preset:1-2".
    // Mika keeps her own "x". Ola, the third member, is cut by the two-member limit.
    const QVariantMap pass =
        buildCardModel(cardMessage(cardPayload(u"onboarding.choice_list"_s, data)), context());
    ASSERT_EQ(pass.value(u"variant"_s), u"choiceList"_s);
    QStringList enabled;
    for (const QVariant& i : pass.value(u"items"_s).toList())
        if (i.toMap().value(u"enabled"_s).toBool())
            enabled << i.toMap().value(u"id"_s).toString();
    EXPECT_EQ(enabled, (QStringList{u"friends"_s, u"say"_s}));
    const QVariantList members = pass.value(u"members"_s).toList();
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0].toMap().value(u"avatarKey"_s), u"preset:1-2"_s) << "Juno's own avatar from the chat";
    EXPECT_EQ(members[1].toMap().value(u"avatarKey"_s), u"x"_s);
    EXPECT_EQ(pass.value(u"names"_s), u"Juno × Mika"_s);
    // en-US with a full timestamp gives "Mar 5, 2024" after the translated "Since " prefix.
    EXPECT_EQ(pass.value(u"founded"_s), u"Since Mar 5, 2024"_s);
    EXPECT_EQ(pass.value(u"code"_s), u"K7Q2"_s);
    // The code has no "voided" field, and that reads as used.
    EXPECT_TRUE(pass.value(u"codeVoided"_s).toBool()) << "voided absent reads as used";

    // The new ticket has no members, so the pass falls back to the chat's USER participants in
    // context order.
    data[u"ticket"_s] = QJsonObject{{u"foundedAt"_s, u"2024-03-05"_s},
                                    {u"code"_s, QJsonObject{{u"value"_s, u"K7Q2"_s}, {u"voided"_s, false}}}};
    const QVariantMap zh =
        buildCardModel(cardMessage(cardPayload(u"onboarding.choice_list"_s, data)), context(u"zh-CN"_s));
    // zh-CN keeps the date's digits and swaps the dashes for dots.
    EXPECT_EQ(zh.value(u"founded"_s), u"Since 2024.03.05"_s);
    // An explicit "voided": false is the only way a code reads as unused.
    EXPECT_FALSE(zh.value(u"codeVoided"_s).toBool());
    EXPECT_EQ(zh.value(u"names"_s), u"Mika × Juno"_s) << "without ticket members: the chat's people";
}

// A spread labels its cards Past, Present, Future (and Future again beyond the third) unless an entry
// names its position; "逆" or "reversed" turns a card upside down; an unknown id has no face.
TEST(AgentCardModel, TarotSpreadLabelsReversalAndFaces) {
    // Six entries go in, and five cards are expected. The entry with no id is not among them. The
    // fourth card's id is not in the deck, and the last names its own position.
    const QVariantMap spread = buildCardModel(
        cardMessage(draw(u"tarot"_s,
                         {tarotEntry(u"major_00_fool"_s, u"正位"_s), tarotEntry(u"cups_ace"_s, u"逆位"_s),
                          tarotEntry(u"swords_king"_s, u"Reversed"_s),
                          tarotEntry(u"moon_unknown"_s, u"upright"_s), QJsonObject{{u"name"_s, u"no id"_s}},
                          tarotEntry(u"wands_ten"_s, u"upright"_s, u"Advice"_s)},
                         u"Love"_s)),
        context());
    ASSERT_EQ(spread.value(u"variant"_s), u"metaphysicsTarot"_s);
    // With a direction, the heading is the chatBrow text carrying that direction.
    EXPECT_EQ(spread.value(u"heading"_s), u"<divination.tarot.chatBrow>direction=Love"_s);
    QStringList labels, faces;
    QList<bool> reversed;
    for (const QVariant& c : spread.value(u"cards"_s).toList()) {
        labels << c.toMap().value(u"label"_s).toString();
        faces << c.toMap().value(u"face"_s).toString();
        reversed << c.toMap().value(u"reversed"_s).toBool();
    }
    // Labels by index: Past, Present, Future, then Future again. The card with the position
    // "Advice" shows it instead.
    EXPECT_EQ(labels, (QStringList{u"Past"_s, u"Present"_s, u"Future"_s, u"Future"_s, u"Advice"_s}));
    // "逆位" and "Reversed" both turn a card over. "正位" and "upright" leave it upright.
    EXPECT_EQ(reversed, (QList<bool>{false, true, true, false, false}));
    // The unknown id "moon_unknown" gets an empty face, and the others map to their PNG paths.
    EXPECT_EQ(faces,
              (QStringList{u"/art/tarot/major_00_fool.png"_s, u"/art/tarot/cups_ace.png"_s,
                           u"/art/tarot/swords_king.png"_s, QString(), u"/art/tarot/wands_ten.png"_s}));

    const QVariantMap one = buildCardModel(
        cardMessage(draw(u"tarot"_s, {tarotEntry(u"major_21_world"_s, u"正位"_s)})), context());
    // A lone card without a direction takes the plain title, and it gets no slot label.
    EXPECT_EQ(one.value(u"heading"_s), u"<divination.tarot.title>"_s);
    EXPECT_EQ(one.value(u"cards"_s).toList()[0].toMap().value(u"label"_s), QString())
        << "a single card has no slot";
}

TEST(AgentCardModel, QianTagNumberLevelAndPoem) {
    // The poem has full-width punctuation at line ends, a space after one mark, and a blank line.
    // All of these must be gone from the card's poem.
    const QJsonObject entry{{u"number"_s, 28},
                            {u"heading"_s, u"h"_s},
                            {u"level"_s, u"上上签"_s},
                            {u"poem"_s, u"春风得意马蹄疾，\n一日看尽长安花。 \n\n莫问前程。"_s}};
    const QVariantMap tag = buildCardModel(cardMessage(draw(u"qian"_s, {entry}, u"事业"_s)), context());
    // The number reaches the translation as a parameter, as fakeText shows.
    EXPECT_EQ(tag.value(u"numberText"_s), u"<divination.qian.numberLabel>number=28"_s);
    // The direction is put in front of the level, joined by " · ".
    EXPECT_EQ(tag.value(u"levelText"_s), u"事业 · 上上签"_s);
    EXPECT_EQ(tag.value(u"poem"_s), u"春风得意马蹄疾\n一日看尽长安花\n莫问前程"_s);
    // Without a direction, the level text is the level alone.
    EXPECT_EQ(buildCardModel(cardMessage(draw(u"qian"_s, {entry})), context()).value(u"levelText"_s),
              u"上上签"_s);
}

// ---- The preset lists and the desk ----------------------------------------------------------------

namespace {

// A fetch whose answers the test hands out one at a time.
struct ScriptedPresets {
    // Each fetch takes the next scripted answer and counts the call, so there must be as many
    // answers as loads the test expects. The lambda captures this, so the script has to outlive
    // the store. Each fetch returns without waiting, which lets the test read the store's status
    // straight after each call.
    int calls = 0;
    QList<core::Result<core::OnboardingPresets>> answers;
    PresetsFetch fetch() {
        return [this]() -> QCoro::Task<core::Result<core::OnboardingPresets>> {
            ++calls;
            co_return answers.takeFirst();
        };
    }
};

// Presets with ids p0, p1, … whose titles start with an emoji, so the emoji split has something to
// find.
core::OnboardingPresets presetList(int count) {
    core::OnboardingPresets list;
    for (int i = 0; i < count; ++i)
        list.presets.append(
            {u"p%1"_s.arg(i), u"⏰ Wake up %1"_s.arg(i), std::nullopt, u"remind me %1"_s.arg(i), {}});
    return list;
}

// Every navigate, push, replace and resetTo is recorded, so the test can count the pages the desk
// opened. back() reports failure, and every screen counts as present.
class RecordingNavigator : public core::Navigator {
public:
    void navigate(const core::NavigationRequest& r) override { requests << r; }
    void push(const core::NavigationRequest& r) override { requests << r; }
    void replace(const core::NavigationRequest& r) override { requests << r; }
    bool back() override { return false; }
    void resetTo(const core::NavigationRequest& r) override { requests << r; }
    QString currentPathname() const override { return {}; }
    bool hasScreen(const QString&) const override { return true; }
    QList<core::NavigationRequest> requests;
};

} // namespace

// A list loads once per run: asking again while it loads or after it loaded asks nothing; Retry asks
// again only after a failure. A list that loads empty hides its ways in; a failed one does not.
TEST(PresetsStore, LoadsOnceAndRetriesOnlyAfterAnError) {
    // The first load fails with a network error, and the second returns an empty list.
    ScriptedPresets script;
    script.answers = {core::Result<core::OnboardingPresets>(core::Error::network(u"down"_s)), presetList(0)};
    PresetsStore store(script.fetch(), u"Fallback"_s, u"sub"_s);
    EXPECT_EQ(store.status(), u"idle"_s);
    // retry() from "idle" does nothing. Only ensureLoaded() starts the first load.
    store.retry();
    EXPECT_EQ(script.calls, 0) << "retry is only for a failed list";
    store.ensureLoaded();
    EXPECT_EQ(store.status(), u"error"_s);
    // A failed list keeps its ways in visible. Only a list known to be empty hides them.
    EXPECT_FALSE(store.entryHidden()) << "entries stay until the list is known to be empty";
    store.ensureLoaded();
    EXPECT_EQ(script.calls, 1) << "a failed list is not loaded again by itself";
    // retry() after the error loads the empty list, and the entries are then hidden.
    store.retry();
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(store.status(), u"done"_s);
    EXPECT_TRUE(store.entryHidden());
    // Once the list is done, neither call fetches again.
    store.retry();
    store.ensureLoaded();
    EXPECT_EQ(script.calls, 2);
    // The empty list has no title of its own, so the fallback given to the store is used.
    EXPECT_EQ(store.dataMap().value(u"title"_s), u"Fallback"_s);

    EXPECT_EQ(splitLeadingEmoji(u"⏰ Wake up"_s), (QPair<QString, QString>{u"⏰"_s, u"Wake up"_s}));
    // A multi-part emoji joined by zero-width joiners is kept whole as the leading emoji.
    EXPECT_EQ(splitLeadingEmoji(u"👩‍💻 Code"_s).first, u"👩‍💻"_s);
    EXPECT_EQ(splitLeadingEmoji(u"Plain"_s), (QPair<QString, QString>{QString(), u"Plain"_s}));
}

// "Set it up" runs once per item and card for the run, whatever the views do: the first tap says the
// suggestion to the agent by name and tells the service, later ones do nothing. Boarding-pass items
// open allowed pages with the chat's ids, hand pictures to the screen, and report the guide.
TEST(CardDesk, AdoptsOncePerCardAndRunsItemActions) {
    // acknowledgeAdopt and reportGuide record their arguments as "a/b". The island is always "S1".
    // The agent is named "Pip" only in the conversation "named".
    RecordingNavigator navigator;
    QStringList acknowledged, guides;
    CardDeskDeps deps;
    deps.acknowledgeAdopt = [&](const QString& c, const QString& i) { acknowledged << c + u'/' + i; };
    deps.reportGuide = [&](const QString& s, const QString& c) { guides << s + u'/' + c; };
    deps.spaceNoOf = [](const QString&) { return u"S1"_s; };
    deps.agentNameOf = [](const QString& c) { return c == u"named"_s ? u"Pip"_s : QString(); };
    deps.navigator = &navigator;
    deps.translate = fakeText;
    CardDesk desk(deps);

    const QVariantMap water =
        item(u"water"_s, action(u"say"_s, u"text"_s, u"drink water at 3pm"_s)).toVariantMap();
    // In "c1" the agent has no name, yet the text is sent as "@Dezo …". "Dezo" is what fakeText
    // gives for "chat.aiName".
    EXPECT_EQ(desk.adopt(u"c1"_s, u"inst-1"_s, water),
              (QVariantMap{{u"send"_s, u"@Dezo drink water at 3pm"_s}}));
    EXPECT_TRUE(desk.isAdopted(u"inst-1"_s, u"water"_s));
    // The second tap returns nothing, and the service is acknowledged only once.
    EXPECT_TRUE(desk.adopt(u"c1"_s, u"inst-1"_s, water).isEmpty()) << "a second tap sends nothing";
    EXPECT_EQ(acknowledged, QStringList{u"c1/water"_s});
    // Adoption is kept per card instance, so the same item id on another card is still free.
    EXPECT_FALSE(desk.isAdopted(u"inst-2"_s, u"water"_s)) << "another card's item is its own";
    const QVariantMap prefixed = item(u"p"_s, action(u"say"_s, u"text"_s, u"@Pip hello"_s)).toVariantMap();
    // A text that already starts with "@Pip" is sent as it stands, with no second mention.
    EXPECT_EQ(desk.adopt(u"named"_s, u"inst-2"_s, prefixed).value(u"send"_s), u"@Pip hello"_s);
    const QVariantMap unknown = item(u"u"_s, action(u"route"_s, u"path"_s, u"/x"_s)).toVariantMap();
    // An unknown action neither sends anything nor marks the item as adopted.
    EXPECT_TRUE(desk.adopt(u"c1"_s, u"inst-1"_s, unknown).isEmpty());
    EXPECT_FALSE(desk.isAdopted(u"inst-1"_s, u"u"_s));

    const QVariantMap guide =
        item(u"guide"_s, action(u"newPage"_s, u"link"_s, u"kiwa://add-friends"_s)).toVariantMap();
    // An allowed page opens through the navigator, and nothing comes back to the screen. The guide
    // is reported with the island and the conversation. The chat's ids reach the navigator as
    // parameters of the "/add-friends" path.
    EXPECT_TRUE(desk.activate(u"c1"_s, u"inst-3"_s, guide).isEmpty());
    EXPECT_EQ(guides, QStringList{u"S1/c1"_s});
    ASSERT_EQ(navigator.requests.size(), 1);
    EXPECT_EQ(navigator.requests[0].pathname, u"/add-friends"_s);
    EXPECT_EQ(navigator.requests[0].params,
              (QVariantMap{{u"spaceNo"_s, u"S1"_s}, {u"conversationId"_s, u"c1"_s}}));
    // A page that is not on the list adds no navigation request.
    desk.activate(u"c1"_s, u"inst-3"_s,
                  item(u"w"_s, action(u"newPage"_s, u"link"_s, u"/wallet"_s)).toVariantMap());
    EXPECT_EQ(navigator.requests.size(), 1) << "a refused page opens nothing";
    EXPECT_EQ(desk.activate(
                  u"c1"_s, u"inst-3"_s,
                  item(u"i"_s, action(u"showImage"_s, u"imageUrl"_s, u"https://x/p.png"_s)).toVariantMap()),
              (QVariantMap{{u"image"_s, u"https://x/p.png"_s}}));
    // Unlike adopt(), activate() sends a "say" text without the agent's mention. This holds even
    // though the item was adopted on another card.
    EXPECT_EQ(desk.activate(u"c1"_s, u"inst-3"_s, water), (QVariantMap{{u"send"_s, u"drink water at 3pm"_s}}))
        << "a boarding-pass item says its text as it stands";

    // After reset(), an item adopted earlier can be adopted again.
    desk.reset();
    EXPECT_FALSE(desk.isAdopted(u"inst-1"_s, u"water"_s)) << "the next user starts afresh";
}
