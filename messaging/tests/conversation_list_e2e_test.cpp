// The shared group list and the list store against a real kiwa-service on loopback (the demo world,
// signed in as Mika): one request for concurrent callers, late answers dropped, the archived split,
// a message from another member reaching the card model as one moved, changed row, and the stores
// following the real session store across accounts.

#include "client_world.h"
#include "http_client.h"
#include "local_service.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_model.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/conversations/session_binding.h"
#include "messaging/messaging_module.h"
#include "profile/launch_store.h"
#include "screen_world.h"
#include "session/client_session.h"
#include "session_world.h"
#include "signed_in_http.h"
#include "support.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::messaging;
using kiwa::core::HttpClient;
using kiwa::core::HttpClientConfig;
using kiwa::core::RequestContext;
using kiwa::core::RequestOutcome;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

// Runs the conversation stores against a live kiwa-service started per test. The fixture signs in
// and builds an HttpClient whose settle hook counts /api/spaces answers. On top of it sits a
// GroupCountStore fetching through that client, with a ConversationsStore reading from the group
// store. Both ask the fixture's user and friendRelationV2 fields through lambdas, so a test
// changes the account or the archived setting just by assigning them. The two session tests
// instead wire the stores to a real AuthStore or a whole ClientWorld, where account and setting
// come from sign-in and launch sync.
class ConversationListE2E : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        token = service->signIn();
        ASSERT_FALSE(token.isEmpty());
        user = service->userNo();
        HttpClientConfig config = kiwa::testing::signedInConfig(service->baseUrl(), token);
        // Counts each settled request whose path is exactly /api/spaces, including answers the
        // stores then drop, so the count shows requests sent rather than answers kept.
        config.onRequestSettled = [this](const RequestOutcome& outcome) {
            if (outcome.path == QLatin1String("/api/spaces"))
                ++spaceRequests;
        };
        http = std::make_unique<HttpClient>(config);

        GroupCountStoreConfig groupsConfig;
        groupsConfig.fetchGroups = httpGroupsFetcher(*http);
        // These read the fields at call time; an empty user means no session.
        groupsConfig.userNo = [this] { return user; };
        groupsConfig.hasSession = [this] { return !user.isEmpty(); };
        groupsConfig.includeArchived = [this] { return friendRelationV2; };
        groups = std::make_unique<GroupCountStore>(groupsConfig);
        ConversationsStoreConfig listConfig;
        // The list holds a raw pointer to the group store; groups is declared before list, so list
        // is destroyed first.
        listConfig.source = groups.get();
        listConfig.userNo = [this] { return user; };
        list = std::make_unique<ConversationsStore>(listConfig);
        // The list is bound to this user; a test that reassigns user calls followUser again.
        list->followUser(user);
    }

    // Runs the event loop until the task finishes, so HTTP replies and timers progress while the
    // test waits.
    template <typename T> T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }

    // The service's own counters: every card's group and private chat.
    qint64 serviceUnreadTotal() {
        // Asks with includeArchived=true so the sum covers archived cards whatever
        // friendRelationV2 says.
        const QJsonArray cards =
            service
                ->call("GET", QStringLiteral("/api/spaces?avatarScope=global&includeArchived=true"), {},
                       token)
                .data()
                .toArray();
        qint64 total = 0;
        for (const QJsonValue& card : cards) {
            // Both counters of each card are added; a missing chat or counter reads as 0.
            for (const char* chat : {"group", "directAi"})
                total += qint64(card.toObject()
                                    .value(QLatin1String(chat))
                                    .toObject()
                                    .value(QStringLiteral("unreadCount"))
                                    .toDouble());
        }
        return total;
    }

    void delaySpaces(int ms) {
        // The test-only endpoint holds /api/spaces answers back by ms milliseconds, so a request
        // is still in flight when the test acts.
        const auto reply = service->call(
            "POST", QStringLiteral("/__test/fail"),
            {{QStringLiteral("path"), QStringLiteral("/api/spaces")}, {QStringLiteral("delayMs"), ms}});
        ASSERT_EQ(reply.status, 200);
    }

    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<GroupCountStore> groups;
    std::unique_ptr<ConversationsStore> list;
    QString user;
    QString token;
    // includeArchived answers false until a test sets this.
    bool friendRelationV2 = false;
    int spaceRequests = 0;
};

} // namespace

