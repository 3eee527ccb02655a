// The IM and upload services against a real kiwa-service on loopback.

#include "http_client.h"
#include "im/client_identity.h"
#include "im/im_api.h"
#include "im/upload_api.h"
#include "kv_store.h"
#include "local_service.h"
#include "signed_in_http.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::core;
using kiwa::testing::ServiceFixture;

namespace {

// Reads the "text" field of a message's display payload. A message with no display payload, or
// with a payload that has no "text", gives an empty string, so the checks compare strings instead
// of touching an empty optional.
QString textOf(const ImMessage& m) {
    return m.displayPayload.value_or(QJsonObject()).value(QStringLiteral("text")).toString();
}

// One service for the whole suite: the demo world, signed in as Mika, in the first island's group.
class ImApiE2E : public ::testing::Test {
protected:
    // Starts the service once for every test in the suite. The sign-in token and the group's
    // conversation id go into static members, so each test's SetUp can build new clients from
    // them. The group id is taken from firstSpace() under group.conversationId and must not be
    // empty. A failed ASSERT here stops the suite setup.
    static void SetUpTestSuite() {
        service = new ServiceFixture();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        token = service->signIn();
        ASSERT_FALSE(token.isEmpty());
        groupId = service->firstSpace()
                      .value(QStringLiteral("group"))
                      .toObject()
                      .value(QStringLiteral("conversationId"))
                      .toString();
        ASSERT_FALSE(groupId.isEmpty());
    }
    // Deletes the suite's service and clears the pointer, so no later code can reach a deleted
    // fixture through it.
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    // Builds new clients for each test against the suite's service. The HTTP client must exist
    // first, because ImApi and UploadApi take *http by reference. The key-value store lives in
    // this test's own temporary directory and is handed to registerEndpoint. The endpoint id and
    // this account's participant id in the group then feed envelope().
    void SetUp() override {
        http = kiwa::testing::signedInHttp(service->baseUrl(), token);
        im = std::make_unique<ImApi>(*http);
        upload = std::make_unique<UploadApi>(*http);
        store = std::make_unique<KvStore>(dir.filePath(QStringLiteral("kv.sqlite")));

        // QCoro::waitFor runs an event loop until the coroutine's Result is ready, so each API
        // call in these tests completes before the next line runs.
        const Result<QString> endpoint = QCoro::waitFor(registerEndpoint(*im, *store));
        ASSERT_TRUE(endpoint.ok()) << endpoint.error().toString().toStdString();
        endpointId = *endpoint;
        const Result<ImParticipantList> participants = QCoro::waitFor(im->listParticipants(groupId));
        ASSERT_TRUE(participants.ok()) << participants.error().toString().toStdString();
        me = participants->myParticipantId;
    }

    // Makes a send envelope for the group from this test's endpoint and participant. Each call
    // draws a new client message id, so separate calls give separate messages. Reusing one
    // envelope retries the same message. The optional argument becomes the quoted message id.
    ImSendEnvelope envelope(std::optional<QString> quoted = std::nullopt) const {
        return {groupId, endpointId, me, newClientMessageId(), quoted};
    }

    // Static inline members are not reset when each test object is made, so service, token and
    // groupId are set once in SetUpTestSuite and read by every test.
    static inline ServiceFixture* service = nullptr;
    static inline QString token;
    static inline QString groupId;
    // Members are destroyed in reverse order. The store, the APIs and then http go before dir, so
    // the store's file is closed before its temporary directory is removed, and the APIs are gone
    // before the client they refer to.
    QTemporaryDir dir;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<ImApi> im;
    std::unique_ptr<UploadApi> upload;
    std::unique_ptr<KvStore> store;
    QString endpointId;
    QString me;
};

// Registering a second time with the same store must hand back the endpoint id that SetUp got, so
// one install keeps one endpoint.
TEST_F(ImApiE2E, EndpointRegistrationIsStableForTheInstall) {
    const Result<QString> again = QCoro::waitFor(registerEndpoint(*im, *store));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, endpointId);
}

