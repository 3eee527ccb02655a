// The shared group list, the list store's load modes, local edits and read marks, drafts, the home
// skin and the realtime sink, with fetches that answer in virtual time.

#include "kv_store.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/conversations/conversation_list_sink.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/conversations/home_skin_store.h"
#include "messaging/conversations/read_marks.h"
#include "support.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::messaging;
using namespace kiwa::messaging::testing;
using kiwa::core::Error;
using kiwa::core::VirtualClock;

namespace {

// Fixture that wires a GroupCountStore to a ScriptedFetcher on a VirtualClock, with a
// ConversationsStore reading from it; the config lambdas read the fixture's user and
// includeArchived fields on each call, so a test changes those fields and the stores see the new
// value at their next fetch or session check.
class ListStores : public ::testing::Test {
protected:
    void SetUp() override {
        // The scripted fetcher times its answers on this clock, so nothing answers until a test
        // advances it.
        fetch.clock = &clock;
        // g1 has 3 group unreads plus a private chat with 2, g2 is archived and g3 has 1; the
        // tests below add these up and split them into active and archived ids.
        fetch.answer = QList<ConversationGroup>{withDm(entry(QStringLiteral("g1"), std::nullopt, 3), 2),
                                                archivedEntry(QStringLiteral("g2")),
                                                entry(QStringLiteral("g3"), std::nullopt, 1)};
        GroupCountStoreConfig config;
        config.fetchGroups = fetch.fetcher();
        config.userNo = [this] { return user; };
        // An empty user number means signed out; the failure test relies on this to show that a
        // failed fetch without a session is not recorded as an error.
        config.hasSession = [this] { return !user.isEmpty(); };
        config.includeArchived = [this] { return includeArchived; };
        groups = std::make_unique<GroupCountStore>(config);
        ConversationsStoreConfig listConfig;
        listConfig.source = groups.get();
        listConfig.userNo = [this] { return user; };
        listConfig.nowMs = [this] { return clock.now(); };
        list = std::make_unique<ConversationsStore>(listConfig);
        // Ties the list to the first user, so a later followUser with another value resets it.
        list->followUser(user);
    }

    // Runs the store's coroutine to its end in virtual time.
    template <typename T> T finish(QCoro::Task<T> task) {
        // Advancing by one fetch delay before waiting lets a fetch that the task started answer,
        // so waitFor can return.
        clock.advance(fetch.delayMs);
        return QCoro::waitFor(std::move(task));
    }

    // Keeps the ids in order, so each comparison below also checks sorting and server order.
    static QStringList idsOf(const QList<ConversationGroup>& groups) {
        QStringList ids;
        for (const auto& g : groups)
            ids << g.conversationId;
        return ids;
    }

    VirtualClock clock;
    ScriptedFetcher fetch;
    // Default signed-in user; hasSession reads it as non-empty.
    QString user = QStringLiteral("10000001");
    // Read by the includeArchived lambda at fetch time; the fetcher records the value it got on
    // each call.
    bool includeArchived = false;
    std::unique_ptr<GroupCountStore> groups;
    std::unique_ptr<ConversationsStore> list;
};

} // namespace

