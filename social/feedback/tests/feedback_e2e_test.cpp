// "Contact us" against a real kiwa-service, with the client built as the application builds it and
// its realtime connection open: a thread sent with a picture gets support's reply live, the unread
// total moves and the reply toast follows the rule of the thread on screen; reading clears the total
// (and a failed read is tried again); a malformed answer is an error state; realtime messages of other
// conversations ask for nothing once the list is known.

#include "client_world.h"
#include "local_service.h"
#include "navigation/router.h"
#include "realtime/realtime_manager.h"
#include "root_hooks.h"
#include "session/client_session.h"
#include "social/feedback/feedback_composer.h"
#include "social/feedback/feedback_module.h"
#include "social/feedback/feedback_store.h"
#include "social/feedback/feedback_thread.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ClientWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

QString keysWithParams(const QString& key, const QVariantMap& params) {
    QString out = key;
    for (auto it = params.begin(); it != params.end(); ++it)
        out += u" %1=%2"_s.arg(it.key(), it.value().toString());
    return out;
}

class FeedbackE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.output().toStdString();
        world = std::make_unique<ClientWorld>(service, keysWithParams, core::Clock::system(),
                                              kiwa::testing::ClientWorldOptions{.desktopShell = true});
        ASSERT_TRUE(world->signIn(u"13900000401"_s)) << world->error.toStdString();
        realtimeHook = std::make_unique<frame::RealtimeLifecycleHook>(
            world->session->auth(), world->session->realtimeLifecycle(), nullptr);
        ASSERT_TRUE(spinUntil([this] { return world->session->realtime().getStatus() == u"ready"; }));
    }

    social::FeedbackStore& store() { return world->feedback->store(); }
    social::FeedbackThreadView& thread() { return world->feedback->thread(); }
    social::FeedbackComposer& composer() { return world->feedback->composer(); }

    QString startThread(const QString& text) {
        return service.call("POST", u"/api/feedback/submit"_s, {{u"content"_s, text}}, world->token)
            .data()
            .toObject()
            .value(u"threadId"_s)
            .toString();
    }
    bool reply(const QString& threadId, const QString& text) {
        return service
                   .call("POST", u"/__test/feedback-reply"_s, {{u"threadId"_s, threadId}, {u"text"_s, text}})
                   .status == 200;
    }
    // Requests the client made to `path` since the log was last cleared.
    int requestsTo(const QString& path) {
        int count = 0;
        for (const QJsonValue& entry : service.call("GET", u"/__test/requests"_s).data().toArray())
            count += entry.toObject().value(u"path"_s).toString() == path;
        return count;
    }
    void clearRequests() { service.call("POST", u"/__test/clear-requests"_s); }

    ServiceFixture service;
    std::unique_ptr<ClientWorld> world;
    std::unique_ptr<frame::RealtimeLifecycleHook> realtimeHook;
};

} // namespace

TEST_F(FeedbackE2E, APictureThreadGetsALiveReplyAndReadingItClearsTheUnreadTotal) {
    const QString picture = QDir(world->folder.path()).filePath(u"shot.png"_s);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    ASSERT_TRUE(image.save(picture));

    QCoro::waitFor(composer().addFiles({QUrl::fromLocalFile(picture)}));
    ASSERT_EQ(composer().attachmentList().size(), 1);
    EXPECT_TRUE(composer().attachmentList()[0].objectKey.startsWith(u"user_upload/"_s));
    ASSERT_TRUE(QCoro::waitFor(composer().runSendNew(u"  The map does not load "_s)));
    EXPECT_TRUE(composer().attachmentList().isEmpty()) << "sent attachments are cleared";
    const QString path = world->router.currentPathname();
    ASSERT_TRUE(path.startsWith(u"/feedback/"_s)) << path.toStdString();
    const QString id = path.mid(QStringLiteral("/feedback/").size());
    ASSERT_TRUE(spinUntil([&] { return store().threadCount() == 1; }));
    const QJsonArray sent =
        service.call("GET", u"/api/feedback/threads/%1/messages"_s.arg(id), {}, world->token)
            .data()
            .toObject()
            .value(u"items"_s)
            .toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject().value(u"text"_s).toString(), u"The map does not load"_s);
    const QString address = sent[0].toObject().value(u"screenshotUrls"_s).toArray()[0].toString();
    EXPECT_FALSE(kiwa::testing::downloadBytes(address).isEmpty()) << "the picture was uploaded";

    // A reply while its thread is on screen: the total moves live, no toast.
    ASSERT_TRUE(reply(id, u"We are looking into it"_s));
    ASSERT_TRUE(spinUntil([&] { return store().unreadTotal() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return store().threads()[0].unreadCount == 1; }));
    EXPECT_FALSE(world->toast.visible());

    // Elsewhere in the app, the next reply is announced; tapping opens the thread.
    world->router.navigate({QString(core::ROUTE_HOME)});
    ASSERT_TRUE(reply(id, u"Fixed in the next version"_s));
    ASSERT_TRUE(spinUntil([&] { return world->toast.visible(); }));
    EXPECT_EQ(world->toast.message(), u"feedback.toastReplySingle"_s);
    EXPECT_EQ(store().unreadTotal(), 2);
    world->toast.press();
    EXPECT_EQ(world->router.currentPathname(), u"/feedback/"_s + id);

    // Reading the thread clears it.
    thread().open(id);
    ASSERT_TRUE(spinUntil([&] { return thread().loaded(); }));
    EXPECT_EQ(thread().unreadAtOpen(), 2);
    ASSERT_TRUE(spinUntil([&] { return store().unreadTotal() == 0; }));
    EXPECT_EQ(thread().messageRows().size(), 3);
    EXPECT_EQ(thread().messageRows()[1].toMap().value(u"divider"_s).toBool(), true);
}

