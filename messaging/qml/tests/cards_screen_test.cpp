// The agent's cards in the group chat, drawn offscreen over a real kiwa-service (the demo world,
// signed in as Mika) with the cards posted as the agent through the service's test hook: every kind
// on screen (screenshots), a tarot spread's labels and its reversed card, a suggestion adopted once
// even after its row scrolled away and came back, the boarding pass's dimmed item, and the quick bar's
// Reminder chip opening the presets, which retry after a failed load and send the chosen one.
// Screenshots land in <build>/screenshots/cards-*.png.

#include "chat_world.h"
#include "messaging/cards/card_desk.h"
#include "messaging/messaging_module.h"
#include "messaging/chat/chat_screen.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::messaging::ChatMessageListModel;
using kiwa::messaging::ChatScreen;
using kiwa::testing::ChatWorld;
using kiwa::testing::GROUP_SCREEN;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

QJsonObject card(const QString& type, const QJsonObject& data, const QString& fallback) {
    return {{u"schema"_s, u"kiwa.card.message.v1"_s},
            {u"cardInstanceId"_s, u"inst-"_s + QString::number(QDateTime::currentMSecsSinceEpoch()) + type},
            {u"fallbackText"_s, fallback},
            {u"card"_s, QJsonObject{{u"type"_s, type}, {u"data"_s, data}}}};
}

QJsonObject entry(const QString& id, const QString& icon, const QString& title, const QString& type,
                  const QString& field, const QString& value) {
    return {{u"id"_s, id},
            {u"icon"_s, icon},
            {u"title"_s, title},
            {u"subtitle"_s, u"A little something to try"_s},
            {u"action"_s, QJsonObject{{u"type"_s, type}, {u"payload"_s, QJsonObject{{field, value}}}}}};
}

QJsonObject tarot(const QString& id, const QString& name, const QString& orientation) {
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"orientation"_s, orientation},
            {u"keywords"_s, QJsonArray{u"new start"_s, u"trust"_s}}};
}

QJsonObject drawCard(const QString& kind, const QJsonArray& entries, const QString& direction) {
    return card(u"metaphysics.random_draw"_s,
                {{u"direction"_s, direction},
                 {u"input"_s, QJsonObject{{u"type"_s, kind}}},
                 {u"result"_s, QJsonObject{{u"result"_s, entries}}}},
                u"🔮 a reading"_s);
}

class CardsScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (world)
            world->clear();
    }

    void start() {
        service = std::make_unique<ServiceFixture>(QStringList{});
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        kiwa::testing::ClientWorldOptions options;
        options.desktopShell = true;
        world = std::make_unique<ScreenWorld>(*service, u"13800138000"_s, clock, std::move(options));
        chat = std::make_unique<ChatWorld>(*world);
        ASSERT_TRUE(chat->ok()) << chat->error.toStdString();
        ASSERT_TRUE(world->show(GROUP_SCREEN));
        QQuickItem* root = world->view.rootObject();
        root->setProperty("reducedMotion", true);
        root->setProperty("routeParams", QVariantMap{{u"conversationId"_s, chat->groupId}});
        controller = qobject_cast<ChatScreen*>(root->property("controller").value<QObject*>());
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(spinUntil([&] { return controller->phase() == ChatScreen::Phase::Ready; }));
        ASSERT_TRUE(spinUntil([&] { return controller->session()->readyForSending(); }));
    }

    ChatMessageListModel& rows() const { return *controller->messages(); }

    // Posts as the agent (or `as`) into the group chat and waits for its row.
    QString post(const QString& messageType, const QJsonObject& payload, const QString& as = u"agent"_s) {
        const auto reply = service->call("POST", u"/__test/post-message"_s,
                                         {{u"conversationId"_s, chat->groupId},
                                          {u"as"_s, as},
                                          {u"messageType"_s, messageType},
                                          {u"payload"_s, payload}});
        EXPECT_EQ(reply.body.value(u"code").toInt(-1), 0) << QJsonDocument(reply.body).toJson().toStdString();
        const QString id = reply.body.value(u"data").toObject().value(u"messageId").toString();
        EXPECT_TRUE(spinUntil([&] { return rows().indexOfKey(id) >= 0; }));
        return id;
    }
    QString postText(const QString& text) { return post(u"TEXT"_s, {{u"text"_s, text}}); }

    // A visible item of that name inside the row of message `id` (rows waiting in the pool are hidden).
    QQuickItem* inRow(const QString& id, const QString& name) const {
        for (QQuickItem* row : kiwa::testing::findItems(world->view.rootObject(), u"row_"_s + id)) {
            if (!row->isVisible())
                continue;
            for (QQuickItem* found : kiwa::testing::findItems(row, name))
                if (found->isVisible())
                    return found;
        }
        return nullptr;
    }
    QQuickItem* visible(const QString& name) const {
        for (QQuickItem* found : kiwa::testing::findItems(world->view.contentItem(), name))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    QQuickItem* listView() const {
        return world->view.rootObject()->property("listView").value<QQuickItem*>();
    }
    void toNewest() {
        QMetaObject::invokeMethod(listView(), "positionViewAtEnd");
        QTest::qWait(200);
    }
    // Wheel notches over the list (positive: toward older rows).
    void wheel(int notches) {
        QQuickItem* list = listView();
        const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QWheelEvent event(at, world->view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&world->view, &event);
        QTest::qWait(30);
    }
    // The user's own messages with exactly this text, sent or on their way.
    int mineWithText(const QString& text) const {
        int count = 0;
        for (int i = 0; i < rows().count(); ++i)
            if (rows().row(i).isMine && rows().row(i).text == text)
                ++count;
        return count;
    }

    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<ScreenWorld> world;
    std::unique_ptr<ChatWorld> chat;
    ChatScreen* controller = nullptr;
};

} // namespace