TEST_F(ImApiE2E, SendBatchAndPageAfterTheSequence) {
    const ImSendEnvelope first = envelope();
    const Result<ImMessage> sent =
        QCoro::waitFor(im->sendTextMessage(first, QStringLiteral("hello from the test")));
    ASSERT_TRUE(sent.ok()) << sent.error().toString().toStdString();
    EXPECT_EQ(sent->conversationId, groupId);
    EXPECT_EQ(sent->senderEndpointId.value_or(QString()), endpointId);
    EXPECT_EQ(textOf(*sent), QStringLiteral("hello from the test"));

    // A retry with the same client message id is the same message.
    const Result<ImMessage> retried =
        QCoro::waitFor(im->sendTextMessage(first, QStringLiteral("hello from the test")));
    ASSERT_TRUE(retried.ok());
    // The retry must return the first send's message id and set deduplicated, rather than store a
    // second copy.
    EXPECT_EQ(retried->messageId, sent->messageId);
    EXPECT_TRUE(retried->deduplicated.value_or(false));

    // Each batch item holds a client message id, an optional quoted message id and a text. Only
    // the second item quotes the first sent message, which the checks below look for.
    const QList<ImBatchItem> items{{newClientMessageId(), std::nullopt, QStringLiteral("one")},
                                   {newClientMessageId(), sent->messageId, QStringLiteral("two")},
                                   {newClientMessageId(), std::nullopt, QStringLiteral("three")}};
    const Result<QList<ImMessage>> batch =
        QCoro::waitFor(im->sendBatchMessages(groupId, endpointId, me, items));
    ASSERT_TRUE(batch.ok()) << batch.error().toString().toStdString();
    ASSERT_EQ(batch->size(), 3);
    EXPECT_EQ(textOf(batch->at(0)), QStringLiteral("one"));
    EXPECT_EQ(textOf(batch->at(1)), QStringLiteral("two"));
    EXPECT_EQ(batch->at(1).quotedMessageId.value_or(QString()), sent->messageId);
    EXPECT_FALSE(batch->at(0).quotedMessageId.has_value());
    EXPECT_EQ(textOf(batch->at(2)), QStringLiteral("three"));

    // Pages after the first message's sequence number. The deduplicated retry took no new
    // sequence, so the page holds exactly the three batch messages in order. If the first message
    // had seq 10, the batch must come back as 11, 12 and 13.
    const Result<ImMessagePage> page =
        QCoro::waitFor(im->fetchMessages(groupId, {.afterSeq = sent->conversationSeq, .limit = 100}));
    ASSERT_TRUE(page.ok()) << page.error().toString().toStdString();
    ASSERT_EQ(page->items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->items[i].messageId, batch->at(i).messageId);
        EXPECT_EQ(page->items[i].conversationSeq, sent->conversationSeq + 1 + i);
    }
}

TEST_F(ImApiE2E, ErrorEnvelopesSurfaceAsApiResponseErrors) {
    // The text contains a word the service refuses. The refusal arrives as an API response error
    // carrying 400 as its code and the refusal name as its message.
    const Result<ImMessage> blocked =
        QCoro::waitFor(im->sendTextMessage(envelope(), QStringLiteral("a kiwa-blocked-word here")));
    ASSERT_FALSE(blocked.ok());
    EXPECT_TRUE(blocked.error().isApiResponseError());
    EXPECT_EQ(blocked.error().code, 400);
    EXPECT_EQ(blocked.error().message, QStringLiteral("IM_MESSAGE_RISK_BLOCKED"));

    const Result<ImMessage> sent =
        QCoro::waitFor(im->sendTextMessage(envelope(), QStringLiteral("to be recalled late")));
    ASSERT_TRUE(sent.ok());
    // Moves the test service's clock forward 3 * 60 * 1000 = 180000 ms, so the message is past its
    // recall window when the recall is tried.
    service->call("POST", QStringLiteral("/__test/clock"), {{QStringLiteral("advanceMs"), 3 * 60 * 1000}});
    const Result<ImMessage> recalled = QCoro::waitFor(im->recallMessage(sent->messageId, endpointId));
    ASSERT_FALSE(recalled.ok());
    EXPECT_EQ(recalled.error().code, 43001);
    // The late recall fails as an API response error, as name() shows, with the service's own
    // error code.
    EXPECT_EQ(recalled.error().name(), QStringLiteral("ApiResponseError"));

    // Within the window the recall succeeds and returns the recalled message.
    const Result<ImMessage> fresh =
        QCoro::waitFor(im->sendTextMessage(envelope(), QStringLiteral("recall me")));
    ASSERT_TRUE(fresh.ok());
    const Result<ImMessage> ok = QCoro::waitFor(im->recallMessage(fresh->messageId, endpointId));
    ASSERT_TRUE(ok.ok()) << ok.error().toString().toStdString();
    EXPECT_EQ(ok->displayStatus.value_or(QString()), QStringLiteral("RECALLED"));
}

