// The friend store against a real kiwa-service, two people in one process: a new user finds the demo
// user by Kiwa ID and applies; the demo user sees the request (badge, seen mark), accepts, and is taken
// to the new island's group chat; the new user's island list then holds that island, and the two chat
// in it. Failures read as
// their texts: an unknown number, a malformed one, one's own number, a rate-limited search.

#include "client_world.h"
#include "kv_store.h"
#include "local_service.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_message_list_model.h"
#include "messaging/chat/chat_screen.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/messaging_module.h"
#include "realtime/realtime_manager.h"
#include "root_hooks.h"
#include "session/client_session.h"
#include "social/friend_store.h"
#include "social/friend_suggestions.h"
#include "social/social_module.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::social::FriendStore;
using kiwa::testing::ClientWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

const QString MIKA = u"13800138000"_s;
const QString NEWCOMER = u"13900000042"_s;

// A signed-in client as the application builds it, its realtime connection following the user as the
// interface root makes it.
struct FriendClient {
    FriendClient(kiwa::testing::LocalService& service, core::Clock& clock)
        : world(service, [](const QString& key, const QVariantMap&) { return key; }, clock,
                {.desktopShell = true}) {}

    bool signIn(const QString& phone) {
        if (!world.signIn(phone))
            return false;
        friends = &world.social->friends();
        realtimeHook = std::make_unique<frame::RealtimeLifecycleHook>(
            world.session->auth(), world.session->realtimeLifecycle(), nullptr);
        return spinUntil([this] { return world.session->realtime().getStatus() == u"ready"; });
    }

    QString kiwaNo(kiwa::testing::LocalService& service) const {
        return service.call("GET", u"/api/me/profile"_s, {}, world.token)
            .data()
            .toObject()
            .value(u"kiwaNo"_s)
            .toString();
    }

    bool listHolds(const QString& conversationId) {
        for (const auto& group : world.messaging->conversations().groups()) {
            if (group.conversationId == conversationId)
                return true;
        }
        return false;
    }

    // The island's group chat as its screen runs it, live.
    messaging::ChatScreen* openGroupChat(const QString& conversationId, QObject& owner) {
        auto* screen = world.messaging->chat().createScreen(int(messaging::ChatScreen::Kind::Group), &owner);
        screen->setConversationId(conversationId);
        screen->setActive(true);
        return screen;
    }
    static bool ready(messaging::ChatScreen& screen) {
        return screen.phase() == messaging::ChatScreen::Phase::Ready;
    }
    static bool shows(messaging::ChatScreen& screen, const QString& text) {
        const auto& rows = *screen.messages();
        for (int i = 0; i < rows.rowCount(); ++i) {
            if (rows.data(rows.index(i), messaging::ChatMessageListModel::TextRole).toString() == text)
                return true;
        }
        return false;
    }

    ClientWorld world;
    FriendStore* friends = nullptr;
    std::unique_ptr<frame::RealtimeLifecycleHook> realtimeHook;
};

class FriendStoreE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.ok()) << service.output().toStdString(); }

    ServiceFixture service;
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
};

} // namespace