// Every kind of card on screen, light and dark: the boarding pass (its page item to a page the chat
// may not open dimmed), the reminder suggestion, a fortune stick, one tarot card and a spread whose
// cards read Past, Present, Future (and Future again) with the reversed one drawn upside down.
TEST_F(CardsScreenTest, EveryCardKindIsDrawn) {
    start();
    world->view.resize(560, 1500);
    const QJsonObject ticket{
        {u"description"_s, u"Your island is ready. Here are a few things to try first."_s},
        {u"items"_s,
         QJsonArray{
             entry(u"guide"_s, u"🐙"_s, u"Adopt your octopus"_s, u"say"_s, u"text"_s, u"Let's adopt!"_s),
             entry(u"friends"_s, u"👋"_s, u"Invite a friend"_s, u"newPage"_s, u"link"_s,
                   u"kiwa://add-friends"_s),
             entry(u"wallet"_s, u"🐚"_s, u"Top up shells"_s, u"newPage"_s, u"link"_s, u"/wallet"_s)}},
        {u"ticket"_s, QJsonObject{{u"members"_s, QJsonArray{QJsonObject{{u"name"_s, u"Mika"_s}},
                                                            QJsonObject{{u"name"_s, u"Juno"_s}}}},
                                  {u"foundedAt"_s, u"2026-03-05"_s},
                                  {u"code"_s, QJsonObject{{u"value"_s, u"K7Q2XP"_s}}}}}};
    const QString pass =
        post(u"CARD"_s, card(u"onboarding.choice_list"_s, ticket, u"[Island Ticket] First meet"_s));
    toNewest();
    ASSERT_NE(inRow(pass, u"ticketCard"_s), nullptr);
    QQuickItem* wallet = inRow(pass, u"ticketItem_wallet"_s);
    ASSERT_NE(wallet, nullptr);
    EXPECT_FALSE(wallet->isEnabled()) << "a page the chat may not open";
    EXPECT_TRUE(inRow(pass, u"ticketItem_friends"_s)->isEnabled());
    EXPECT_TRUE(inRow(pass, u"ticketCodeVoided"_s) != nullptr) << "a code without voided reads as used";
    EXPECT_TRUE(world->screenshots(u"cards-ticket"_s));

    const QJsonObject suggestion{
        {u"title"_s, u"Shall I keep one of these for you?"_s},
        {u"items"_s,
         QJsonArray{entry(u"water"_s, u"💧"_s, u"Drink some water"_s, u"say"_s, u"text"_s,
                          u"remind me to drink water every day at 15:00"_s),
                    entry(u"odd"_s, u"❓"_s, u"Something else"_s, u"route"_s, u"path"_s, u"/x"_s)}}};
    post(u"CARD"_s, card(u"reminder.recommendation"_s, suggestion, u"⏰ reminders"_s));
    const QJsonObject stick{{u"number"_s, 28},
                            {u"heading"_s, u"Spring wind"_s},
                            {u"level"_s, u"上上签"_s},
                            {u"poem"_s, u"春风得意马蹄疾，一日看尽长安花。"_s}};
    post(u"CARD"_s, drawCard(u"qian"_s, {stick}, u"事业"_s));
    post(u"CARD"_s,
         drawCard(u"tarot"_s, {tarot(u"major_17_star"_s, u"The Star"_s, u"Upright"_s)}, QString()));
    toNewest();
    EXPECT_TRUE(world->screenshots(u"cards-suggestion-and-draws"_s));

    const QString spread =
        post(u"CARD"_s, drawCard(u"tarot"_s,
                                 {tarot(u"major_00_fool"_s, u"The Fool"_s, u"Upright"_s),
                                  tarot(u"cups_three"_s, u"Three of Cups"_s, u"逆位"_s),
                                  tarot(u"pentacles_king"_s, u"King of Pentacles"_s, u"Upright"_s),
                                  tarot(u"wands_ace"_s, u"Ace of Wands"_s, u"Reversed"_s)},
                                 u"Love & bonds"_s));
    toNewest();
    QStringList labels;
    for (int i = 0; i < 4; ++i) {
        QQuickItem* label = inRow(spread, u"tarotLabel_%1"_s.arg(i));
        ASSERT_NE(label, nullptr) << i;
        labels << label->property("text").toString();
    }
    EXPECT_EQ(labels, (QStringList{world->i18n->t(u"divination.tarot.slotPast"_s),
                                   world->i18n->t(u"divination.tarot.slotPresent"_s),
                                   world->i18n->t(u"divination.tarot.slotFuture"_s),
                                   world->i18n->t(u"divination.tarot.slotFuture"_s)}));
    for (const auto& [index, upsideDown] : {std::pair{0, false}, {1, true}, {2, false}, {3, true}}) {
        QQuickItem* face = inRow(spread, u"tarotFace_%1"_s.arg(index));
        ASSERT_NE(face, nullptr);
        QQuickItem* picture = kiwa::testing::findItem(face, u"tarotFacePicture"_s);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->property("loaded").toBool()) << "every card of the deck has its face";
        EXPECT_EQ(picture->rotation(), upsideDown ? 180.0 : 0.0) << index;
        const QColor orientation =
            inRow(spread, u"tarotOrientation_%1"_s.arg(index))->property("color").value<QColor>();
        EXPECT_EQ(orientation.red() > orientation.green() + 40, upsideDown)
            << "reversed ones are rose: " << index;
    }
    EXPECT_TRUE(world->screenshots(u"cards-tarot-spread"_s));
}

