// The search screens over the client as the application composes it, against a real kiwa-service:
// a chat's search typed into from the keyboard, its result 500 messages back opening the chat's jump
// window there; the search across chats answering from the cache with the service stopped.
// Screenshots land in <build>/screenshots/chat-search-*.png and global-search-*.png.

#include "chat_world.h"
#include "messaging/chat/chat_jump_intent_store.h"
#include "messaging/chat/chat_screen.h"
#include "messaging/messaging_module.h"
#include "messaging/search/chat_search.h"
#include "messaging/search/global_search.h"
#include "messaging/search/search_environment.h"
#include "messaging/search/search_rules.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::messaging::ChatScreen;
using kiwa::messaging::ChatSearch;
using kiwa::testing::ChatWorld;
using kiwa::testing::GROUP_SCREEN;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// Drives the chat search screen and the search box across chats through the composed client
// against a live service, with debounce timers moved forward on a virtual clock instead of waited
// out. Each test calls start() first; it brings up the service, a signed-in desktop-shell client
// and the chat world, and keeps the group chat id that post() and openChat() use. Messages are
// seeded through the service's test endpoint. Screens are then shown and typed into with keys, and
// checked through both their QML items and the C++ controllers behind them.
const QString SEARCH_SCREEN = u"qrc:/qt/qml/Kiwa/Messaging/ChatSearchScreen.qml"_s;
const QString GLOBAL_BOX = u"qrc:/qt/qml/Kiwa/Messaging/GlobalSearchBox.qml"_s;

class ChatSearchScreenTest : public ::testing::Test {
protected:
    // world stays null when start() was never reached or stopped before creating it, so it is
    // cleared only when present.
    void TearDown() override {
        if (world)
            world->clear();
    }

    // The order is fixed: the client world needs the running service, and the chat world needs the
    // signed-in client world.
    void start() {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        kiwa::testing::ClientWorldOptions options;
        // The desktop shell keeps the realtime connection up beside the offscreen window, which
        // ChatWorld waits on.
        options.desktopShell = true;
        world = std::make_unique<ScreenWorld>(*service, u"13800138000"_s, clock, std::move(options));
        chat = std::make_unique<ChatWorld>(*world);
        ASSERT_TRUE(chat->ok()) << chat->error.toStdString();
        groupId = chat->groupId;
    }

    // An agent message in the group chat; its sequence.
    double post(const QString& text) {
        const auto reply =
            service->call("POST", u"/__test/post-message"_s,
                          {{u"conversationId"_s, groupId}, {u"as"_s, u"agent"_s}, {u"text"_s, text}});
        // Falls back to -1 when the reply carries no sequence, so a failed post trips the callers'
        // ASSERT_GT(..., 0).
        return reply.body.value(u"data").toObject().value(u"conversationSeq").toDouble(-1);
    }

    // Returns nullptr if the group screen fails to show, the root has no ChatScreen controller, or
    // the controller never reaches Ready within spinUntil.
    ChatScreen* openChat() {
        if (!world->show(GROUP_SCREEN))
            return nullptr;
        // routeParams is set after show(), and the controller is read only afterwards.
        world->view.rootObject()->setProperty("routeParams", QVariantMap{{u"conversationId"_s, groupId}});
        auto* controller =
            qobject_cast<ChatScreen*>(world->view.rootObject()->property("controller").value<QObject*>());
        if (!controller || !spinUntil([&] { return controller->phase() == ChatScreen::Phase::Ready; }))
            return nullptr;
        return controller;
    }

    // findItems can return items that exist but are hidden, so only visible ones count toward the
    // result tallies.
    QList<QQuickItem*> visibleItems(const QString& name) const {
        QList<QQuickItem*> out;
        for (QQuickItem* item : kiwa::testing::findItems(world->view.rootObject(), name))
            if (item->isVisible())
                out.append(item);
        return out;
    }

    QTemporaryDir dir;
    // Starts at the wall time; clock.advance() is what fires the search debounce in these tests.
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<ScreenWorld> world;
    std::unique_ptr<ChatWorld> chat;
    QString groupId;
};

} // namespace