TEST_F(FeedbackE2E, AFailedMarkReadIsTriedAgainOnTheNextLoad) {
    const QString id = startThread(u"Where are my shells?"_s);
    ASSERT_TRUE(reply(id, u"Let us check"_s));
    ASSERT_TRUE(QCoro::waitFor(store().loadUnread()).ok());
    ASSERT_EQ(store().unreadTotal(), 1);
    const QString readPath = u"/api/feedback/threads/%1/read"_s.arg(id);
    service.fail(readPath, {{u"httpStatus"_s, 500}, {u"count"_s, 1}});
    clearRequests();

    thread().open(id);
    ASSERT_TRUE(spinUntil([&] { return requestsTo(readPath) == 1; }));
    ASSERT_TRUE(QCoro::waitFor(thread().load()));
    ASSERT_TRUE(spinUntil([&] { return store().unreadTotal() == 0; }));
    EXPECT_EQ(requestsTo(readPath), 2);
}

TEST_F(FeedbackE2E, AMalformedAnswerIsAnErrorStateNotAList) {
    // Every list answer is malformed, the one the thread's own push asks for as well.
    service.fail(u"/api/feedback/threads"_s, {{u"malformed"_s, true}, {u"count"_s, 100}});
    const QString id = startThread(u"Hello"_s);
    const auto failed = QCoro::waitFor(store().loadThreads());
    EXPECT_FALSE(failed.ok());
    EXPECT_TRUE(store().threadsError());
    EXPECT_FALSE(store().threadsLoaded());
    EXPECT_TRUE(store().openRows().isEmpty());

    // Good answers again: the list loads and the error goes.
    service.call("POST", u"/__test/clear-failures"_s);
    ASSERT_TRUE(QCoro::waitFor(store().loadThreads()).ok());
    EXPECT_FALSE(store().threadsError());
    EXPECT_EQ(store().openRows().size(), 1);

    // The thread: opening it and loading again both meet a malformed answer.
    service.fail(u"/api/feedback/threads/"_s + id, {{u"malformed"_s, true}, {u"count"_s, 2}});
    thread().open(id);
    EXPECT_FALSE(QCoro::waitFor(thread().load()));
    EXPECT_FALSE(thread().loaded());
    EXPECT_TRUE(thread().messageRows().isEmpty());
    EXPECT_TRUE(QCoro::waitFor(thread().load()));
    EXPECT_TRUE(thread().loaded());
}

TEST_F(FeedbackE2E, MessagesOfOtherConversationsAskForNothingOnceTheListIsKnown) {
    startThread(u"Hello"_s);
    ASSERT_TRUE(QCoro::waitFor(store().loadThreads()).ok());
    const QString conversationId = store().threads()[0].conversationId;
    clearRequests();

    core::ImOutboxEvent elsewhere;
    elsewhere.eventType = u"MESSAGE_ACCEPTED"_s;
    elsewhere.conversationId = u"c-some-island"_s;
    store().handleOutboxEvent(elsewhere);
    core::ImOutboxEvent ours = elsewhere;
    ours.conversationId = conversationId;
    store().handleOutboxEvent(ours);
    // Only the thread's own event was followed.
    ASSERT_TRUE(spinUntil([&] { return requestsTo(u"/api/feedback/unread-count"_s) >= 1; }));
    ASSERT_TRUE(spinUntil([&] { return requestsTo(u"/api/feedback/threads"_s) >= 1; }));
    EXPECT_EQ(requestsTo(u"/api/feedback/threads"_s), 1);
    EXPECT_EQ(requestsTo(u"/api/feedback/unread-count"_s), 1);
}