// "Set it up" sends the suggestion to the agent by name once; after the row scrolled out of the list
// and back (its delegate made anew or reused for other rows) the button still reads adopted and a
// second tap sends nothing.
TEST_F(CardsScreenTest, AnAdoptedSuggestionIsSentOnceAcrossScrollingAwayAndBack) {
    start();
    const QJsonObject suggestion{
        {u"title"_s, u"Shall I keep one of these for you?"_s},
        {u"items"_s, QJsonArray{entry(u"water"_s, u"💧"_s, u"Drink some water"_s, u"say"_s, u"text"_s,
                                      u"remind me to drink water every day at 15:00"_s)}}};
    const QString id = post(u"CARD"_s, card(u"reminder.recommendation"_s, suggestion, u"⏰ reminders"_s));
    toNewest();
    const QString sent = u"@"_s + controller->agentName() + u" remind me to drink water every day at 15:00"_s;
    QQuickItem* button = inRow(id, u"adoptButton_water"_s);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(world->click(button));
    ASSERT_TRUE(spinUntil([&] { return mineWithText(sent) == 1; }));
    const QString adoptedText = world->i18n->t(u"reminderRecommend.adopted"_s);
    EXPECT_EQ(kiwa::testing::findItem(inRow(id, u"adoptButton_water"_s), u"adoptLabel"_s)
                  ->property("text")
                  .toString(),
              adoptedText);

    // Enough talk after it that the card leaves the list's view and its delegate goes.
    for (int i = 0; i < 40; ++i)
        postText(u"after the card %1: the tide is turning and the crabs are out again"_s.arg(i));
    toNewest();
    ASSERT_TRUE(spinUntil([&] { return inRow(id, u"reminderCard"_s) == nullptr; }))
        << "the card scrolled out";

    for (int notches = 0; notches < 200 && !inRow(id, u"adoptButton_water"_s); ++notches)
        wheel(1);
    QQuickItem* again = inRow(id, u"adoptButton_water"_s);
    ASSERT_NE(again, nullptr) << "the card is back in view";
    EXPECT_EQ(kiwa::testing::findItem(again, u"adoptLabel"_s)->property("text").toString(), adoptedText);
    world->click(again);
    clock.advance(1600);
    QTest::qWait(300);
    EXPECT_EQ(mineWithText(sent), 1) << "the second tap sends nothing";
}