TEST_F(FriendStoreE2E, ANewUserAppliesAndTheAcceptedRequestMakesAnIslandForBoth) {
    FriendClient mika(service, clock);
    ASSERT_TRUE(mika.signIn(MIKA)) << mika.world.error.toStdString();
    const QString mikaNo = mika.kiwaNo(service);
    ASSERT_EQ(mikaNo.size(), 6) << mikaNo.toStdString();

    QCoro::waitFor(mika.friends->loadInbox());
    const int pendingBefore = mika.friends->pendingCount();

    FriendClient newcomer(service, clock);
    ASSERT_TRUE(newcomer.signIn(NEWCOMER)) << newcomer.world.error.toStdString();
    ASSERT_TRUE(QCoro::waitFor(newcomer.friends->runSearch(mikaNo)));
    const QVariantMap card = newcomer.friends->searchCard();
    EXPECT_EQ(card.value(u"nickname"_s).toString(), u"Mika"_s);
    EXPECT_FALSE(card.value(u"friends"_s).toBool());
    ASSERT_EQ(card.value(u"applyKiwaNo"_s).toString(), mikaNo);
    ASSERT_TRUE(QCoro::waitFor(newcomer.friends->runApply({.kiwaNo = mikaNo})));
    EXPECT_TRUE(newcomer.friends->appliedTo().contains(mikaNo));
    QCoro::waitFor(newcomer.friends->loadInbox());
    ASSERT_EQ(newcomer.friends->requestRows().size(), 1);
    EXPECT_TRUE(newcomer.friends->requestRows()[0].toMap().value(u"outgoing"_s).toBool());

    // Mika's side: the request among her pending ones, unseen until the requests tab is shown.
    QCoro::waitFor(mika.friends->loadInbox());
    ASSERT_EQ(mika.friends->pendingCount(), pendingBefore + 1);
    EXPECT_EQ(mika.friends->unseenPendingCount(), pendingBefore + 1);
    mika.friends->markRequestsSeen();
    EXPECT_EQ(mika.friends->unseenPendingCount(), 0);
    QVariantMap row;
    for (const QVariant& r : mika.friends->requestRows()) {
        if (r.toMap().value(u"userNo"_s).toString() == newcomer.world.user)
            row = r.toMap();
    }
    EXPECT_FALSE(row.value(u"outgoing"_s).toBool());
    ASSERT_EQ(row.value(u"status"_s).toString(), u"PENDING"_s);
    EXPECT_EQ(mika.friends->requestRows().value(0).toMap().value(u"userNo"_s).toString(), newcomer.world.user)
        << "the newest request comes first";

    ASSERT_TRUE(QCoro::waitFor(mika.friends->runAccept(row.value(u"requestId"_s).toLongLong())));
    const QString pathname = mika.world.router.currentPathname();
    ASSERT_TRUE(pathname.startsWith(u"/chat/group/"_s)) << pathname.toStdString();
    const QString groupId = QUrl::fromPercentEncoding(pathname.mid(12).toUtf8());
    EXPECT_TRUE(spinUntil([&] { return mika.listHolds(groupId); })) << "Mika's list learns of the island";

    // The newcomer learns of it over the realtime connection: the request reads accepted and the
    // island list holds the island, without a refresh asked for.
    EXPECT_TRUE(spinUntil([&] {
        const QVariantList rows = newcomer.friends->requestRows();
        return !rows.isEmpty() && rows[0].toMap().value(u"status"_s).toString() == u"ACCEPTED"_s;
    }));
    // The island's conversation push refreshes the list after the lifecycle's short debounce.
    EXPECT_TRUE(spinUntil([&] {
        clock.advance(200);
        return newcomer.listHolds(groupId);
    }));

    // Searching again finds a friend with the chat to open.
    ASSERT_TRUE(QCoro::waitFor(newcomer.friends->runSearch(mikaNo)));
    EXPECT_TRUE(newcomer.friends->searchCard().value(u"friends"_s).toBool());

    // And the two of them chat in the island's group chat, each seeing what the other wrote.
    QObject owner;
    messaging::ChatScreen* mikaChat = mika.openGroupChat(groupId, owner);
    messaging::ChatScreen* newcomerChat = newcomer.openGroupChat(groupId, owner);
    ASSERT_TRUE(
        spinUntil([&] { return FriendClient::ready(*mikaChat) && FriendClient::ready(*newcomerChat); }));
    ASSERT_TRUE(mikaChat->send(u"welcome to the island!"_s));
    // (The outbox and the realtime hand-off run on the session's clock.)
    EXPECT_TRUE(spinUntil([&] {
        clock.advance(100);
        return FriendClient::shows(*newcomerChat, u"welcome to the island!"_s);
    }));
    ASSERT_TRUE(newcomerChat->send(u"thanks, Mika"_s));
    EXPECT_TRUE(spinUntil([&] {
        clock.advance(100);
        return FriendClient::shows(*mikaChat, u"thanks, Mika"_s);
    }));
}

