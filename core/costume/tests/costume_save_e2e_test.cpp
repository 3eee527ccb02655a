// Saving an island costume against a real kiwa-service on loopback, signed in to the demo world: what
// the service then reports, and what the local memory keeps (nothing when the save fails).

#include "auth_api.h"
#include "costume_memory.h"
#include "costume_save.h"
#include "costume_test_print.h"
#include "http_client.h"
#include "kv_store.h"
#include "local_service.h"
#include "signed_in_http.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::costume;
using namespace Qt::StringLiterals;
using kiwa::core::KvStore;
using kiwa::testing::ServiceFixture;

namespace {

const QString TURTLE = uR"({"type":"octo","body":"c04","expression":"w12","hat":"h20"})"_s;

// Each test builds its own ServiceFixture, signs in, and opens a fresh KvStore in a temporary
// directory.
class CostumeSaveE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        const QString token = service->signIn();
        ASSERT_FALSE(token.isEmpty());
        http = kiwa::testing::signedInHttp(service->baseUrl(), token);
        kv = std::make_unique<KvStore>(dir.filePath(u"kv.sqlite"_s));
        memory = std::make_unique<CostumeMemory>(*kv);
        // The memory must be bound to the signed-in user, since without a user it stores nothing.
        memory->setUser(service->userNo());
        spaceNo = service->firstSpace().value(u"spaceNo"_s).toString();
        ASSERT_FALSE(spaceNo.isEmpty());
    }

    // Lists the islands from the service on every call and returns the card for spaceNo. If the
    // card is missing or the listing fails, it records a failure and returns an empty card.
    kiwa::core::SpaceCard island() {
        const auto cards = QCoro::waitFor(kiwa::core::AuthApi(*http).listSpaces());
        EXPECT_TRUE(cards.ok());
        // On a failed listing the loop runs over an empty list, so the missing-island failure is
        // added as well.
        for (const auto& card : cards.ok() ? *cards : QList<kiwa::core::SpaceCard>{}) {
            if (card.spaceNo == spaceNo)
                return card;
        }
        ADD_FAILURE() << "island " << spaceNo.toStdString() << " not listed";
        return {};
    }

    QTemporaryDir dir;
    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<kiwa::core::HttpClient> http;
    std::unique_ptr<KvStore> kv;
    std::unique_ptr<CostumeMemory> memory;
    QString spaceNo;
};

} // namespace

TEST_F(CostumeSaveE2E, ASavedCostumeIsRememberedOverTheOldAvatarUntilTheServiceShowsIt) {
    const auto agent = island().agent;
    // Without an agent the old avatar is unknown, and the entry's base records exactly that.
    const std::optional<QString> before = agent ? agent->avatar : std::nullopt;
    // The save must change the avatar, or the lagging check below could not tell the saved value
    // from the old one.
    ASSERT_NE(before, TURTLE);

    const auto saved =
        QCoro::waitFor(saveIslandCostume(*http, memory.get(), spaceNo, CostumeTarget::Ai, TURTLE, before));
    ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    // A successful save writes two things: the entry, with the saved value over the old base, and
    // the editor's starting point for this target.
    EXPECT_EQ(memory->entry(spaceNo, u"ai"_s), (CostumeEntry{TURTLE, before}));
    EXPECT_EQ(memory->loadCostumeEditorInitial(spaceNo, u"ai"_s), TURTLE);
    // A list fetched before the save still says the old avatar; the saved one is drawn.
    EXPECT_EQ(memory->avatar(spaceNo, u"ai"_s, before), TURTLE);

    // The service has it now; the entry is confirmed against it.
    const auto card = island();
    ASSERT_TRUE(card.agent.has_value());
    EXPECT_EQ(card.agent->avatar, TURTLE);
    // Passing the service's fresh value confirms the entry, so its base becomes the saved costume.
    EXPECT_EQ(memory->avatar(spaceNo, u"ai"_s, card.agent->avatar), TURTLE);
    EXPECT_EQ(memory->entry(spaceNo, u"ai"_s), (CostumeEntry{TURTLE, TURTLE}));

    // The user's own look inside the island goes to their island profile.
    const auto mine = QCoro::waitFor(
        saveIslandCostume(*http, memory.get(), spaceNo, CostumeTarget::Me, TURTLE, std::nullopt));
    ASSERT_TRUE(mine.ok()) << mine.error().toString().toStdString();
    EXPECT_EQ(island().myPerson.avatarId, TURTLE);
}

TEST_F(CostumeSaveE2E, AFailedSaveWritesNoLocalMemory) {
    const QStringList keysBefore = kv->getAllKeys().value();
    // Each island target is failed at its own endpoint with a 500. After each failure, neither its
    // entry nor its editor start may exist.
    for (const auto& [target, path] : {std::pair{CostumeTarget::Ai, u"/api/spaces/%1/agent"_s},
                                       std::pair{CostumeTarget::Me, u"/api/spaces/%1/me"_s}}) {
        service->fail(
            path.arg(spaceNo),
            QJsonObject{{u"httpStatus"_s, 500}, {u"code"_s, 500}, {u"message"_s, u"storage down"_s}});
        const auto saved =
            QCoro::waitFor(saveIslandCostume(*http, memory.get(), spaceNo, target, TURTLE, std::nullopt));
        EXPECT_FALSE(saved.ok());
        EXPECT_EQ(memory->entry(spaceNo, costumeTargetName(target)), std::nullopt);
        EXPECT_EQ(memory->loadCostumeEditorInitial(spaceNo, costumeTargetName(target)), std::nullopt);
    }
    // The whole key list is compared, so any write at all, even under another key, fails the test.
    EXPECT_EQ(kv->getAllKeys().value(), keysBefore);
    const auto agent = island().agent;
    // The service's agent avatar is unchanged too.
    EXPECT_NE(agent ? agent->avatar : std::nullopt, TURTLE);

    // The profile picture is not this call's to save.
    EXPECT_FALSE(QCoro::waitFor(saveIslandCostume(*http, memory.get(), spaceNo, CostumeTarget::Profile,
                                                  TURTLE, std::nullopt))
                     .ok());
    // The Profile call fails and leaves the store untouched as well.
    EXPECT_EQ(kv->getAllKeys().value(), keysBefore);
}
