// The sticker rules that need no service: preparing a picked picture (animations kept within their
// limits, other pictures brought within 512 pixels as WebP), the message a failed addition shows, and
// the stored list of custom stickers (newest first, one entry per id, an invalid copy deleted).

#include "kv_store.h"
#include "messaging/stickers/custom_meme_list.h"
#include "messaging/stickers/meme_catalog.h"
#include "messaging/stickers/meme_preparation.h"
#include "sticker_test_files.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace kiwa::messaging::testing;
using namespace Qt::StringLiterals;

namespace {

// One table row: write creates the source file in the given folder and returns its path. The loop
// picks the failure branch only when errorKey is non-empty, so a failure row must set errorKey and
// a success row must leave it empty.
struct PreparationCase {
    const char* name;
    std::function<QString(const QString& dir)> write;
    // On success: the kind and the largest edge of the prepared file; on failure: the message key.
    QString kind;
    // Compared with the larger of the prepared file's width and height; failure rows leave it at 0
    // and it is never read for them.
    int largestEdge = 0;
    QString errorKey;
};

// Expected edges trace the rules: the 1024x600 PNG comes back with 512 as its larger edge, the
// 200x120 JPEG stays at 200, so smaller pictures are not enlarged, and the 64x48 GIF keeps its 64.
TEST(MemePreparation, KeepsAnimationsWithinLimitsAndBringsStillPicturesWithin512PixelsAsWebp) {
    const std::vector<PreparationCase> cases{
        {"small animated GIF",
         [](const QString& d) { return writeBytes(d + u"/a.gif"_s, animatedGif(64, 48, 4, 10)); },
         u"MOTION"_s,
         64,
         {}},
        {"large PNG",
         [](const QString& d) { return writePicture(d + u"/b.png"_s, 1024, 600, "PNG"); },
         u"STATIC_IMAGE"_s,
         512,
         {}},
        {"small JPEG",
         [](const QString& d) { return writePicture(d + u"/c.jpg"_s, 200, 120, "JPEG"); },
         u"STATIC_IMAGE"_s,
         200,
         {}},
        {"GIF wider than 512",
         [](const QString& d) { return writeBytes(d + u"/d.gif"_s, animatedGif(600, 40, 2, 10)); },
         {},
         0,
         u"chat.customMemeImageDimensionsTooLarge"_s},
        {"GIF longer than 15 s",
         [](const QString& d) { return writeBytes(d + u"/e.gif"_s, animatedGif(16, 16, 4, 500)); },
         {},
         0,
         u"chat.customMemeMotionTooLong"_s},
        {"GIF faster than 20 fps",
         [](const QString& d) { return writeBytes(d + u"/f.gif"_s, animatedGif(16, 16, 30, 2)); },
         {},
         0,
         u"chat.customMemeMotionTooComplex"_s},
        {"GIF over 2 MiB",
         [](const QString& d) { return writeBytes(d + u"/g.gif"_s, animatedGif(500, 500, 8, 10)); },
         {},
         0,
         u"chat.customMemeMotionTooLarge"_s},
        {"not a picture",
         [](const QString& d) { return writeBytes(d + u"/h.png"_s, "hello, not an image"); },
         {},
         0,
         u"chat.customMemeFormatUnsupported"_s},
        {"a truncated PNG",
         [](const QString& d) {
             // Writes a complete 64x64 PNG first, then copies only its first 60 bytes to i.png.
             // The file begins like the real picture but is cut short, and the row expects the
             // unreadable key rather than the unsupported-format key that the plain-text row gets.
             QFile in(writePicture(d + u"/i0.png"_s, 64, 64, "PNG"));
             in.open(QIODevice::ReadOnly);
             return writeBytes(d + u"/i.png"_s, in.readAll().left(60));
         },
         {},
         0,
         u"chat.customMemeImageUnreadable"_s},
    };
    // One temporary folder serves every row; each row writes under its own file name, and
    // everything is removed when dir leaves scope.
    QTemporaryDir dir;
    for (const PreparationCase& c : cases) {
        // Adds the row's name to every failure reported during this iteration, so a broken row can
        // be told apart.
        SCOPED_TRACE(c.name);
        const QString source = c.write(dir.path());
        ASSERT_FALSE(source.isEmpty());
        // The prepared file is written under the folder's "work" path, separate from the sources.
        const auto prepared = prepareCustomMeme(source, dir.filePath(u"work"_s));
        if (!c.errorKey.isEmpty()) {
            ASSERT_FALSE(prepared.ok());
            // The preparation error goes through the same key mapping as the app, with the
            // "prepare" stage; on a mismatch the raw error text is printed.
            EXPECT_EQ(getCustomMemeAddErrorMessageKey(u"prepare"_s, prepared.error()), c.errorKey)
                << prepared.error().message.toStdString();
            // Failure rows skip the size, format and cleanup checks below.
            continue;
        }
        ASSERT_TRUE(prepared.ok()) << prepared.error().message.toStdString();
        EXPECT_EQ(prepared->mediaKind, c.kind);
        QImageReader reader(prepared->path);
        const QSize size = reader.size();
        EXPECT_EQ(std::max(size.width(), size.height()), c.largestEdge);
        // An animation must come back byte for byte equal to its source, so only its size limits
        // are checked, never re-encoded.
        if (c.kind == u"MOTION"_s) {
            QFile original(source), copy(prepared->path);
            ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(original.readAll(), copy.readAll()) << "an animation is uploaded as it is";
        } else {
            // Any still picture, whatever its source format, must come back as WebP within
            // CUSTOM_MEME_STATIC_MAX_BYTES.
            EXPECT_EQ(reader.format(), "webp");
            EXPECT_LE(QFile(prepared->path).size(), CUSTOM_MEME_STATIC_MAX_BYTES);
        }
        // cleanupPreparedMeme must remove the prepared file; the next line proves it is gone.
        cleanupPreparedMeme(*prepared);
        EXPECT_FALSE(QFile::exists(prepared->path));
    }
}

// The kind comes from the content first: GIF bytes, or a RIFF/WEBP container with an extended VP8X
// header and an ANIM marker, give MOTION, while a plain VP8 WebP is static. When the content is
// not animated, the MIME type argument decides, so the same bytes give MOTION with image/gif and
// STATIC_IMAGE with image/png.
TEST(MemePreparation, AnimatedKindComesFromTheContentOrTheGifType) {
    EXPECT_EQ(detectCustomMemeKind("GIF89a...."), u"MOTION"_s);
    EXPECT_EQ(detectCustomMemeKind(QByteArray("RIFF\0\0\0\0WEBPVP8XxxxxANIM", 28)), u"MOTION"_s);
    EXPECT_EQ(detectCustomMemeKind(QByteArray("RIFF\0\0\0\0WEBPVP8 xxxx", 22)), u"STATIC_IMAGE"_s);
    EXPECT_EQ(detectCustomMemeKind("\x89PNG....", u"image/gif"_s), u"MOTION"_s);
    EXPECT_EQ(detectCustomMemeKind("\x89PNG....", u"image/png"_s), u"STATIC_IMAGE"_s);
}

// The rows show that only the prepare, create-session and complete stages map an error to a
// specific key. The mapping reads the message text, or for an API error the reason field of its
// details ("STATIC too large"). A network error, or any error at the upload or clone stage, even
// with text that would match elsewhere, falls back to chat.customMemeAddFailed.
TEST(CustomMemeAddError, OnlyPrepareSessionAndCompleteFailuresAreReadCloser) {
    struct Case {
        const char* stage;
        kiwa::core::Error error;
        const char* key;
    };
    using kiwa::core::Error;
    const std::vector<Case> cases{
        {"create-session", Error::apiResponse(400, u"Animated sticker exceeds 2097152 bytes"_s, {}),
         "chat.customMemeMotionTooLarge"},
        {"complete", Error::apiResponse(400, u"bad"_s, QJsonObject{{u"reason"_s, u"STATIC too large"_s}}),
         "chat.customMemeStaticTooLarge"},
        {"create-session", Error::validation(u"media.width out of range"_s),
         "chat.customMemeImageDimensionsTooLarge"},
        {"prepare", Error::validation(u"Duration above the limit"_s), "chat.customMemeMotionTooLong"},
        {"prepare", Error::validation(u"Frame count 400"_s), "chat.customMemeMotionTooComplex"},
        {"prepare", Error::validation(u"Unsupported image"_s), "chat.customMemeFormatUnsupported"},
        {"prepare", Error::validation(u"cannot DECODE"_s), "chat.customMemeImageUnreadable"},
        {"prepare", Error::network(u"timeout"_s), "chat.customMemeAddFailed"},
        {"upload", Error::validation(u"Animated sticker too large"_s), "chat.customMemeAddFailed"},
        {"clone", Error::validation(u"Unsupported image"_s), "chat.customMemeAddFailed"},
    };
    // On a mismatch, the stage and the error text are printed so the failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(getCustomMemeAddErrorMessageKey(QString::fromLatin1(c.stage), c.error),
                  QString::fromLatin1(c.key))
            << c.stage << " " << c.error.message.toStdString();
}

