// The sticker catalogue and the custom stickers against a real kiwa-service on loopback: the built-in
// catalogue offline, a stored copy used or ignored, the catalogue refreshed once per sign-in by the
// root's sync, failed additions, deletions and copies leaving the stored list alone, and answers for
// a user who is no longer signed in dropped.

#include "auth/auth_store.h"
#include "client_world.h"
#include "http_client.h"
#include "im/im_api.h"
#include "kv_store.h"
#include "local_service.h"
#include "messaging/messaging_module.h"
#include "messaging/stickers/custom_meme_store.h"
#include "messaging/stickers/meme_catalog.h"
#include "messaging/stickers/meme_catalog_store.h"
#include "messaging/stickers/meme_catalog_sync.h"
#include "signed_in_http.h"
#include "sticker_test_files.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace kiwa::messaging::testing;
using namespace Qt::StringLiterals;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

QList<int> groupSizes(const MemeCatalogStore& store) {
    QList<int> sizes;
    for (const QVariant& group : store.groups())
        sizes << int(group.toMap().value(u"memes"_s).toList().size());
    return sizes;
}

// A catalogue different from the built-in one: one group with one sticker.
QString oldCatalogue() {
    kiwa::core::MemeCatalogGroup group;
    group.id = 7;
    group.name = u"old"_s;
    kiwa::core::MemeCatalogItem meme;
    meme.id = 70;
    meme.filename = u"70_old.png"_s;
    meme.url = u"https://memes.kiwa.chat/old/70_old.png"_s;
    group.memes = {meme};
    return serializeMemeCatalog({group});
}

struct CatalogueClient {
    CatalogueClient(const QString& baseUrl, const QString& token)
        : storage(dir.filePath(u"kv.sqlite"_s))
        , http(kiwa::testing::signedInHttp(baseUrl, token))
        , im(*http) {}
    std::unique_ptr<MemeCatalogStore> store() {
        MemeCatalogStoreDeps deps;
        deps.storage = &storage;
        deps.listDefaultMemes = [this] {
            ++fetches;
            return im.listDefaultMemes();
        };
        return std::make_unique<MemeCatalogStore>(std::move(deps));
    }
    QTemporaryDir dir;
    kiwa::core::KvStore storage;
    std::unique_ptr<kiwa::core::HttpClient> http;
    kiwa::core::ImApi im;
    int fetches = 0;
};

TEST(StickerCatalogueE2E, OfflineFirstStartShowsTheBuiltInGroupsAndAnInvalidStoredCopyIsIgnored) {
    // Nothing listens on this port: the first start has no network.
    CatalogueClient offline(u"http://127.0.0.1:9"_s, u"token"_s);
    for (const QString& stored : {QString(), u"not json"_s, u"[]"_s, u"{\"id\":1}"_s,
                                  u"[{\"id\":0,\"name\":\"x\",\"memes\":[]}]"_s}) {
        SCOPED_TRACE(stored.toStdString());
        if (stored.isEmpty())
            offline.storage.removeItemOrIgnore(MEME_CATALOG_STORAGE_KEY);
        else
            offline.storage.setItemOrIgnore(MEME_CATALOG_STORAGE_KEY, stored);
        offline.fetches = 0;
        auto store = offline.store();
        QCoro::waitFor(store->ensureLoaded());
        EXPECT_EQ(groupSizes(*store), (QList<int>{14, 24}));
        EXPECT_TRUE(store->remoteTried());
        EXPECT_FALSE(store->fromRemote());
        EXPECT_EQ(offline.fetches, 1) << "no usable stored copy: the service is asked once";
        const QVariantMap first = store->groups().first().toMap().value(u"memes"_s).toList().first().toMap();
        EXPECT_EQ(first.value(u"image"_s).toString(), u"embedded:/art/stickers/01_hi.png"_s);
        // A second showing of the page asks nobody again in this run.
        QCoro::waitFor(store->ensureLoaded());
        EXPECT_EQ(offline.fetches, 1);
    }
}

