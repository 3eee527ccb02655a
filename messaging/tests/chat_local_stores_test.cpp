// Recalled drafts (re-edit window in virtual time, surviving a restart) and the jump intent.

#include "clock.h"
#include "kv_store.h"
#include "messaging/chat/chat_jump_intent_store.h"
#include "messaging/chat/recalled_draft_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using kiwa::core::KvStore;
using kiwa::core::VirtualClock;

namespace {

const QString kUser = QStringLiteral("1001");

// Reads the raw JSON that the store wrote under RECALLED_DRAFTS_KEY. A missing value falls back to
// an empty string, which does not parse, so the caller gets an empty object; tests use this to
// check what reached disk.
QJsonObject stored(KvStore& kv) {
    return QJsonDocument::fromJson(
               kv.getItemOrIgnore(QString(RECALLED_DRAFTS_KEY)).value_or(QString()).toUtf8())
        .object();
}

// Each test gets a new sqlite file in its own temporary directory, so storage starts empty. The
// members are built in declaration order, and kv needs dir to exist first because its path comes
// from dir. VirtualClock moves time only when a test calls advance().
struct DraftFixture : ::testing::Test {
    QTemporaryDir dir;
    KvStore kv{dir.filePath(QStringLiteral("kv.sqlite"))};
    VirtualClock clock;
};

} // namespace