// Three callers start before the clock moves, so all of them must join one fetch: fetched()
// already reports the started request, while loaded() stays false until the answer lands.
TEST_F(ListStores, SharedListFetchesOnceForConcurrentCallers) {
    includeArchived = true;
    auto a = groups->ensureGroups();
    auto b = groups->refreshGroups();
    auto c = list->load();
    EXPECT_TRUE(groups->fetched());
    EXPECT_TRUE(groups->inflight());
    EXPECT_FALSE(groups->loaded());
    EXPECT_EQ(list->status(), ConversationsStore::Status::Loading);
    // One delay lets the shared fetch answer, and all three tasks then resolve from it.
    clock.advance(fetch.delayMs);
    EXPECT_EQ(QCoro::waitFor(std::move(a))->size(), 3);
    EXPECT_EQ(QCoro::waitFor(std::move(b))->size(), 3);
    EXPECT_TRUE(QCoro::waitFor(std::move(c)));
    EXPECT_EQ(fetch.calls, 1);
    // The only call carried the flag from the fixture field set to true above.
    EXPECT_EQ(fetch.includeArchived, QList<bool>{true});

    EXPECT_FALSE(groups->inflight());
    // Three entries but a groupCount of 2, and a total matching g1's 3, its private chat's 2 and
    // g3's 1.
    EXPECT_EQ(groups->groupCount(), 2);
    EXPECT_EQ(groups->totalUnread(), 3 + 2 + 1);
    EXPECT_EQ(groups->totalUnreadLabel(), QStringLiteral("6"));
    EXPECT_EQ(list->status(), ConversationsStore::Status::Ready);
    // The list splits the one shared answer into active entries in server order and the archived
    // one apart.
    EXPECT_EQ(idsOf(list->groups()), (QStringList{QStringLiteral("g1"), QStringLiteral("g3")}));
    EXPECT_EQ(idsOf(list->archivedGroups()), QStringList{QStringLiteral("g2")});

    // The cache answers ensureGroups at once; refreshGroups always asks again.
    EXPECT_EQ(QCoro::waitFor(groups->ensureGroups())->size(), 3);
    EXPECT_EQ(fetch.calls, 1);
    // refreshGroups starts a new fetch, so finish has to advance the clock for it.
    EXPECT_TRUE(finish(groups->refreshGroups()).ok());
    EXPECT_EQ(fetch.calls, 2);
}

// One successful load gives the cards that each failing mode below must leave in place.
TEST_F(ListStores, LoadModesOnFailure) {
    ASSERT_TRUE(finish(list->load()));
    const QStringList loaded = idsOf(list->groups());
    fetch.answer = Error::network(QStringLiteral("offline"));

    using Status = ConversationsStore::Status;
    // Each mode paired with the status it shows while the fetch runs and the status it ends in
    // when the fetch fails.
    struct Case {
        ConversationsStore::Mode mode;
        std::optional<Status> statusDuring; // nullopt: never touched
        Status statusAfter;
    };
    // Silent is syncLatest and emits no statusChanged; Refresh shows Loading but falls back to
    // Ready; only Load ends in Error.
    const Case cases[] = {
        {ConversationsStore::Mode::Silent, std::nullopt, Status::Ready},
        {ConversationsStore::Mode::Refresh, Status::Loading, Status::Ready},
        {ConversationsStore::Mode::Load, Status::Loading, Status::Error},
    };
    for (const Case& c : cases) {
        groups->invalidate(); // so that "load" asks the service too
        // A fresh spy for each case counts only the signals of that case's call.
        QSignalSpy statusSpy(list.get(), &ConversationsStore::statusChanged);
        // The task is started before finish, so the status can be checked while the fetch is still
        // pending.
        auto task = c.mode == ConversationsStore::Mode::Load      ? list->load()
                    : c.mode == ConversationsStore::Mode::Refresh ? list->refresh()
                                                                  : list->syncLatest();
        if (c.statusDuring)
            EXPECT_EQ(list->status(), *c.statusDuring);
        else
            EXPECT_EQ(statusSpy.count(), 0);
        EXPECT_FALSE(finish(std::move(task)));
        EXPECT_EQ(list->status(), c.statusAfter);
        EXPECT_EQ(idsOf(list->groups()), loaded); // a failure keeps the cards
        EXPECT_TRUE(groups->error());             // a session exists
    }
    // The list keeps the text of the last failure.
    EXPECT_EQ(list->error(), QStringLiteral("offline"));

    // Retry clears the flags; a later success clears the error status.
    groups->retry();
    // With both flags down, the next load goes to the service and gets the g9 answer.
    EXPECT_FALSE(groups->error());
    EXPECT_FALSE(groups->fetched());
    fetch.answer = QList<ConversationGroup>{entry(QStringLiteral("g9"))};
    // This load replaces the earlier cards with the single g9 entry and clears the Error status
    // left by the Load case.
    EXPECT_TRUE(finish(list->load()));
    EXPECT_EQ(list->status(), ConversationsStore::Status::Ready);
    EXPECT_EQ(idsOf(list->groups()), QStringList{QStringLiteral("g9")});

    // Without a session a failed fetch is not an error of the shared list.
    user.clear();
    // With the user cleared hasSession is false; the refresh still fails, but the shared store
    // records no error.
    fetch.answer = Error::network(QStringLiteral("offline"));
    EXPECT_FALSE(finish(groups->refreshGroups()).ok());
    EXPECT_FALSE(groups->error());
}