TEST_F(ConversationListE2E, ConcurrentCallersShareOneRequest) {
    // All four callers start before any is awaited, so each would send its own request if the
    // store did not share the one in flight.
    auto first = groups->ensureGroups();
    auto second = groups->ensureGroups();
    auto load = list->load();
    auto sync = list->syncLatest();
    const GroupsResult a = wait(std::move(first));
    const GroupsResult b = wait(std::move(second));
    ASSERT_TRUE(a.ok()) << a.error().toString().toStdString();
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(wait(std::move(load)));
    EXPECT_TRUE(wait(std::move(sync)));
    EXPECT_EQ(spaceRequests, 1);
    // The demo world gives this account three islands, and the store's total matches the service's
    // own sum.
    EXPECT_EQ(a->size(), 3);
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(groups->groupCount(), 3);
    EXPECT_GT(groups->totalUnread(), 0);
    EXPECT_EQ(groups->totalUnread(), serviceUnreadTotal());
    EXPECT_EQ(list->status(), ConversationsStore::Status::Ready);
    EXPECT_EQ(list->groups().size(), 3);

    // Cached: no request. A refresh asks again.
    EXPECT_TRUE(wait(groups->ensureGroups()).ok());
    EXPECT_EQ(spaceRequests, 1);
    EXPECT_TRUE(wait(list->refresh()));
    EXPECT_EQ(spaceRequests, 2);
}

TEST_F(ConversationListE2E, LateAnswerForAnotherUserIsDropped) {
    // Holds the answer back 400 ms so the account switch below happens before it lands.
    delaySpaces(400);
    auto load = list->load();
    ASSERT_TRUE(groups->inflight());
    // Signed out and in as someone else while the answer is on its way.
    user = QStringLiteral("10000002");
    // followUser tells the list the account changed, and the pending load then resolves false.
    list->followUser(user);
    EXPECT_FALSE(wait(std::move(load)));
    EXPECT_EQ(spaceRequests, 1);    // the answer did arrive...
    EXPECT_FALSE(groups->loaded()); // ...and was not kept
    EXPECT_FALSE(groups->inflight());
    EXPECT_EQ(list->status(), ConversationsStore::Status::Idle);
    EXPECT_TRUE(list->groups().isEmpty());

    // Invalidated mid-flight: the old answer does not overwrite what the new fetch brings.
    user = service->userNo();
    // With the delay set again, the invalidation below falls between sending the stale request and
    // its answer.
    delaySpaces(400);
    auto stale = groups->ensureGroups();
    groups->invalidate();
    auto fresh = groups->ensureGroups();
    EXPECT_FALSE(wait(std::move(stale)).ok());
    const GroupsResult current = wait(std::move(fresh));
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(current->size(), 3);
    EXPECT_TRUE(groups->loaded());
    // Three answers arrived: the dropped one, the stale one and the fresh one, so the fresh call
    // started its own request instead of sharing the invalidated one.
    EXPECT_EQ(spaceRequests, 3);
}

TEST_F(ConversationListE2E, ArchivedIslandsSplitFromActiveOnes) {
    const auto before = wait(groups->ensureGroups());
    ASSERT_TRUE(before.ok());
    // The first island is archived for this user through a test-only endpoint.
    const QString archivedSpace = (*before)[0].spaceNo;
    ASSERT_EQ(service
                  ->call("POST", QStringLiteral("/__test/archive-space"),
                         {{QStringLiteral("spaceNo"), archivedSpace}, {QStringLiteral("userNo"), user}})
                  .status,
              200);

    // Without the newer friend model the archived island is simply gone.
    ASSERT_TRUE(wait(list->refresh()));
    EXPECT_EQ(list->groups().size(), 2);
    EXPECT_TRUE(list->archivedGroups().isEmpty());

    // The includeArchived lambda now answers true, so the next refresh brings the archived card as
    // well.
    friendRelationV2 = true;
    ASSERT_TRUE(wait(list->refresh()));
    ASSERT_EQ(list->archivedGroups().size(), 1);
    EXPECT_EQ(list->archivedGroups()[0].spaceNo, archivedSpace);
    EXPECT_EQ(list->groups().size(), 2);
    // groupCount leaves the archived island out, while groups() still holds all three cards.
    EXPECT_EQ(groups->groupCount(), 2);
    EXPECT_EQ(groups->groups()->size(), 3);
    // Archived entries still count toward the total (the first island had unread messages).
    EXPECT_GT(computeTotalUnread(list->archivedGroups()), 0);
    EXPECT_EQ(groups->totalUnread(), serviceUnreadTotal());
}

