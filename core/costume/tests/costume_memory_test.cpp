// The local memory of a just-saved costume on a real KvStore: which avatar is drawn while the service
// catches up, how an entry is confirmed or replaced, and that nothing is kept without a user.

#include "costume_memory.h"
#include "costume_test_print.h"
#include "kv_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::costume;
using namespace Qt::StringLiterals;
using kiwa::core::KvStore;

namespace {

const QString OLD = uR"({"type":"octo","body":"c01"})"_s;
const QString SAVED = uR"({"type":"octo","body":"c04","hat":"h20"})"_s;
const QString ELSEWHERE = uR"({"type":"octo","body":"c09"})"_s;

class CostumeMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        kv = std::make_unique<KvStore>(dir.filePath(u"kv.sqlite"_s));
        ASSERT_TRUE(kv->isOpen());
    }

    std::unique_ptr<CostumeMemory> memoryFor(const QString& userNo) {
        auto memory = std::make_unique<CostumeMemory>(*kv);
        memory->setUser(userNo);
        return memory;
    }

    QJsonObject persisted() const {
        const auto text = kv->getItem(QLatin1StringView(COSTUME_FALLBACK_KEY)).value();
        return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
    }

    QTemporaryDir dir;
    std::unique_ptr<KvStore> kv;
};

} // namespace

TEST(CostumeAvatar, ResolvesBetweenTheSavedValueAndTheService) {
    const CostumeEntry entry{SAVED, OLD};
    struct Case {
        const char* name;
        std::optional<CostumeEntry> entry;
        std::optional<QString> service, expected;
    };
    const Case cases[] = {
        {"no entry: the service's", std::nullopt, OLD, OLD},
        {"no entry, nothing known", std::nullopt, std::nullopt, std::nullopt},
        {"service not known yet: the saved one", entry, std::nullopt, SAVED},
        {"service empty counts as not known", entry, QString(), SAVED},
        {"service caught up", entry, SAVED, SAVED},
        {"service still lagging: the saved one", entry, OLD, SAVED},
        {"changed elsewhere: the service's", entry, ELSEWHERE, ELSEWHERE},
        {"saved over nothing, service still empty-handed", CostumeEntry{SAVED, std::nullopt}, ELSEWHERE,
         ELSEWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveCostumeAvatar(c.entry, c.service), c.expected);
    }
}

TEST_F(CostumeMemoryTest, ASaveIsShownUntilTheServiceHasItThenConfirmed) {
    auto memory = memoryFor(u"u1"_s);
    memory->save(u"S1"_s, u"ai"_s, SAVED, OLD);

    // The island list still carries the old avatar: the saved costume is drawn.
    EXPECT_EQ(memory->avatar(u"S1"_s, u"ai"_s, OLD), SAVED);
    EXPECT_EQ(memory->entry(u"S1"_s, u"ai"_s), (CostumeEntry{SAVED, OLD}));

    // The service reports the saved value: the entry is confirmed, on disk too.
    EXPECT_EQ(memory->avatar(u"S1"_s, u"ai"_s, SAVED), SAVED);
    EXPECT_EQ(memory->entry(u"S1"_s, u"ai"_s), (CostumeEntry{SAVED, SAVED}));
    EXPECT_EQ(persisted().value(u"u1:ai:S1"_s).toObject().value(u"base"_s).toString(), SAVED);

    // Another device puts the old costume back. With the entry still holding the old base, this looked
    // like the service lagging, and the old costume could never be shown again.
    EXPECT_EQ(memory->avatar(u"S1"_s, u"ai"_s, OLD), OLD);
    EXPECT_EQ(memory->avatar(u"S1"_s, u"ai"_s, OLD), OLD);
}

TEST_F(CostumeMemoryTest, AThirdValueFromElsewhereReplacesTheEntryAndSurvivesARestart) {
    {
        auto memory = memoryFor(u"u1"_s);
        memory->save(u"S1"_s, u"me"_s, SAVED, OLD);
        EXPECT_EQ(memory->avatar(u"S1"_s, u"me"_s, ELSEWHERE), ELSEWHERE);
        EXPECT_EQ(memory->entry(u"S1"_s, u"me"_s), (CostumeEntry{ELSEWHERE, ELSEWHERE}));
        memory->save(u"S2"_s, u"ai"_s, SAVED, OLD);
    }
    auto restarted = memoryFor(u"u1"_s);
    EXPECT_EQ(restarted->entry(u"S1"_s, u"me"_s), (CostumeEntry{ELSEWHERE, ELSEWHERE}));
    EXPECT_EQ(restarted->avatar(u"S2"_s, u"ai"_s, OLD), SAVED);           // still lagging after the restart
    EXPECT_EQ(restarted->entry(u"S2"_s, u"me"_s), std::nullopt);          // targets are kept apart
    EXPECT_EQ(memoryFor(u"u2"_s)->entry(u"S2"_s, u"ai"_s), std::nullopt); // and users too
}