// A load and a shared ensure for the first user join one fetch; then followUser switches the
// account before that fetch answers.
TEST_F(ListStores, AnswersForAnotherUserAreDropped) {
    // Signed out while the first load is in flight; the next account signs in.
    auto load = list->load();
    auto shared = groups->ensureGroups();
    user = QStringLiteral("10000002");
    list->followUser(user);
    // The switch resets the list to Idle at once, before the old fetch has answered.
    EXPECT_EQ(list->status(), ConversationsStore::Status::Idle);
    // finish lets the first user's answer arrive; the list reports failure and keeps no cards from
    // it.
    EXPECT_FALSE(finish(std::move(load)));
    const auto dropped = QCoro::waitFor(std::move(shared));
    EXPECT_FALSE(dropped.ok()); // waiters never see another account's islands
    EXPECT_EQ(list->status(), ConversationsStore::Status::Idle);
    EXPECT_TRUE(list->groups().isEmpty());
    // The dropped answer is not cached in the shared store either.
    EXPECT_FALSE(groups->loaded());

    // Invalidated mid-flight (sign-in): the old answer does not land, the new fetch does.
    auto old = groups->ensureGroups();
    // The old fetch is still pending when the store is invalidated 50 later.
    clock.advance(50);
    groups->invalidate();
    // invalidate forgets the pending fetch, so the next ensureGroups starts a new one instead of
    // joining it.
    EXPECT_FALSE(groups->inflight());
    fetch.answer = QList<ConversationGroup>{entry(QStringLiteral("fresh"))};
    auto fresh = groups->ensureGroups();
    clock.advance(50); // the old one answers now
    // The old answer resolves its waiter with a failure and is not cached; the fresh fetch,
    // started 50 later, is still pending.
    EXPECT_FALSE(QCoro::waitFor(std::move(old)).ok());
    EXPECT_FALSE(groups->loaded());
    EXPECT_TRUE(groups->inflight());
    // Another 50 lets the fresh fetch answer, and its result becomes the cached list.
    clock.advance(50);
    EXPECT_EQ(idsOf(*QCoro::waitFor(std::move(fresh))), QStringList{QStringLiteral("fresh")});
    EXPECT_EQ(idsOf(*groups->groups()), QStringList{QStringLiteral("fresh")});
    // Three fetches in all: the shared one of the first block, the invalidated one and the fresh
    // one.
    EXPECT_EQ(fetch.calls, 3);
}