TEST_F(ChatSearchScreenTest, AResultFiveHundredMessagesBackOpensTheJumpWindowThere) {
    start();
    const double needleSeq = post(u"the Needle under the pier"_s);
    ASSERT_GT(needleSeq, 0);
    for (int i = 0; i < 500; ++i)
        ASSERT_GT(post(u"line %1"_s.arg(i)), 0);

    ASSERT_TRUE(world->show(SEARCH_SCREEN));
    QQuickItem* root = world->view.rootObject();
    root->setProperty("routeParams", QVariantMap{{u"conversationId"_s, groupId}, {u"kind"_s, u"group"_s}});
    auto* search = qobject_cast<ChatSearch*>(root->property("search").value<QObject*>());
    ASSERT_NE(search, nullptr);
    // The search field takes focus on its own once the screen is shown.
    ASSERT_TRUE(spinUntil([&] { return world->item(u"searchField"_s)->hasActiveFocus(); }));
    EXPECT_TRUE(world->item(u"idleHints"_s)->isVisible());

    // Typed and cleared within the debounce: nothing asked, the hints stay.
    world->type(u"ne"_s);
    // 100 ms after "ne", two Backspaces empty the field before the debounce fires; waiting twice
    // the debounce then proves no query went out.
    clock.advance(100);
    world->press(Qt::Key_Backspace);
    world->press(Qt::Key_Backspace);
    clock.advance(messaging::SEARCH_DEBOUNCE_MS * 2);
    EXPECT_EQ(search->status(), ChatSearch::Idle);
    EXPECT_TRUE(world->item(u"idleHints"_s)->isVisible());

    // Upper case against "Needle" shows the chat search ignores case.
    world->type(u"NEEDLE"_s);
    // Advancing exactly one debounce period is enough to send the query.
    clock.advance(messaging::SEARCH_DEBOUNCE_MS);
    ASSERT_TRUE(spinUntil([&] { return search->status() == ChatSearch::Ready; }));
    ASSERT_EQ(search->results()->count(), 1);
    EXPECT_EQ(search->results()->rows().first().message.conversationSeq, needleSeq);
    ASSERT_TRUE(spinUntil([&] { return visibleItems(u"searchResult"_s).size() == 1; }));
    EXPECT_TRUE(world->item(u"resultCount"_s)->isVisible());
    EXPECT_TRUE(world->screenshots(u"chat-search"_s));

    // Down picks the result, Enter opens it: the jump is recorded and the chat's route shown.
    world->press(Qt::Key_Down);
    world->press(Qt::Key_Return);
    // Enter stores the jump intent in the chat environment rather than opening the chat directly.
    const auto& intent = world->client.messaging->chat().jumpIntent().intent();
    ASSERT_TRUE(intent.has_value());
    EXPECT_EQ(intent->seq, needleSeq);
    EXPECT_EQ(world->router().currentPathname(), u"/chat/group/"_s + groupId);

    // The chat opens the jump window at the message (the newest page holds only the last 100).
    world->clear();
    // After 500 newer messages, the needle lies outside the newest page of 100, so reaching it
    // needs the jump window.
    ChatScreen* controller = openChat();
    ASSERT_NE(controller, nullptr);
    // detached() means the list is showing a window away from the newest messages, here the one
    // around needleSeq.
    ASSERT_TRUE(spinUntil(
        [&] { return controller->detached() && controller->messages()->indexOfSeq(needleSeq) >= 0; }));
    // Opening the chat consumes the stored intent.
    EXPECT_FALSE(world->client.messaging->chat().jumpIntent().hasIntent());
}