// The quick bar's Reminder chip opens the reminder presets; a failed load shows Retry, which loads
// them; choosing one closes the picker and sends its message.
TEST_F(CardsScreenTest, TheReminderChipOpensPresetsThatRetryAfterAFailure) {
    service = std::make_unique<ServiceFixture>(QStringList{});
    ASSERT_TRUE(service->ok());
    // The chat asks for the list as it opens: that first ask fails.
    kiwa::testing::ClientWorldOptions options;
    options.desktopShell = true;
    world = std::make_unique<ScreenWorld>(*service, u"13800138000"_s, clock, std::move(options));
    chat = std::make_unique<ChatWorld>(*world);
    ASSERT_TRUE(chat->ok()) << chat->error.toStdString();
    ASSERT_TRUE(world->failNext(u"/api/onboarding/reminder-presets"_s));
    ASSERT_TRUE(world->show(GROUP_SCREEN));
    QQuickItem* root = world->view.rootObject();
    root->setProperty("routeParams", QVariantMap{{u"conversationId"_s, chat->groupId}});
    controller = qobject_cast<ChatScreen*>(root->property("controller").value<QObject*>());
    ASSERT_TRUE(spinUntil([&] { return controller->phase() == ChatScreen::Phase::Ready; }));
    ASSERT_TRUE(spinUntil([&] { return controller->session()->readyForSending(); }));
    messaging::PresetsStore* presets = world->client.messaging->cards().reminderPresets();
    ASSERT_TRUE(spinUntil([&] { return presets->status() == u"error"_s; }));

    QQuickItem* chip = world->item(u"reminderChip"_s);
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->isVisible()) << "a list not known to be empty keeps its chip";
    ASSERT_TRUE(world->click(chip));
    ASSERT_TRUE(spinUntil([&] { return visible(u"reminderPresetsFailed"_s) != nullptr; }));
    ASSERT_TRUE(world->click(visible(u"reminderPresetsRetry"_s)));
    ASSERT_TRUE(spinUntil([&] { return visible(u"reminderPresetsPreset_0"_s) != nullptr; }));
    EXPECT_TRUE(world->screenshots(u"cards-reminder-presets"_s));
    const QVariantMap first = presets->dataMap().value(u"presets"_s).toList().value(0).toMap();
    const QString message = first.value(u"userMessage"_s).toString();
    ASSERT_FALSE(message.isEmpty());
    ASSERT_TRUE(world->click(visible(u"reminderPresetsPreset_0"_s)));
    EXPECT_EQ(visible(u"reminderPresets"_s), nullptr) << "choosing closes the picker";
    EXPECT_TRUE(spinUntil([&] { return mineWithText(message) == 1; }));
    clock.advance(1600);
}
