// The "Contact us" screens drawn offscreen over a real kiwa-service and driven as a person does: the
// list with its sections and badges, whose new-thread card opens the composer from the keyboard; a
// thread with support's reply under the unread divider, answered by typing and Enter, then ended
// through the confirmation. Screenshots land in <build>/screenshots/feedback-*.png.

#include "screen_world.h"
#include "social/feedback/feedback_module.h"
#include "social/feedback/feedback_store.h"
#include "social/feedback/feedback_thread.h"

#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// The two screens under test, loaded from the compiled QML resources.
const QString LIST = u"qrc:/qt/qml/Kiwa/Feedback/FeedbackThreadListScreen.qml"_s;
const QString THREAD = u"qrc:/qt/qml/Kiwa/Feedback/FeedbackThreadScreen.qml"_s;

class FeedbackScreenTest : public ::testing::Test {
protected:
    // Each test needs a running service and a built world; a failed ASSERT stops the test there
    // and prints the service's output or the world's error.
    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.output().toStdString();
        // The world is built over the service for a fixed account number.
        world = std::make_unique<ScreenWorld>(service, u"13900000501"_s);
        ASSERT_TRUE(world->ok()) << world->error.toStdString();
    }
    // world is null when SetUp failed before creating it.
    void TearDown() override {
        if (world)
            world->clear();
    }

    // Creates a thread through the HTTP API with the world's token, bypassing the UI; the result
    // is the threadId field of the answer, or an empty string if it is absent.
    QString startThread(const QString& text) {
        return service.call("POST", u"/api/feedback/submit"_s, {{u"content"_s, text}}, world->token)
            .data()
            .toObject()
            .value(u"threadId"_s)
            .toString();
    }
    // Posts support's reply through a test-only endpoint. As a void helper, a failed ASSERT here
    // returns from this helper only, not from the calling test.
    void reply(const QString& threadId, const QString& text) {
        ASSERT_EQ(
            service.call("POST", u"/__test/feedback-reply"_s, {{u"threadId"_s, threadId}, {u"text"_s, text}})
                .status,
            200);
    }
    // A missing item counts as not shown, so spinUntil can poll before the screen has built it.
    bool shown(const QString& name) {
        QQuickItem* item = world->item(name);
        return item && item->isVisible();
    }
    // Counts the messages the server holds, independent of what the client has loaded.
    int messagesOnServer(const QString& id) {
        return int(service.call("GET", u"/api/feedback/threads/%1/messages"_s.arg(id), {}, world->token)
                       .data()
                       .toObject()
                       .value(u"items"_s)
                       .toArray()
                       .size());
    }
    social::FeedbackThreadView& thread() { return world->client.feedback->thread(); }

    ServiceFixture service;
    std::unique_ptr<ScreenWorld> world;
};

} // namespace

// Setup gives one open thread with one unread support reply and one thread closed through the API.
TEST_F(FeedbackScreenTest, TheListShowsItsSectionsAndTheNewThreadCardOpensFromTheKeyboard) {
    const QString open = startThread(u"The island map does not load on my laptop"_s);
    const QString ended = startThread(u"How do I change my nickname?"_s);
    reply(open, u"Thanks! Which version are you on?"_s);
    ASSERT_EQ(service.call("POST", u"/api/feedback/threads/%1/close"_s.arg(ended), {}, world->token).status,
              200);

    ASSERT_TRUE(world->show(LIST));
    // Rows are named "thread_" followed by the id; the test waits until both are visible.
    ASSERT_TRUE(spinUntil([&] { return shown(u"thread_"_s + open) && shown(u"thread_"_s + ended); }));
    QQuickItem* openRow = world->item(u"thread_"_s + open);
    // The badge reads "1" because the open thread has exactly one unread reply.
    EXPECT_EQ(kiwa::testing::findItem(openRow, u"threadBadge"_s)->property("text").toString(), u"1"_s);
    EXPECT_TRUE(kiwa::testing::findItem(openRow, u"threadBadge"_s)->isVisible());
    EXPECT_EQ(kiwa::testing::findItem(openRow, u"threadPreview"_s)->property("text").toString(),
              u"Thanks! Which version are you on?"_s);
    EXPECT_FALSE(shown(u"composeInPlace"_s) && world->item(u"feedbackInput"_s));
    ASSERT_TRUE(world->screenshots(u"feedback-list"_s));

    // The new-thread card has the focus: Enter opens the composer.
    world->press(Qt::Key_Return);
    EXPECT_EQ(world->router().currentPathname(), u"/feedback/new"_s);
    // The open thread's row from the keyboard too.
    world->press(Qt::Key_Tab);
    world->press(Qt::Key_Space);
    EXPECT_EQ(world->router().currentPathname(), u"/feedback/"_s + open);
}