TEST(StickerCatalogueE2E, AStoredCatalogueIsShownWithoutAskingAndASignInRefreshesIt) {
    ServiceFixture service;
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    kiwa::testing::ClientWorld client(service, [](const QString& key, const QVariantMap&) { return key; });
    client.storage.setItemOrIgnore(MEME_CATALOG_STORAGE_KEY, oldCatalogue());
    MemeCatalogStore& catalog = client.messaging->memeCatalog();
    // The stored copy is shown when the page opens, without a request.
    QCoro::waitFor(catalog.ensureLoaded());
    EXPECT_EQ(groupSizes(catalog), QList<int>{1});
    EXPECT_TRUE(catalog.fromRemote());
    EXPECT_EQ(client.callsTo(u"/api/meme/default"_s), 0);

    // The root's sync refreshes it once the user signs in: the answer replaces the stored copy.
    MemeCatalogSync sync(client.session->auth(), catalog);
    ASSERT_TRUE(client.signIn(u"13800138000"_s)) << client.error.toStdString();
    ASSERT_TRUE(spinUntil([&] {
        return groupSizes(catalog) == QList<int>({14, 24});
    })) << groupSizes(catalog).size();
    const auto stored =
        parseStoredMemeCatalog(client.storage.getItemOrIgnore(MEME_CATALOG_STORAGE_KEY).value_or(QString()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), 2);
    EXPECT_EQ(stored->at(1).memes.size(), 24);
    // The service's stickers are the shipped ones: shown from the pictures we carry.
    EXPECT_TRUE(isBundledMemeUrl(stored->at(1).memes.last().url))
        << stored->at(1).memes.last().url.toStdString();
    EXPECT_EQ(client.callsTo(u"/api/meme/default"_s), 1);

    // A refused refresh keeps what is shown and stored.
    service.fail(u"/api/meme/default"_s, {{u"httpStatus"_s, 500}});
    QCoro::waitFor(catalog.refresh());
    EXPECT_EQ(groupSizes(catalog), (QList<int>{14, 24}));
    EXPECT_EQ(
        parseStoredMemeCatalog(client.storage.getItemOrIgnore(MEME_CATALOG_STORAGE_KEY).value_or(QString()))
            ->size(),
        2);
}

// One signed-in client's custom sticker store over the shared key-value store; `user` is whom the
// client thinks is signed in.
struct CustomClient {
    CustomClient(kiwa::testing::LocalService& service, const QString& token, kiwa::core::KvStore& storage,
                 const QString& userNo, const QString& workFolder)
        : http(kiwa::testing::signedInHttp(service.baseUrl(), token))
        , im(*http)
        , user(userNo) {
        CustomMemeStoreDeps deps;
        deps.storage = &storage;
        deps.api = &im;
        deps.http = http.get();
        deps.environment = [] { return u"local"_s; };
        deps.userNo = [this] { return user; };
        deps.texts = [](const QString& key, const QVariantMap&) { return key; };
        deps.workFolder = workFolder;
        store = std::make_unique<CustomMemeStore>(std::move(deps));
        notices = std::make_unique<QSignalSpy>(store.get(), &CustomMemeStore::notice);
        store->userChanged();
    }
    QString lastNotice() const { return notices->isEmpty() ? QString() : notices->last().at(0).toString(); }
    std::unique_ptr<kiwa::core::HttpClient> http;
    kiwa::core::ImApi im;
    QString user;
    std::unique_ptr<CustomMemeStore> store;
    std::unique_ptr<QSignalSpy> notices;
};

class CustomStickersE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.ok()) << service.output().toStdString();
        const QString mikaToken = service.signIn(u"13800138000"_s);
        mikaNo = service.userNo();
        const QString junoToken = service.signIn(u"13800138001"_s);
        junoNo = service.userNo();
        storage = std::make_unique<kiwa::core::KvStore>(dir.filePath(u"kv.sqlite"_s));
        mika = std::make_unique<CustomClient>(service, mikaToken, *storage, mikaNo, dir.filePath(u"work"_s));
        juno = std::make_unique<CustomClient>(service, junoToken, *storage, junoNo, dir.filePath(u"work"_s));
    }
    CustomMemeList stored(const QString& userNo) {
        return customMemeCatalogStore::load(*storage, u"local"_s, userNo);
    }
    QString gifFile() { return writeBytes(dir.filePath(u"wave.gif"_s), animatedGif(48, 48, 3, 10)); }

    ServiceFixture service;
    QTemporaryDir dir;
    QString mikaNo, junoNo;
    std::unique_ptr<kiwa::core::KvStore> storage;
    std::unique_ptr<CustomClient> mika, juno;
};