// Local edits change the loaded cards in place with no fetch; the spy counts groupsChanged for
// each edit that changes something.
TEST_F(ListStores, ReadMarksAndLocalEdits) {
    ASSERT_TRUE(finish(list->load()));
    QSignalSpy listChanged(list.get(), &ConversationsStore::groupsChanged);

    // Opening the private chat zeroes it in both stores; the group keeps its count.
    optimisticMarkRead(QStringLiteral("dm-g1"), *groups, *list);
    // Only the private chat went to 0, so the total falls by its 2.
    EXPECT_EQ(list->groups()[0].directAi->unreadCount, 0);
    EXPECT_EQ(list->groups()[0].unreadCount, 3);
    EXPECT_EQ(groups->totalUnread(), 3 + 1);
    // Clearing g1's notifications zeroes its group count in both stores, which leaves only g3's 1.
    clearConversationNotifications(QStringLiteral("g1"), *groups, *list);
    EXPECT_EQ(list->groups()[0].unreadCount, 0);
    EXPECT_EQ(groups->totalUnread(), 1);
    // One signal for each of the two edits that changed a count.
    EXPECT_EQ(listChanged.count(), 2);
    list->markConversationRead(QStringLiteral("g1")); // already read: no change signal
    EXPECT_EQ(listChanged.count(), 2);

    // Group renames are keyed by conversation id; agent, reply-mode and costume edits are keyed by
    // the space number, here S-g1.
    list->applyGroupRename(QStringLiteral("g3"), QStringLiteral("Reef"));
    list->applyAgentRename(QStringLiteral("S-g1"), QStringLiteral("Octavia"));
    list->applyAgentReplyMode(QStringLiteral("S-g1"), QStringLiteral("MENTION_ONLY"));
    // The role picks the member: ai changes the agent at members[2] and me the first member, while
    // someone changes no member, as the checks show.
    list->applyCostume(QStringLiteral("S-g1"), QStringLiteral("ai"), QStringLiteral("{\"type\":\"octo\"}"));
    list->applyCostume(QStringLiteral("S-g1"), QStringLiteral("me"), QStringLiteral("octo:me"));
    list->applyCostume(QStringLiteral("S-g1"), QStringLiteral("someone"), QStringLiteral("octo:x"));
    list->applyGroupRename(QStringLiteral("g2"), QStringLiteral("Old days")); // archived entries too

    // A reference into the list's current data; no edit runs after it is taken.
    const ConversationGroup& g1 = list->groups()[0];
    EXPECT_EQ(list->groups()[1].displayName, QStringLiteral("Reef"));
    EXPECT_EQ(list->archivedGroups()[0].displayName, QStringLiteral("Old days"));
    EXPECT_EQ(g1.members[2].displayName, QStringLiteral("Octavia"));
    EXPECT_EQ(g1.members[2].avatar, QStringLiteral("{\"type\":\"octo\"}"));
    EXPECT_EQ(g1.members[0].avatar, QStringLiteral("octo:me"));
    EXPECT_EQ(g1.members[1].avatar, QStringLiteral("octo:coral")); // only the first user is "me"
    EXPECT_EQ(g1.agentReplyMode, QStringLiteral("MENTION_ONLY"));
    // g3's agent keeps its name, because the agent rename targeted S-g1 only.
    EXPECT_EQ(list->groups()[1].members[2].displayName, QStringLiteral("Dezo")); // other spaces untouched
}

// Two entries with server times; new is the later, so it sorts first before any local bump.
TEST_F(ListStores, LocalBumpLiftsACardUntilTheServerCatchesUp) {
    fetch.answer =
        QList<ConversationGroup>{entry(QStringLiteral("new"), QStringLiteral("2023-11-14T20:00:00Z")),
                                 entry(QStringLiteral("old"), QStringLiteral("2023-11-10T08:00:00Z"))};
    ASSERT_TRUE(finish(list->load()));
    EXPECT_EQ(idsOf(list->displayGroups()), (QStringList{QStringLiteral("new"), QStringLiteral("old")}));
    // Bumps have their own signal, separate from groupsChanged; one bump emits it once.
    QSignalSpy bumps(list.get(), &ConversationsStore::localBumpsChanged);
    list->bumpLastMessageAt(QStringLiteral("old")); // virtual now: 2023-11-14T22:13:20Z
    EXPECT_EQ(bumps.count(), 1);
    // The bump is stamped with the virtual now, which is later than both server times, so old is
    // lifted above new in displayGroups.
    EXPECT_EQ(list->localBumps().value(QStringLiteral("old")), clock.now());
    EXPECT_EQ(idsOf(list->displayGroups()), (QStringList{QStringLiteral("old"), QStringLiteral("new")}));
    // A refresh that does not know of the send yet keeps the card up.
    ASSERT_TRUE(finish(list->syncLatest()));
    // The same answer still carries old's earlier server time, so the stored bump keeps outranking
    // it.
    EXPECT_EQ(idsOf(list->displayGroups()).first(), QStringLiteral("old"));
}