TEST_F(ChatSearchScreenTest, SearchAcrossChatsAnswersFromTheCacheWithTheServiceStopped) {
    start();
    post(u"Zorblax soup tonight?"_s);
    post(u"明天去海边散步吧"_s);
    // "zorblax" also matches this one; once it is deleted, the search must return exactly one hit.
    const double deletedSeq = post(u"zorblax secret, soon gone"_s);
    ASSERT_GT(deletedSeq, 0);
    ChatScreen* controller = openChat();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(spinUntil([&] { return controller->messages()->indexOfSeq(deletedSeq) >= 0; }));
    // Deleted for this user: never found again.
    QString deletedId;
    // deleteForMe takes message ids, so the id is looked up from the loaded session by sequence.
    for (const auto& m : controller->session()->messages())
        if (m.conversationSeq == deletedSeq)
            deletedId = m.messageId;
    ASSERT_FALSE(deletedId.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return controller->session()->readyForSending(); }));
    // Waits for the deletion synchronously; the service has to record it before it is stopped
    // below.
    ASSERT_EQ(QCoro::waitFor(controller->session()->deleteForMe({deletedId}, true)), u"ok"_s);
    world->clear();
    // From here on, any result has to come from the client's local cache.
    service.reset(); // the service is gone from here on

    ASSERT_TRUE(world->show(GLOBAL_BOX));
    QQuickItem* box = world->view.rootObject();
    // The box is shown closed; calling open() is what gives its field focus.
    QMetaObject::invokeMethod(box, "open");
    ASSERT_TRUE(spinUntil([&] { return world->item(u"globalSearchField"_s)->hasActiveFocus(); }));
    // "zORB" in mixed case still matches "Zorblax", leaving one visible hit because the other
    // match was deleted.
    world->type(u"zORB"_s);
    ASSERT_TRUE(spinUntil([&] { return visibleItems(u"globalResult"_s).size() == 1; }));
    EXPECT_TRUE(world->screenshots(u"global-search"_s));

    auto& global = *world->client.messaging->search().global();
    ASSERT_EQ(global.results()->count(), 1);
    EXPECT_EQ(global.results()->rows().first().message.conversationId, groupId);
    QString shown;
    // A hit segment is wrapped in brackets, so the expected string shows the match keeping the
    // message's own casing, "Zorb", rather than the typed "zORB".
    for (const QVariant& s : global.results()->rows().first().segments)
        shown += s.toMap().value(u"hit"_s).toBool() ? u"["_s + s.toMap().value(u"text"_s).toString() + u"]"_s
                                                    : s.toMap().value(u"text"_s).toString();
    EXPECT_EQ(shown, u"[Zorb]lax soup tonight?"_s);

    // Enter opens the chat at the message and closes the box.
    world->press(Qt::Key_Return);
    // Opening a result hides the box and routes to the chat with a jump intent stored.
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(world->router().currentPathname(), u"/chat/group/"_s + groupId);
    ASSERT_TRUE(world->client.messaging->chat().jumpIntent().hasIntent());
}

// The service's search through the client: every hit once, newest first, page by page down the
// cursor, whatever the case of the keyword.
TEST_F(ChatSearchScreenTest, PagingWalksTheServicesWholeHistoryNewestFirst) {
    start();
    QList<double> expected;
    // 45 keyword messages alternate between two casings, with a filler after each; prepending
    // builds the expected order newest first.
    for (int i = 0; i < 45; ++i) {
        const double seq = post(i % 2 ? u"a Quokka note %1"_s.arg(i) : u"a QUOKKA note %1"_s.arg(i));
        ASSERT_GT(seq, 0);
        expected.prepend(seq);
        ASSERT_GT(post(u"filler %1"_s.arg(i)), 0);
    }
    auto& env = world->client.messaging->search();
    // Created straight from the search environment, with no screen, so paging is driven only
    // through the controller.
    std::unique_ptr<ChatSearch> search(env.createChatSearch(groupId, true, nullptr));
    search->setKeyword(u"quokka"_s);
    clock.advance(messaging::SEARCH_DEBOUNCE_MS);
    ASSERT_TRUE(spinUntil([&] { return search->status() == ChatSearch::Ready; }));
    // The first answer holds one page of SEARCH_PAGE_SIZE rows.
    EXPECT_EQ(search->results()->count(), messaging::SEARCH_PAGE_SIZE);
    // At most five more pages are read; each must add rows until hasMore() turns false.
    for (int pages = 0; pages < 5 && search->hasMore(); ++pages) {
        const int before = search->results()->count();
        search->loadMore();
        ASSERT_TRUE(spinUntil([&] { return !search->loadingMore(); }));
        ASSERT_GT(search->results()->count(), before);
    }
    QList<double> shown;
    for (const auto& row : search->results()->rows())
        shown.append(row.message.conversationSeq);
    // Every keyword hit appears once, in newest-first order, and no filler row is mixed in.
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(search->hasMore());
}