TEST_F(CustomStickersE2E, FailedAdditionsDeletionsAndCopiesLeaveTheStoredListUnchanged) {
    CustomMemeStore* store = mika->store.get();
    ASSERT_TRUE(QCoro::waitFor(store->addFile(gifFile())));
    const CustomMemeList before = stored(mikaNo);
    ASSERT_EQ(before.size(), 1);
    const qint64 id = before.first().id;

    struct Case {
        QString path;
        std::function<bool()> act;
        QString notice;
    };
    const std::vector<Case> cases{
        {u"/api/meme/custom/upload-session"_s, [&] { return QCoro::waitFor(store->addFile(gifFile())); },
         u"chat.customMemeAddFailed"_s},
        {u"/api/meme/custom/complete"_s, [&] { return QCoro::waitFor(store->addFile(gifFile())); },
         u"chat.customMemeAddFailed"_s},
        {u"/api/meme/custom/%1/delete"_s.arg(id), [&] { return QCoro::waitFor(store->removeMeme(id)); },
         u"chat.customMemeDeleteFailed"_s},
        {u"/api/meme/custom/clone"_s, [&] { return QCoro::waitFor(store->cloneMeme(id)); },
         u"chat.customMemeAddFailed"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        service.fail(c.path, {{u"httpStatus"_s, 500}});
        EXPECT_FALSE(c.act());
        EXPECT_EQ(mika->lastNotice(), c.notice);
        EXPECT_EQ(stored(mikaNo).size(), 1);
        EXPECT_EQ(stored(mikaNo).first().id, id);
        EXPECT_EQ(store->list().size(), 1);
    }
    // Without a failure the deletion goes through.
    EXPECT_TRUE(QCoro::waitFor(store->removeMeme(id)));
    EXPECT_EQ(mika->lastNotice(), u"chat.customMemeDeleteSucceeded"_s);
    EXPECT_TRUE(stored(mikaNo).isEmpty());
}

TEST_F(CustomStickersE2E, AnAnswerForTheUserWhoSignedOutIsDroppedAndCopiesComeFirstOnce) {
    ASSERT_TRUE(QCoro::waitFor(mika->store->addFile(gifFile())));
    const qint64 id = stored(mikaNo).first().id;
    // Mika copies a sticker; the answer is slow and someone else signs in on this client meanwhile.
    service.fail(u"/api/meme/custom/clone"_s, {{u"delayMs"_s, 600}});
    auto copying = mika->store->cloneMeme(id);
    mika->user = u"someone-else"_s;
    mika->store->userChanged();
    EXPECT_FALSE(QCoro::waitFor(std::move(copying)));
    EXPECT_EQ(stored(mikaNo).size(), 1) << "nothing was added to Mika's list";
    EXPECT_TRUE(stored(u"someone-else"_s).isEmpty()) << "nor to the new user's";
    EXPECT_TRUE(mika->store->list().isEmpty());

    // Juno copies Mika's sticker (from a message): it comes first in Juno's own list, once.
    ASSERT_TRUE(QCoro::waitFor(juno->store->cloneMeme(id)));
    ASSERT_TRUE(QCoro::waitFor(juno->store->cloneMeme(id)));
    ASSERT_EQ(stored(junoNo).size(), 1);
    EXPECT_EQ(juno->lastNotice(), u"chat.customMemeAddSucceeded"_s);
    // The "mine" tab shows the service's list for Juno.
    QCoro::waitFor(juno->store->reload());
    ASSERT_EQ(juno->store->list().size(), 1);
    EXPECT_EQ(juno->store->list().first().id, stored(junoNo).first().id);
    EXPECT_NE(juno->store->list().first().id, id) << "a copy of its own in Juno's group";
}

} // namespace