// A change of user clears the per-user state of the list and of the draft store, while the shared
// group store keeps its cached entries.
TEST_F(ListStores, UserChangeResetsListAndDrafts) {
    ASSERT_TRUE(finish(list->load()));
    list->bumpLastMessageAt(QStringLiteral("g1"));
    ChatDraftStore drafts;
    drafts.followUser(user);
    drafts.setDraft(QStringLiteral("g1"), QStringLiteral("half a thought"));

    list->followUser(user); // same user: nothing happens
    drafts.followUser(user);
    EXPECT_EQ(list->status(), ConversationsStore::Status::Ready);
    EXPECT_EQ(drafts.getChatDraft(QStringLiteral("g1")), QStringLiteral("half a thought"));

    list->followUser(QString());
    drafts.followUser(QString());
    // Signing out returns the list to Idle and empties both lists, the local bumps and the drafts.
    EXPECT_EQ(list->status(), ConversationsStore::Status::Idle);
    EXPECT_TRUE(list->groups().isEmpty());
    EXPECT_TRUE(list->archivedGroups().isEmpty());
    EXPECT_TRUE(list->localBumps().isEmpty());
    EXPECT_EQ(drafts.getChatDraft(QStringLiteral("g1")), QString());

    // useEnsureConversationsLoaded: only when signed in and nothing was loaded.
    list->ensureConversationsLoaded(QStringLiteral("anon"));
    // The anon argument starts no load, so the status stays Idle.
    EXPECT_EQ(list->status(), ConversationsStore::Status::Idle);
    // With authed the list loads from the shared store's cached entries, so it is Ready without
    // the clock moving and the fetch count stays at 1.
    list->ensureConversationsLoaded(QStringLiteral("authed"));
    EXPECT_EQ(list->status(), ConversationsStore::Status::Ready); // the shared list still had the entries
    EXPECT_EQ(list->groups().size(), 2);
    EXPECT_EQ(fetch.calls, 1);
}

// Whitespace-only drafts are never stored or signalled; a stored draft keeps its spaces.
TEST(ChatDrafts, BlankTextsAreNotDrafts) {
    ChatDraftStore drafts;
    QSignalSpy changed(&drafts, &ChatDraftStore::draftChanged);
    // Whitespace only: nothing is stored and draftChanged is not emitted.
    drafts.setDraft(QStringLiteral("c1"), QStringLiteral("   \n\t"));
    EXPECT_TRUE(drafts.byConversation().isEmpty());
    EXPECT_EQ(changed.count(), 0);
    drafts.setDraft(QStringLiteral("c1"), QStringLiteral("  hi  "));
    EXPECT_EQ(drafts.getChatDraft(QStringLiteral("c1")), QStringLiteral("  hi  "));
    drafts.setDraft(QStringLiteral("c1"), QStringLiteral("  hi  ")); // unchanged: no signal
    drafts.setDraft(QStringLiteral("c1"), QStringLiteral(" "));      // blank again: removed
    EXPECT_EQ(drafts.getChatDraft(QStringLiteral("c1")), QString());
    drafts.setDraft(QStringLiteral("c2"), QStringLiteral("x"));
    drafts.clearDraft(QStringLiteral("c2"));
    drafts.clearDraft(QStringLiteral("c2"));
    // Four signals: the first hi, its removal by the blank text, c2's set and its first clear; the
    // repeated set and the second clear of a missing draft emit nothing.
    EXPECT_EQ(changed.count(), 4);
    // The signal's first argument is the conversation id.
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("c1"));
}

