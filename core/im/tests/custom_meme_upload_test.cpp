// Custom sticker upload: metadata read from the file, the signed PUT and the session completion, against
// a real kiwa-service on loopback; a hand-made answer only for the session the service never sends.

#include "http_client.h"
#include "im/client_identity.h"
#include "im/custom_meme_upload.h"
#include "im/im_api.h"
#include "local_service.h"
#include "signed_in_http.h"
#include "support/loopback_http_server.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::core;
using kiwa::testing::CannedResponse;
using kiwa::testing::LoopbackHttpServer;
using kiwa::testing::RecordedRequest;
using kiwa::testing::ServiceFixture;

namespace {

// A GIF89a of `frames` solid frames of `size` x `size`, each shown for `delayCs` hundredths of a
// second. LZW with 8-bit codes and a clear code every 250 literals keeps every code 9 bits wide.
QByteArray animatedGif(int size, int frames, int delayCs) {
    QByteArray gif("GIF89a");
    // Sizes and delays are written little-endian as two bytes; for example, 24 becomes the bytes
    // 24 and 0.
    const auto le16 = [&gif](int v) { gif.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    le16(size);
    le16(size);
    gif.append(char(0xf7)).append(char(0)).append(char(0)); // 256-colour global table
    // Each of the 256 entries takes three bytes, and each index gets a different first byte, so no
    // two indices share a colour.
    for (int i = 0; i < 256; ++i)
        gif.append(char(i)).append(char(255 - i)).append(char((i * 7) & 0xff));
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop forever
    for (int f = 0; f < frames; ++f) {
        gif.append("\x21\xf9\x04\x00", 4);
        // The frame's delay in hundredths of a second; 6 here means 60 ms per frame.
        le16(delayCs);
        gif.append(char(0)).append(char(0));
        // The frame is placed at 0,0 with the full canvas size, so each frame covers the whole
        // image.
        gif.append(char(0x2c));
        le16(0);
        le16(0);
        le16(size);
        le16(size);
        gif.append(char(0));
        // With a minimum code size of 8, codes start 9 bits wide, 256 is the clear code and 257
        // the end code.
        gif.append(char(8)); // minimum code size
        QByteArray codes;
        quint32 acc = 0;
        int bits = 0;
        // Packs each 9-bit code least significant bit first; acc keeps the bits not yet written,
        // so after the first code one byte goes out and one bit stays behind.
        const auto emit = [&](int code) {
            acc |= quint32(code) << bits;
            bits += 9;
            while (bits >= 8) {
                codes.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        // A clear code leads every run of 250 pixels: after a clear the table restarts at 258
        // entries, and 250 literals keep it below 512, so the width never grows to 10 bits.
        for (int p = 0; p < size * size; ++p) {
            if (p % 250 == 0)
                emit(256);
            // Each frame uses its own palette index (20, 60, 100 and so on, wrapping at 256), so
            // frames next to each other differ.
            emit((f * 40 + 20) & 0xff);
        }
        emit(257);
        // The last partial byte is flushed so the end code is not cut off.
        if (bits > 0)
            codes.append(char(acc & 0xff));
        // The data is split into sub-blocks of at most 255 bytes, each preceded by its length; the
        // zero byte after the loop ends the frame's data.
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif.append(char(block.size())).append(block);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3b));
    return gif;
}

// Needs a WebP writer plugin, which is why the WebP test checks webpSupported first.
QByteArray staticWebp(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.write(image);
    return bytes;
}

// A reader and a writer must both be present; otherwise the WebP test is skipped rather than
// failed.
bool webpSupported() {
    return QImageReader::supportedImageFormats().contains("webp") &&
           QImageWriter::supportedImageFormats().contains("webp");
}

class CustomMemeUploadE2E : public ::testing::Test {
protected:
    // One service and one sign-in serve the whole suite, and the static token is reused by every
    // test's SetUp. A failed start prints the service's output.
    static void SetUpTestSuite() {
        service = new ServiceFixture();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        token = service->signIn();
        ASSERT_FALSE(token.isEmpty());
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    // Each test gets a fresh signed-in client. The uploader holds references to im and http, and
    // the members are declared in that order, so the uploader is destroyed before them.
    void SetUp() override {
        http = kiwa::testing::signedInHttp(service->baseUrl(), token);
        im = std::make_unique<ImApi>(*http);
        uploader = std::make_unique<CustomMemeUpload>(*im, *http);
    }

    // Files land in the per-test temporary directory; a failed open is recorded as a test failure,
    // but the path is still returned.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Collects ids from every catalogue group flagged custom. A group without the flag counts as
    // not custom, and a failed listing records the failure and yields no ids.
    QList<qint64> customMemeIds() {
        const Result<QList<MemeCatalogGroup>> catalogue = QCoro::waitFor(im->listAllMemes());
        EXPECT_TRUE(catalogue.ok()) << catalogue.error().toString().toStdString();
        QList<qint64> ids;
        for (const MemeCatalogGroup& group : catalogue.valueOr({}))
            if (group.custom.value_or(false))
                for (const MemeCatalogItem& meme : group.memes)
                    ids.append(meme.id);
        return ids;
    }

    // Runs the whole upload from a file URL rather than a plain path. It then checks the returned
    // kind, type and duration, that the sticker is listed, and that downloading its URL gives back
    // the same bytes.
    void expectUploaded(const char* name, const QByteArray& bytes, const QString& mediaKind,
                        const QString& mediaType, std::optional<qint64> durationMs) {
        const QString path = writeFile(QString::fromLatin1(name), bytes);
        const Result<CustomMemeCatalogItem> meme =
            QCoro::waitFor(uploader->uploadCustomMeme(QUrl::fromLocalFile(path).toString()));
        ASSERT_TRUE(meme.ok()) << meme.error().toString().toStdString();
        EXPECT_EQ(meme->mediaKind, mediaKind);
        EXPECT_EQ(meme->mediaType, mediaType);
        EXPECT_EQ(meme->durationMs, durationMs);
        EXPECT_TRUE(customMemeIds().contains(meme->id));
        EXPECT_EQ(kiwa::testing::downloadBytes(meme->url), bytes)
            << "the service serves back the bytes uploaded";
    }

    static inline ServiceFixture* service = nullptr;
    static inline QString token;
    QTemporaryDir dir;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<ImApi> im;
    std::unique_ptr<CustomMemeUpload> uploader;
};

TEST_F(CustomMemeUploadE2E, ReadsFramesDelaysAndRoundedFrameRateOfAnAnimatedGif) {
    // 3 frames of 60 ms: 180 ms, 16.67 frames per second sent as 17.
    const QByteArray gif = animatedGif(24, 3, 6);
    const Result<CustomMemeFile> file = readCustomMemeFile(writeFile(QStringLiteral("a.gif"), gif));
    ASSERT_TRUE(file.ok()) << file.error().toString().toStdString();
    EXPECT_EQ(file->mediaKind, QStringLiteral("MOTION"));
    EXPECT_EQ(file->media.contentType, QStringLiteral("image/gif"));
    EXPECT_EQ(file->media.size, gif.size());
    // The expected hash is the lowercase hex SHA-256 of the exact file bytes.
    EXPECT_EQ(file->media.sha256,
              QString::fromLatin1(QCryptographicHash::hash(gif, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(file->media.width, 24);
    EXPECT_EQ(file->media.height, 24);
    EXPECT_EQ(file->media.frameCount, 3);
    EXPECT_EQ(file->media.durationMs, 180);
    EXPECT_EQ(file->media.frameRate, 17);

    // A single frame without a delay is still a motion sticker, with a duration the service accepts.
    const Result<CustomMemeFile> still =
        readCustomMemeFile(writeFile(QStringLiteral("b.gif"), animatedGif(8, 1, 0)));
    ASSERT_TRUE(still.ok()) << still.error().toString().toStdString();
    EXPECT_EQ(still->mediaKind, QStringLiteral("MOTION"));
    EXPECT_EQ(still->media.frameCount, 1);
    // With no delay, the single frame counts as 100 ms: 1 frame over 0.1 s gives 10 frames per
    // second.
    EXPECT_EQ(still->media.durationMs, 100);
    EXPECT_EQ(still->media.frameRate, 10);
}

TEST_F(CustomMemeUploadE2E, RefusesFilesThatAreNotGifOrWebp) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("c.png"));
    ASSERT_TRUE(image.save(png, "PNG"));
    // Three refusals: a real PNG, a file that starts like a GIF but ends after the signature, and
    // a path that does not exist. Each must fail as a validation error, not as another kind.
    for (const QString& path : {png, writeFile(QStringLiteral("d.gif"), "GIF89a-truncated"),
                                dir.filePath(QStringLiteral("absent.webp"))}) {
        const Result<CustomMemeFile> file = readCustomMemeFile(path);
        ASSERT_FALSE(file.ok()) << path.toStdString();
        EXPECT_EQ(file.error().kind, ErrorKind::Validation);
    }
}

TEST_F(CustomMemeUploadE2E, AnimatedGifCompletesAndAppearsInTheCatalogue) {
    // 4 frames of 5 hundredths of a second give the expected 200 ms.
    expectUploaded("animated.gif", animatedGif(32, 4, 5), QStringLiteral("MOTION"),
                   QStringLiteral("image/gif"), 200);
}

TEST_F(CustomMemeUploadE2E, StillWebpCompletesAndAppearsInTheCatalogue) {
    // The WebP codec is a separate Debian package (qt6-image-formats-plugins); without it the desktop
    // refuses WebP stickers as an unsupported format.
    if (!webpSupported())
        GTEST_SKIP() << "no WebP codec: install Debian's qt6-image-formats-plugins";
    // A still sticker carries no duration, so durationMs must be absent rather than 0.
    expectUploaded("still.webp", staticWebp(48, 40), QStringLiteral("STATIC_IMAGE"),
                   QStringLiteral("image/webp"), std::nullopt);
}

TEST_F(CustomMemeUploadE2E, PutRefusedByTheServiceFailsWithItsStatusAndBody) {
    // Creates the session and sends the PUT by hand, so that bytes other than the ones the session
    // describes can be sent.
    const Result<CustomMemeFile> file =
        readCustomMemeFile(writeFile(QStringLiteral("e.gif"), animatedGif(16, 2, 10)));
    ASSERT_TRUE(file.ok());
    UploadSessionRequest request;
    request.clientRequestId = newClientMessageId();
    request.mediaKind = file->mediaKind;
    request.media = file->media;
    const Result<UploadSessionResponse> session = QCoro::waitFor(im->createCustomMemeUploadSession(request));
    ASSERT_TRUE(session.ok()) << session.error().toString().toStdString();
    const UploadSignature media = session->signatures.value(QStringLiteral("media"));

    // Other bytes than the session announced: the service refuses them.
    QByteArray tampered = file->bytes;
    // XOR with 0x55 changes the second-to-last byte while the size stays the same, so only the
    // hash no longer matches the session.
    tampered[tampered.size() - 2] = char(tampered.at(tampered.size() - 2) ^ 0x55);
    const Result<void> put = QCoro::waitFor(uploader->putSignedMedia(media, tampered));
    ASSERT_FALSE(put.ok());
    EXPECT_EQ(put.error().httpStatus, 400);
    // The message carries the status and then the service's JSON body, so the body's reason can be
    // checked below.
    EXPECT_TRUE(put.error().message.startsWith(QStringLiteral("Upload failed: 400 {")))
        << put.error().message.toStdString();
    EXPECT_TRUE(put.error().message.contains(QStringLiteral("sha256 does not match the session")));

    // Nothing was stored, so the session cannot complete.
    const Result<CustomMemeCatalogItem> completed =
        QCoro::waitFor(im->completeCustomMemeUpload(session->sessionId));
    EXPECT_FALSE(completed.ok());
}

// The service always names a "media" signature; an answer without one must fail before any upload.
TEST(CustomMemeUploadFake, SessionWithoutMediaSignatureFailsBeforeUploading) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.gif"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(animatedGif(8, 2, 10));
    out.close();

    // A loopback server answers here because the service never sends a session without a media
    // signature.
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // The canned session names only a "thumbnail" signature, pointing at /put on this server.
    const QByteArray other = "{\"sessionId\":\"s1\",\"expiresAt\":\"2030-01-01T00:00:00Z\",\"signatures\":"
                             "{\"thumbnail\":{\"url\":\"" +
                             server.baseUrl().toUtf8() + "/put\",\"method\":\"PUT\",\"headers\":{}}}}";
    server.setHandler([other](const RecordedRequest& r) -> CannedResponse {
        if (r.path() == "/api/meme/custom/upload-session")
            return kiwa::testing::envelope(200, 0, other);
        // Any other path gets a success envelope with null data, so a PUT, had one been sent,
        // would still show up among the recorded requests.
        return kiwa::testing::envelope(200, 0, "null");
    });
    const auto http = kiwa::testing::signedInHttp(server.baseUrl(), QStringLiteral("t"));
    ImApi im(*http);
    CustomMemeUpload uploader(im, *http);

    const Result<CustomMemeCatalogItem> meme = QCoro::waitFor(uploader.uploadCustomMeme(path));
    ASSERT_FALSE(meme.ok());
    EXPECT_EQ(meme.error().message, QStringLiteral("Missing media upload signature"));
    // Only the session request arrived: no PUT and no completion.
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