TEST_F(FriendStoreE2E, SearchesThatFindNobodySayWhy) {
    FriendClient mika(service, clock);
    ASSERT_TRUE(mika.signIn(MIKA)) << mika.world.error.toStdString();
    const struct {
        QString input;
        QString message;
    } cases[] = {
        {u"000001"_s, u"addFriends.notFound"_s},
        {u"12345"_s, u"addFriends.kiwaNoHint"_s},
        {mika.kiwaNo(service), u"addFriends.selfHint"_s},
        {u"not a number"_s, u"addFriends.invalidInput"_s},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(QCoro::waitFor(mika.friends->runSearch(c.input))) << c.input.toStdString();
        EXPECT_TRUE(mika.friends->searchCard().isEmpty()) << c.input.toStdString();
        EXPECT_EQ(mika.friends->searchMessage(), c.message) << c.input.toStdString();
    }
}

// A rate-limited search says how long to wait and counts the wait down on the session's clock; no
// search goes out meanwhile.
TEST(FriendStoreRateLimitE2E, ARateLimitedSearchCountsItsWaitDown) {
    ServiceFixture service({u"--friend-searches-per-minute"_s, u"2"_s});
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
    FriendClient mika(service, clock);
    ASSERT_TRUE(mika.signIn(MIKA)) << mika.world.error.toStdString();

    ASSERT_TRUE(QCoro::waitFor(mika.friends->runSearch(u"810002"_s)));
    ASSERT_TRUE(QCoro::waitFor(mika.friends->runSearch(u"810003"_s)));
    EXPECT_FALSE(QCoro::waitFor(mika.friends->runSearch(u"810004"_s)));
    EXPECT_EQ(mika.friends->searchMessage(), u"addFriends.rateLimited"_s);
    const int wait = mika.friends->waitSeconds();
    ASSERT_GT(wait, 0);
    ASSERT_LE(wait, 60);
    const int searchesBefore = mika.world.callsTo(u"/api/friend/search"_s);
    EXPECT_FALSE(QCoro::waitFor(mika.friends->runSearch(u"810004"_s))) << "nothing is sent while waiting";
    EXPECT_EQ(mika.world.callsTo(u"/api/friend/search"_s), searchesBefore);

    clock.advance(1000);
    EXPECT_EQ(mika.friends->waitSeconds(), wait - 1);
    clock.advance(qint64(wait) * 1000);
    EXPECT_EQ(mika.friends->waitSeconds(), 0);
}

TEST_F(FriendStoreE2E, WithStorageFailingTheSeenBadgesStillClearAndNothingLoops) {
    FriendClient mika(service, clock);
    ASSERT_TRUE(mika.signIn(MIKA)) << mika.world.error.toStdString();
    core::KvStore broken(u"/proc/kiwa-no-such-folder/kv.sqlite"_s); // every read and write fails

    // The hub marks what it shows as seen whenever its lists change; a mark must not change them again.
    const core::TextLookup keys = [](const QString& key, const QVariantMap&) { return key; };
    social::FriendStore requests(
        {.http = &mika.world.session->http(), .storage = &broken, .clock = &clock, .translate = keys});
    int requestMarks = 0;
    QObject::connect(&requests, &FriendStore::requestsChanged, [&] {
        if (++requestMarks < 50)
            requests.markRequestsSeen();
    });
    QCoro::waitFor(requests.loadInbox());
    ASSERT_GT(requests.pendingCount(), 0);
    EXPECT_LT(requestMarks, 5);
    EXPECT_EQ(requests.unseenPendingCount(), 0);

    social::FriendSuggestions suggestions(
        {.http = &mika.world.session->http(), .storage = &broken, .clock = &clock, .translate = keys});
    int suggestionMarks = 0;
    QObject::connect(&suggestions, &social::FriendSuggestions::itemsChanged, [&] {
        if (++suggestionMarks < 50)
            suggestions.markSeen();
    });
    ASSERT_TRUE(QCoro::waitFor(suggestions.runLoadSetting()));
    ASSERT_TRUE(QCoro::waitFor(suggestions.runRefresh()));
    ASSERT_FALSE(suggestions.items().isEmpty());
    EXPECT_LT(suggestionMarks, 5);
    EXPECT_EQ(suggestions.unseenCount(), 0);
}