TEST_F(ImApiE2E, UploadedFileIsServedBackAndCanBeSentAsAnImage) {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("photo.png"));
    // Writes the 8-byte PNG file signature followed by 5000 filler bytes, each char(i * 31) cut to
    // one byte, so the file is 5008 bytes. The download later must return exactly these bytes.
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 5000; ++i)
        bytes.append(char(i * 31));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const Result<UploadResult> uploaded = QCoro::waitFor(
        upload->uploadImageFile({QStringLiteral("message_image"), QUrl::fromLocalFile(path).toString(),
                                 QStringLiteral("photo.png"), QStringLiteral("image/png"), groupId}));
    ASSERT_TRUE(uploaded.ok()) << uploaded.error().toString().toStdString();
    // The served URL must end with the object key, and downloading it must return the bytes that
    // were written.
    EXPECT_TRUE(uploaded->url.endsWith(uploaded->objectKey));
    EXPECT_EQ(kiwa::testing::downloadBytes(uploaded->url), bytes);

    const Result<ImMessage> image =
        QCoro::waitFor(im->sendImageMessage(envelope(), {uploaded->url, uploaded->objectKey, 640, 480}));
    ASSERT_TRUE(image.ok()) << image.error().toString().toStdString();
    EXPECT_EQ(image->messageType, QStringLiteral("IMAGE"));
}

TEST_F(ImApiE2E, UploadFailuresCarryTheirImageUploadErrorCode) {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("a.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    // A blank argument fails before any request.
    const Result<UploadResult> blank = QCoro::waitFor(upload->uploadImageFile(
        {QStringLiteral("message_image"), path, QStringLiteral("   "), QStringLiteral("image/png")}));
    // The blank file name is refused before any request is made. The error converts to an
    // ImageUploadError with code INVALID_INPUT, and its message names the missing field.
    ASSERT_FALSE(blank.ok());
    ASSERT_TRUE(ImageUploadError::from(blank.error()).has_value());
    EXPECT_EQ(ImageUploadError::from(blank.error())->code, QStringLiteral("INVALID_INPUT"));
    EXPECT_EQ(blank.error().message, QStringLiteral("fileName is required."));

    // The storage service refuses the form.
    service->call("POST", QStringLiteral("/__test/fail"),
                  {{QStringLiteral("path"), QStringLiteral("/oss")},
                   {QStringLiteral("httpStatus"), 403},
                   {QStringLiteral("code"), 403},
                   {QStringLiteral("message"), QStringLiteral("denied")}});
    // The test service now answers the form post to /oss with HTTP 403, so the upload reports
    // UPLOAD_FAILED with a message that starts with that status. The MIME type is left empty here.
    const Result<UploadResult> refused = QCoro::waitFor(
        upload->uploadImageFile({QStringLiteral("message_image"), path, QStringLiteral("a.bin"), QString()}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(ImageUploadError::from(refused.error())->code, QStringLiteral("UPLOAD_FAILED"));
    EXPECT_TRUE(refused.error().message.startsWith(QStringLiteral("Signed form upload failed: 403 ")))
        << refused.error().message.toStdString();

    // The signature call fails with an error envelope: the failure passes through as UNKNOWN.
    service->call("POST", QStringLiteral("/__test/fail"),
                  {{QStringLiteral("path"), QStringLiteral("/api/attachment/oss/signature")},
                   {QStringLiteral("code"), 500},
                   {QStringLiteral("message"), QStringLiteral("busy")}});
    // The signature endpoint now answers with an error envelope whose code is 500. The upload does
    // not map this to a specific code: it reports UNKNOWN and keeps the original error as cause,
    // so the code 500 can still be read.
    const Result<UploadResult> noSignature = QCoro::waitFor(
        upload->uploadImageFile({QStringLiteral("message_image"), path, QStringLiteral("a.bin"), QString()}));
    ASSERT_FALSE(noSignature.ok());
    const auto unknown = ImageUploadError::from(noSignature.error());
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->code, QStringLiteral("UNKNOWN"));
    EXPECT_EQ(unknown->cause.code, 500);
}

TEST_F(ImApiE2E, StickerCatalogueAndAStickerSend) {
    // The asserts require at least one catalogue group with at least one meme. The first meme of
    // the first group is then sent as a PRESET sticker.
    const Result<QList<MemeCatalogGroup>> catalogue = QCoro::waitFor(im->listDefaultMemes());
    ASSERT_TRUE(catalogue.ok()) << catalogue.error().toString().toStdString();
    ASSERT_FALSE(catalogue->isEmpty());
    ASSERT_FALSE(catalogue->first().memes.isEmpty());
    const qint64 memeId = catalogue->first().memes.first().id;
    const Result<ImMessage> sticker =
        QCoro::waitFor(im->sendStickerMessage(envelope(), {QStringLiteral("PRESET"), memeId}));
    ASSERT_TRUE(sticker.ok()) << sticker.error().toString().toStdString();
    EXPECT_EQ(sticker->messageType, QStringLiteral("STICKER"));
}

} // namespace