// Builds a static WebP catalog item; only the id and the file name vary, and the cache key is
// derived from the id through customMemeCacheKey.
kiwa::core::CustomMemeCatalogItem meme(qint64 id, const QString& name) {
    kiwa::core::CustomMemeCatalogItem m;
    m.id = id;
    m.filename = name;
    m.mediaKind = u"STATIC_IMAGE"_s;
    m.mediaType = u"image/webp"_s;
    m.url = u"https://files.example/"_s + name;
    m.cacheKey = customMemeCacheKey(id);
    return m;
}

// Lists are kept apart by environment and user, so "prod"/"u2" and "test"/"u1" read empty after
// inserts under "prod"/"u1".
TEST(CustomMemeList, KeptPerEnvironmentAndUserNewestFirstOneEntryPerId) {
    QTemporaryDir dir;
    kiwa::core::KvStore storage(dir.filePath(u"kv.sqlite"_s));
    customMemeCatalogStore::insert(storage, u"prod"_s, u"u1"_s, meme(1, u"a.webp"_s));
    customMemeCatalogStore::insert(storage, u"prod"_s, u"u1"_s, meme(2, u"b.webp"_s));
    // The same id again replaces the older entry and moves to the front.
    const CustomMemeList list =
        customMemeCatalogStore::insert(storage, u"prod"_s, u"u1"_s, meme(1, u"a2.webp"_s));
    // Inserting 1, 2, then 1 again gives [1 (a2.webp), 2]: the repeat replaces the first entry
    // instead of adding a third.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].filename, u"a2.webp"_s);
    EXPECT_EQ(list[1].id, 2);
    EXPECT_EQ(customMemeCatalogStore::load(storage, u"prod"_s, u"u1"_s).size(), 2);
    EXPECT_TRUE(customMemeCatalogStore::load(storage, u"prod"_s, u"u2"_s).isEmpty());
    EXPECT_TRUE(customMemeCatalogStore::load(storage, u"test"_s, u"u1"_s).isEmpty());
    // Reads the raw storage key directly, so any change to the key format shows up here.
    EXPECT_TRUE(storage.getItemOrIgnore(u"@kiwa/custom_meme_catalog_v1:prod:u1"_s).has_value());

    // remove returns the list that remains: two entries minus id 1 leaves one.
    EXPECT_EQ(customMemeCatalogStore::remove(storage, u"prod"_s, u"u1"_s, 1).size(), 1);

    // A stored list that fails validation reads as empty and is deleted.
    for (const QString& bad :
         {u"not json"_s, u"{}"_s, u"[{\"id\":0}]"_s, u"[{\"id\":3,\"source\":\"CUSTOM\"}]"_s}) {
        storage.setItemOrIgnore(customMemeStorageKey(u"prod"_s, u"u1"_s), bad);
        EXPECT_TRUE(customMemeCatalogStore::load(storage, u"prod"_s, u"u1"_s).isEmpty()) << bad.toStdString();
        EXPECT_FALSE(storage.getItemOrIgnore(customMemeStorageKey(u"prod"_s, u"u1"_s)).has_value())
            << bad.toStdString();
    }
}