TEST_F(FeedbackScreenTest, AThreadIsReadAnsweredAndEndedThroughItsConfirmation) {
    const QString id = startThread(u"My shells disappeared after the update"_s);
    reply(id, u"Sorry about that! Could you tell us when it happened?"_s);

    ASSERT_TRUE(world->show(THREAD));
    // routeParams is set directly, as the router would pass it, to choose the thread.
    world->view.rootObject()->setProperty("routeParams", QVariantMap{{u"threadId"_s, id}});
    ASSERT_TRUE(spinUntil([&] { return shown(u"supportBubble"_s) && shown(u"userBubble"_s); }));
    // One unread of two: the divider stands before support's reply.
    QQuickItem* second = world->item(u"message_1"_s);
    ASSERT_TRUE(second);
    EXPECT_TRUE(kiwa::testing::findItem(second, u"unreadDivider"_s)->isVisible());
    EXPECT_FALSE(kiwa::testing::findItem(world->item(u"message_0"_s), u"unreadDivider"_s)->isVisible());
    // The first row always carries a day separator.
    EXPECT_TRUE(kiwa::testing::findItem(world->item(u"message_0"_s), u"daySeparator"_s)->isVisible());
    // Opening the thread marks it read, so the test waits until both the client's and the server's
    // totals reach 0.
    ASSERT_TRUE(spinUntil([&] {
        return world->client.feedback->store().unreadTotal() == 0 &&
               service.call("GET", u"/api/feedback/unread-count"_s, {}, world->token)
                       .data()
                       .toObject()
                       .value(u"count"_s)
                       .toInt() == 0;
    }));
    ASSERT_TRUE(world->screenshots(u"feedback-thread"_s));

    // Typing an answer and pressing Enter sends it.
    ASSERT_TRUE(world->click(world->item(u"feedbackInput"_s)));
    world->type(u"Yesterday evening"_s);
    world->press(Qt::Key_Return);
    // Sending is confirmed on the server, with three messages, and on screen, with a third row.
    ASSERT_TRUE(spinUntil([&] { return messagesOnServer(id) == 3 && world->item(u"message_2"_s); }));
    EXPECT_EQ(world->item(u"feedbackInput"_s)->property("text").toString(), QString());

    // End: asked first; Cancel keeps it open, End ends it.
    ASSERT_TRUE(world->click(world->item(u"endButton"_s)));
    ASSERT_TRUE(shown(u"closeConfirm"_s));
    ASSERT_TRUE(world->screenshots(u"feedback-thread-end"_s));
    world->press(Qt::Key_Space); // Cancel has the focus
    EXPECT_FALSE(shown(u"closeConfirm"_s));
    // Cancel leaves the thread open on the client as well as closing the dialog.
    EXPECT_FALSE(thread().closed());
    ASSERT_TRUE(world->click(world->item(u"endButton"_s)));
    ASSERT_TRUE(world->click(world->item(u"confirmClose"_s)));
    // After the close succeeds the view reloads, the thread reads as closed and the footer
    // replaces the input.
    ASSERT_TRUE(spinUntil([&] { return shown(u"closedFooter"_s); }));
    EXPECT_FALSE(shown(u"endButton"_s));
    EXPECT_FALSE(shown(u"feedbackInput"_s));
    EXPECT_FALSE(world->item(u"message_3"_s)) << "the ended marker is not shown";
    ASSERT_TRUE(world->screenshots(u"feedback-thread-closed"_s));
    // The closed footer's button leads to the new-thread route.
    ASSERT_TRUE(world->click(world->item(u"startNewButton"_s)));
    EXPECT_EQ(world->router().currentPathname(), u"/feedback/new"_s);
}