TEST_F(DraftFixture, ReeditWindowIsFiveMinutes) {
    RecalledDraftStore drafts(&kv, clock);
    drafts.followUser(kUser);
    drafts.keep(QStringLiteral("m1"), QStringLiteral("hello there"));
    EXPECT_EQ(stored(kv).keys(), QStringList({kUser + QStringLiteral(":m1")}));

    // One millisecond before the window closes, the draft still reads back and is still listed as
    // re-editable.
    clock.advance(RECALL_REEDIT_WINDOW_MS - 1);
    EXPECT_EQ(drafts.read(QStringLiteral("m1")), QStringLiteral("hello there"));
    EXPECT_EQ(drafts.reeditableMessageIds(), QStringList({QStringLiteral("m1")}));

    // The spy is attached only now, so it counts only the signal from the expiry and not the one
    // from keep().
    QSignalSpy changed(&drafts, &RecalledDraftStore::entriesChanged);
    // Once the age equals RECALL_REEDIT_WINDOW_MS exactly, the entry is gone, so the window is
    // half-open: [0, window).
    clock.advance(1);
    EXPECT_EQ(drafts.read(QStringLiteral("m1")), QString());
    EXPECT_TRUE(drafts.reeditableMessageIds().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(stored(kv).isEmpty()); // the expiry is written too
}

TEST_F(DraftFixture, SurvivesARestartForTheRestOfItsWindow) {
    {
        // The inner scope destroys `before` before `after` is built, so only the KvStore can carry
        // the drafts across.
        RecalledDraftStore before(&kv, clock);
        before.followUser(kUser);
        before.keep(QStringLiteral("m1"), QStringLiteral("first"));
        clock.advance(60'000);
        before.keep(QStringLiteral("m2"), QStringLiteral("second"));
    }
    clock.advance(120'000); // m1 is 3 minutes old, m2 2 minutes

    RecalledDraftStore after(&kv, clock);
    after.followUser(kUser);
    after.hydrate();
    EXPECT_TRUE(after.hydrated());
    // Both drafts come back from storage, with their original recall times and not the restart
    // time.
    EXPECT_EQ(after.reeditableMessageIds(), QStringList({QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(after.read(QStringLiteral("m2")), QStringLiteral("second"));

    clock.advance(120'000); // m1 reaches 5 minutes
    // m1 is now 60 000 + 120 000 + 120 000 = 300 000 ms old, which the comments call five minutes,
    // so it has expired.
    EXPECT_EQ(after.read(QStringLiteral("m1")), QString());
    EXPECT_EQ(after.reeditableMessageIds(), QStringList({QStringLiteral("m2")}));
    // m2 now reaches the same age, and its expiry empties storage as well.
    clock.advance(60'000);
    EXPECT_TRUE(after.reeditableMessageIds().isEmpty());
    EXPECT_TRUE(stored(kv).isEmpty());
}

TEST_F(DraftFixture, HydrateKeepsOnlySoundEntriesAndKeepLosesNoneOfThem) {
    // JSON numbers are doubles, so the recall times are written as doubles, the way the store
    // would write them.
    const double now = double(clock.now());
    QJsonObject object;
    // Passing an Undefined value leaves that field out entirely, which models a missing key and
    // not a null one.
    auto put = [&](const QString& id, QJsonValue text, QJsonValue at) {
        QJsonObject item;
        if (!text.isUndefined())
            item.insert(QStringLiteral("text"), text);
        if (!at.isUndefined())
            item.insert(QStringLiteral("recalledAt"), at);
        object.insert(kUser + QLatin1Char(':') + id, item);
    };
    put(QStringLiteral("ok"), QStringLiteral("kept"), now - 1000);
    // Only "ok" and "mine" are sound. An empty text, a numeric text, a missing or non-numeric
    // time, an age equal to the window, and a non-object value are all dropped.
    put(QStringLiteral("empty"), QStringLiteral(""), now);
    put(QStringLiteral("number"), 42, now);
    put(QStringLiteral("noTime"), QStringLiteral("t"), QJsonValue(QJsonValue::Undefined));
    put(QStringLiteral("textTime"), QStringLiteral("t"), QStringLiteral("yesterday"));
    put(QStringLiteral("expired"), QStringLiteral("t"), now - double(RECALL_REEDIT_WINDOW_MS));
    put(QStringLiteral("mine"), QStringLiteral("stored version"), now - 1000);
    object.insert(QStringLiteral("garbage"), QStringLiteral("not an object"));
    kv.setItemOrIgnore(QString(RECALLED_DRAFTS_KEY), QString::fromUtf8(QJsonDocument(object).toJson()));

    RecalledDraftStore drafts(&kv, clock);
    drafts.followUser(kUser);
    // keep() reads storage first, so the stored entries are not lost when it writes.
    drafts.keep(QStringLiteral("mine"), QStringLiteral("memory version"));
    // For the same id, the memory version replaces the stored one.
    EXPECT_EQ(drafts.reeditableMessageIds(), QStringList({QStringLiteral("mine"), QStringLiteral("ok")}));
    EXPECT_EQ(drafts.read(QStringLiteral("mine")), QStringLiteral("memory version"));
    // The rejected entries also leave storage, because keep() writes back only the sound ones.
    EXPECT_EQ(stored(kv).keys(),
              QStringList({kUser + QStringLiteral(":mine"), kUser + QStringLiteral(":ok")}));

    // Another user's session sees none of them; a broken stored value reads as nothing.
    drafts.followUser(QStringLiteral("2002"));
    // Entries are scoped by the user prefix, so under user 2002 nothing from 1001 matches.
    drafts.hydrate();
    EXPECT_TRUE(drafts.reeditableMessageIds().isEmpty());
    EXPECT_EQ(drafts.read(QStringLiteral("ok")), QString());
    // Unparseable JSON must leave a new store empty without failing.
    kv.setItemOrIgnore(QString(RECALLED_DRAFTS_KEY), QStringLiteral("{not json"));
    RecalledDraftStore fresh(&kv, clock);
    fresh.followUser(kUser);
    fresh.hydrate();
    EXPECT_TRUE(fresh.entries().isEmpty());
}

TEST(ChatJumpIntentStore, NonceGrowsAndOnlyItsConversationConsumes) {
    ChatJumpIntentStore intents;
    intents.setIntent(QStringLiteral("c1"), 40);
    // The nonce is kept so the next set can be compared with it.
    const quint64 first = intents.intent()->nonce;
    intents.setIntent(QStringLiteral("c1"), 40);
    // Setting the same conversation and seq again still raises the nonce, so a repeated jump can
    // be told apart from the previous one.
    EXPECT_GT(intents.intent()->nonce, first);

    // Consuming for another conversation returns nothing and leaves the intent in place.
    EXPECT_FALSE(intents.consume(QStringLiteral("c2")).has_value());
    EXPECT_TRUE(intents.hasIntent());
    const auto taken = intents.consume(QStringLiteral("c1"));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->seq, 40);
    EXPECT_FALSE(intents.hasIntent());

    // Switching users drops any pending intent.
    intents.followUser(QStringLiteral("u1"));
    intents.setIntent(QStringLiteral("c1"), 1);
    intents.followUser(QStringLiteral("u2"));
    EXPECT_FALSE(intents.hasIntent());
}