// The water background is on only for the exact stored text 1; anything else, including true, a
// leading space or no entry, reads as off.
TEST(HomeSkin, StoredChoiceAndWrites) {
    QTemporaryDir dir;
    kiwa::core::KvStore kv(dir.filePath(QStringLiteral("kv.sqlite")));
    struct Case {
        std::optional<QString> stored;
        bool water;
    };
    const Case cases[] = {{QStringLiteral("1"), true},
                          {QStringLiteral("0"), false},
                          {QStringLiteral("true"), false},
                          {QStringLiteral(" 1"), false},
                          {std::nullopt, false}};
    for (const Case& c : cases) {
        if (c.stored)
            ASSERT_TRUE(kv.setItem(QStringLiteral("@kiwa/home_skin_water_v1"), *c.stored).ok());
        else
            ASSERT_TRUE(kv.removeItem(QStringLiteral("@kiwa/home_skin_water_v1")).ok());
        // A new store for each case reads the value just written; calling useWaterBg hydrates it
        // on demand.
        HomeSkinStore skin(kv);
        EXPECT_FALSE(skin.hydrated());
        EXPECT_EQ(skin.useWaterBg(), c.water) << c.stored.value_or(QStringLiteral("<absent>")).toStdString();
        EXPECT_TRUE(skin.hydrated());
    }

    HomeSkinStore skin(kv);
    skin.setWaterBg(true); // before hydration: the choice wins over what is stored
    EXPECT_TRUE(skin.hydrated());
    // Writes 0 behind the store's back; hydrate must not replace the earlier in-memory choice with
    // it.
    ASSERT_TRUE(kv.setItem(QStringLiteral("@kiwa/home_skin_water_v1"), QStringLiteral("0")).ok());
    skin.hydrate();
    EXPECT_TRUE(skin.waterBg());
    // Each setter call writes 1 or 0 under the same key.
    skin.setWaterBg(true);
    EXPECT_EQ(kv.getItem(QStringLiteral("@kiwa/home_skin_water_v1"))->value_or(QString()),
              QStringLiteral("1"));
    skin.setWaterBg(false);
    EXPECT_EQ(kv.getItem(QStringLiteral("@kiwa/home_skin_water_v1"))->value_or(QString()),
              QStringLiteral("0"));

    // A store that cannot be written to loses nothing but the memory of the choice.
    kiwa::core::KvStore broken(QStringLiteral("/proc/no-such-dir/kv.sqlite"));
    // The path cannot be created, so reads fall back to off and writes fail, yet the setter still
    // updates the in-memory choice.
    HomeSkinStore fallback(broken);
    EXPECT_FALSE(fallback.useWaterBg());
    fallback.setWaterBg(true);
    EXPECT_TRUE(fallback.waterBg());
}

// The realtime sink turns a push into the list store's silent sync.
TEST_F(ListStores, RealtimeRefreshIsASilentSync) {
    ASSERT_TRUE(finish(list->load()));
    ConversationsListSink sink(*list);
    // Called through the core interface, so the test exercises the override that the realtime side
    // would reach.
    kiwa::core::ConversationListSink& asSink = sink;
    QSignalSpy statusSpy(list.get(), &ConversationsStore::statusChanged);
    fetch.answer = QList<ConversationGroup>{entry(QStringLiteral("pushed"))};
    // The fetch starts at once and is counted before the clock moves; its answer replaces the
    // cards without any statusChanged.
    asSink.refreshConversations();
    EXPECT_EQ(fetch.calls, 2);
    clock.advance(fetch.delayMs);
    EXPECT_EQ(idsOf(list->groups()), QStringList{QStringLiteral("pushed")});
    EXPECT_EQ(statusSpy.count(), 0);
}