TEST_F(ConversationListE2E, MessageFromAnotherMemberIsOneRowChange) {
    ChatDraftStore drafts;
    // A model over the list and an empty draft store, with English text, the system clock and a
    // fixed locale.
    ConversationListModel model(*list, drafts, kiwa::messaging::testing::englishText,
                                kiwa::core::Clock::system(), QStringLiteral("en-US"));
    // Fatal mode aborts at the first signal or index that breaks the item-model rules, so each
    // change below is checked as it happens.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(wait(list->load()));
    ASSERT_EQ(model.rowCount(), 3);
    const int totalBefore = groups->totalUnread();

    // The quiet island (Rin's Reef, nothing unread) is not on top.
    int quietRow = -1;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.row(row).title == QLatin1String("Rin's Reef"))
            quietRow = row;
    }
    // Greater than 0, not just found: a row already on top would need no move, and the move count
    // below would show nothing.
    ASSERT_GT(quietRow, 0);
    const QString conversationId = model.row(quietRow).conversationId;
    const QString spaceNo = model.row(quietRow).spaceNo;

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Another member posts through the test endpoint, so the service raises this account's unread
    // count for that chat.
    const auto posted = service->call("POST", QStringLiteral("/__test/post-message"),
                                      {{QStringLiteral("conversationId"), conversationId},
                                       {QStringLiteral("as"), QStringLiteral("10000003")},
                                       {QStringLiteral("text"), QStringLiteral("tide's out, come see")}});
    ASSERT_EQ(posted.status, 200) << QJsonDocument(posted.body).toJson().toStdString();
    ASSERT_TRUE(wait(list->syncLatest()));

    EXPECT_EQ(model.row(0).spaceNo, spaceNo);
    EXPECT_EQ(model.row(0).unreadCount, 1);
    EXPECT_EQ(model.data(model.index(0), ConversationListModel::PreviewRole).toString(),
              QStringLiteral("tide's out, come see"));
    // One move to the top and one dataChanged for row 0 alone; no reset, insert or remove, so
    // views keep their state.
    EXPECT_EQ(moved.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 0);
    EXPECT_EQ(reset.count() + inserted.count() + removed.count(), 0);
    EXPECT_EQ(groups->totalUnread(), totalBefore + 1);
    EXPECT_EQ(groups->totalUnread(), serviceUnreadTotal());
}