TEST_F(CostumeMemoryTest, PersistedEntriesAreReadOnceAndLoseToThoseInMemory) {
    // A bare string reads as saved = base; unreadable entries are skipped.
    const QJsonObject stored{{u"u1:ai:S1"_s, OLD},
                             {u"u1:me:S1"_s, QJsonObject{{u"v"_s, OLD}, {u"base"_s, QJsonValue()}}},
                             {u"u1:ai:S2"_s, 42},
                             {u"u1:ai:S3"_s, QJsonObject{{u"base"_s, OLD}}}};
    ASSERT_TRUE(kv->setItem(QLatin1StringView(COSTUME_FALLBACK_KEY),
                            QString::fromUtf8(QJsonDocument(stored).toJson()))
                    .ok());
    auto memory = memoryFor(u"u1"_s);
    memory->save(u"S1"_s, u"me"_s, SAVED, ELSEWHERE); // saved before the first read
    EXPECT_EQ(memory->entry(u"S1"_s, u"ai"_s), (CostumeEntry{OLD, OLD}));
    EXPECT_EQ(memory->entry(u"S1"_s, u"me"_s), (CostumeEntry{SAVED, ELSEWHERE}));
    EXPECT_EQ(memory->entry(u"S2"_s, u"ai"_s), std::nullopt);
    EXPECT_EQ(memory->entry(u"S3"_s, u"ai"_s), std::nullopt);

    // Written behind its back after the first read: not read again.
    ASSERT_TRUE(kv->setItem(QLatin1StringView(COSTUME_FALLBACK_KEY), u"{}"_s).ok());
    EXPECT_EQ(memory->entry(u"S1"_s, u"ai"_s), (CostumeEntry{OLD, OLD}));
}

TEST_F(CostumeMemoryTest, NothingIsStoredOrReadWithoutAUser) {
    memoryFor(u"u1"_s)->save(u"S1"_s, u"ai"_s, SAVED, OLD);
    const QStringList keysBefore = kv->getAllKeys().value();

    auto signedOut = memoryFor(QString());
    signedOut->save(u"S1"_s, u"me"_s, SAVED, OLD);
    signedOut->saveCostumeEditorInitial(u"S1"_s, u"ai"_s, SAVED);
    EXPECT_EQ(kv->getAllKeys().value(), keysBefore);
    EXPECT_EQ(persisted().keys(), QStringList{u"u1:ai:S1"_s});
    EXPECT_EQ(signedOut->entry(u"S1"_s, u"ai"_s), std::nullopt);
    EXPECT_EQ(signedOut->avatar(u"S1"_s, u"ai"_s, OLD), OLD);
    EXPECT_EQ(signedOut->loadCostumeEditorInitial(u"S1"_s, u"ai"_s), std::nullopt);

    // Signing in afterwards reads the user's own entries.
    signedOut->setUser(u"u1"_s);
    EXPECT_EQ(signedOut->avatar(u"S1"_s, u"ai"_s, OLD), SAVED);
}

TEST_F(CostumeMemoryTest, EditorStartingPointIsKeptPerUserTargetAndIsland) {
    EXPECT_EQ(costumeEditorInitialKey(u"u/1"_s, u"me"_s, u"S 2"_s),
              u"@kiwa/costume_editor_initial_v1/u%2F1/me/S%202"_s);
    auto memory = memoryFor(u"u1"_s);
    memory->saveCostumeEditorInitial(u"S1"_s, u"ai"_s, SAVED);
    EXPECT_EQ(kv->getItem(u"@kiwa/costume_editor_initial_v1/u1/ai/S1"_s).value(), SAVED);
    EXPECT_EQ(memory->loadCostumeEditorInitial(u"S1"_s, u"ai"_s), SAVED);
    EXPECT_EQ(memory->loadCostumeEditorInitial(u"S1"_s, u"me"_s), std::nullopt);
    EXPECT_EQ(memoryFor(u"u2"_s)->loadCostumeEditorInitial(u"S1"_s, u"ai"_s), std::nullopt);

    // The locally saved costume is offered only when it is one.
    memory->save(u"S1"_s, u"ai"_s, SAVED, OLD);
    memory->save(u"S1"_s, u"me"_s, u"https://cdn.example.com/me.png"_s, OLD);
    EXPECT_EQ(memory->loadLocalCostume(u"S1"_s, u"ai"_s), SAVED);
    EXPECT_EQ(memory->loadLocalCostume(u"S1"_s, u"me"_s), std::nullopt);
}