// The 38 shipped stickers are 14 in the first group and 24 in the second, with ids running on
// across groups (15 to 38). A shipped sticker's https URL maps to an embedded resource with the
// same file name.
TEST(PresetMemeCatalog, ThirtyEightShippedStickersInTwoGroupsLookedUpByUrl) {
    const auto& catalog = presetMemeCatalog();
    ASSERT_EQ(catalog.size(), 2);
    EXPECT_EQ(catalog[0].name, u"default-1"_s);
    EXPECT_EQ(catalog[0].memes.size(), 14);
    EXPECT_EQ(catalog[1].memes.size(), 24);
    EXPECT_EQ(catalog[1].memes.first().id, 15);
    EXPECT_EQ(catalog[1].memes.last().id, 38);
    EXPECT_EQ(catalog[0].memes[2].filename, u"03_laugh.png"_s);
    EXPECT_EQ(catalog[0].memes[2].url, u"https://memes.kiwa.chat/default-1/03_laugh.png"_s);
    EXPECT_EQ(memeImageSource(catalog[0].memes[2].url), u"embedded:/art/stickers/03_laugh.png"_s);
    // iconUrl is dereferenced without a check; the test relies on the second group having an icon.
    EXPECT_EQ(memeGroupIconSource(*catalog[1].iconUrl), u"embedded:/art/stickers/icon-2.png"_s);
    // A URL outside the shipped set, here a loopback address, is not treated as bundled and is
    // returned unchanged as the image source.
    const QString other = u"http://127.0.0.1:9/oss/memes/x.gif"_s;
    EXPECT_FALSE(isBundledMemeUrl(other));
    EXPECT_EQ(memeImageSource(other), other);
}

} // namespace