// The stores bound to the real session store: a sign-out clears them, and an answer that was on its
// way for the previous account never shows under the next one.
TEST(ConversationListSessionE2E, StoresFollowTheSignedInUser) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    kiwa::testing::SessionWorld auth(service.baseUrl());
    kiwa::core::AuthStore& session = *auth.store;

    GroupCountStoreConfig groupsConfig;
    groupsConfig.fetchGroups = httpGroupsFetcher(*auth.http);
    // Account and session now come from the auth store, so sign-in and sign-out drive the stores
    // through the binding below.
    groupsConfig.userNo = [&session] { return session.userNo(); };
    groupsConfig.hasSession = [&session] { return session.session().has_value(); };
    GroupCountStore groups(groupsConfig);
    ConversationsStoreConfig listConfig;
    listConfig.source = &groups;
    listConfig.userNo = [&session] { return session.userNo(); };
    ConversationsStore list(listConfig);
    ChatDraftStore drafts;
    // After this, the session's changes reach the group store, the list and the drafts without the
    // test calling followUser.
    bindConversationStoresToSession(session, groups, list, drafts);

    // Each sign-in is an OTP request followed by verification with the code the test service
    // accepts.
    auto signIn = [&](const QString& phone) {
        ASSERT_TRUE(QCoro::waitFor(session.sendOtp(phone)).ok());
        const auto verified = QCoro::waitFor(session.verifyOtp(phone, QStringLiteral("123456")));
        ASSERT_TRUE(verified.ok()) << verified.error().toString().toStdString();
    };

    signIn(QStringLiteral("13800138000")); // Mika: three islands
    ASSERT_TRUE(QCoro::waitFor(list.load()));
    EXPECT_EQ(list.groups().size(), 3);
    // A draft for the first island, so the sign-out below can be shown to clear drafts too.
    drafts.setDraft(list.groups()[0].conversationId, QStringLiteral("unsent"));

    // Signed out while a refresh is on its way; Juno signs in before it lands.
    ASSERT_EQ(
        service
            .call("POST", QStringLiteral("/__test/fail"),
                  {{QStringLiteral("path"), QStringLiteral("/api/spaces")}, {QStringLiteral("delayMs"), 500}})
            .status,
        200);
    auto lateRefresh = list.refresh();
    // Sign-out alone already leaves the list idle and clears groups, drafts and the loaded flag.
    QCoro::waitFor(session.signOut());
    EXPECT_EQ(list.status(), ConversationsStore::Status::Idle);
    EXPECT_TRUE(list.groups().isEmpty());
    EXPECT_TRUE(drafts.byConversation().isEmpty());
    EXPECT_FALSE(groups.loaded());
    signIn(QStringLiteral("13800138001")); // Juno: one island, with Mika
    // The refresh started for the old account resolves false once the new one is signed in, and
    // leaves the list empty and unloaded.
    EXPECT_FALSE(QCoro::waitFor(std::move(lateRefresh)));
    EXPECT_EQ(list.status(), ConversationsStore::Status::Idle);
    EXPECT_TRUE(list.groups().isEmpty());
    EXPECT_FALSE(groups.loaded());

    ASSERT_TRUE(QCoro::waitFor(list.load()));
    ASSERT_EQ(list.groups().size(), 1);
    // Self comes first in members, so the first name shows the list belongs to the new account.
    EXPECT_EQ(list.groups()[0].members.first().displayName, QStringLiteral("Juno"));
}

// The messaging module over the client session: when the launch setting that lists archived islands
// arrives after the list's first fetch, the archived island joins the list without a refresh.
TEST(ConversationListSessionE2E, ArchivedIslandsJoinWhenTheLaunchSettingArrivesLater) {
    // The service runs with the newer friend model on.
    ServiceFixture service({QStringLiteral("--friend-relation-v2")});
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    const QString token = service.signIn();
    // One of the account's islands is archived before the client signs in.
    ASSERT_TRUE(kiwa::testing::archiveIslands(service, token, service.userNo(), 1));

    // The translator returns each key unchanged.
    kiwa::testing::ClientWorld client(service, [](const QString& key, const QVariantMap&) { return key; });
    ASSERT_TRUE(client.signIn(QStringLiteral("13800138000"))) << client.error.toStdString();
    ConversationsStore& list = client.messaging->conversations();
    ASSERT_TRUE(QCoro::waitFor(list.load()));
    // The launch setting has not been fetched, so the first load shows only the two active
    // islands.
    ASSERT_FALSE(client.session->launch().friendRelationV2Enabled()) << "nothing asked for the launch yet";
    EXPECT_EQ(list.groups().size(), 2);
    EXPECT_TRUE(list.archivedGroups().isEmpty());

    // Syncing the launch setting turns the flag on; spinUntil then lets the event loop run until
    // the archived island shows up, with no refresh called by the test.
    QCoro::waitFor(client.session->launch().sync(client.user));
    ASSERT_TRUE(client.session->launch().friendRelationV2Enabled());
    ASSERT_TRUE(kiwa::testing::spinUntil([&] { return list.archivedGroups().size() == 1; }))
        << list.archivedGroups().size();
    EXPECT_EQ(list.groups().size(), 2);
}
