// The wire shape of the IM and upload calls, recorded by a loopback server.

#include "http_client.h"
#include "im/im_api.h"
#include "im/reminder_api.h"
#include "im/upload_api.h"
#include "im/workspace_api.h"
#include "support/loopback_http_server.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::core;
using kiwa::testing::envelope;
using kiwa::testing::LoopbackHttpServer;
using kiwa::testing::RecordedRequest;

namespace {

// Every request to the loopback server is answered with envelope(200, 0, answer). The handler
// captures this, so `answer` is read when each request arrives, and a test changes the next reply
// by assigning it before a call. The client's base URL is a callback that returns the server's
// address.
class ImApiWire : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        server.setHandler([this](const RecordedRequest&) { return envelope(200, 0, answer); });
        HttpClientConfig config;
        const QString base = server.baseUrl();
        config.baseUrl = [base] { return base; };
        http = std::make_unique<HttpClient>(config);
    }
    // Copies the most recently recorded request. A test must make at least one request first,
    // because last() on an empty list is not allowed.
    RecordedRequest last() const { return server.requests().last(); }
    // Parses the last request body as JSON. A body that is empty or not a JSON object gives an
    // empty QJsonObject.
    QJsonObject lastBody() const { return QJsonDocument::fromJson(last().body).object(); }

    LoopbackHttpServer server;
    // The default reply data is JSON null, for calls whose decoded result the test does not read.
    QByteArray answer = "null";
    std::unique_ptr<HttpClient> http;
};

// A complete message record used as the reply to sends. The failing-record test uses the same
// shape with conversationSeq taken out.
const QByteArray kMessage =
    R"({"messageId":"m1","conversationId":"c/1","conversationSeq":4,"messageType":"TEXT"})";

// The id "c/1 ?#é" must arrive as c%2F1%20%3F%23%C3%A9. Slash, space, question mark and hash are
// escaped, and é is encoded as UTF-8 and then percent-escaped, so the whole id stays one path
// segment. ReminderApi must encode both of its ids the same way.
TEST_F(ImApiWire, PathParametersArePercentEncodedAsUriComponents) {
    ImApi im(*http);
    answer = R"({"items":[]})";
    ASSERT_TRUE(QCoro::waitFor(im.fetchMessages(QStringLiteral("c/1 ?#é"), {.afterSeq = 3})).ok());
    EXPECT_EQ(last().path(), QByteArray("/api/im/conversations/c%2F1%20%3F%23%C3%A9/messages"));
    EXPECT_EQ(last().method, QByteArray("GET"));

    ReminderApi reminders(*http);
    answer = R"({"ongoing":[],"completed":[]})";
    ASSERT_TRUE(QCoro::waitFor(reminders.setStatus(QStringLiteral("c 1"), QStringLiteral("r/2"),
                                                   QStringLiteral("PAUSED")))
                    .ok());
    EXPECT_EQ(last().method, QByteArray("PATCH"));
    EXPECT_EQ(last().path(), QByteArray("/api/im/conversations/c%201/reminders/r%2F2"));
    EXPECT_EQ(lastBody(), (QJsonObject{{QStringLiteral("status"), QStringLiteral("PAUSED")}}));
}

// A text send leaves out quotedMessageId while the envelope's quote is nullopt. Setting the quote
// on the same envelope adds it to every later send. A voice payload nests the duration under
// payload.audio.durationMs. A sticker payload nests its source and memeId under payload.sticker.
TEST_F(ImApiWire, SendBodiesCarryTheKindAndAQuoteOnlyWhenSet) {
    ImApi im(*http);
    answer = kMessage;
    ImSendEnvelope e{QStringLiteral("c/1"), QStringLiteral("e1"), QStringLiteral("p1"), QStringLiteral("cm1"),
                     std::nullopt};
    ASSERT_TRUE(QCoro::waitFor(im.sendTextMessage(e, QStringLiteral("hi"))).ok());
    const QJsonObject text = lastBody();
    EXPECT_FALSE(text.contains(QStringLiteral("quotedMessageId")));
    EXPECT_EQ(text.value(QStringLiteral("messageType")).toString(), QStringLiteral("TEXT"));
    EXPECT_EQ(text.value(QStringLiteral("payloadSchema")).toString(), QStringLiteral("text.v1"));
    EXPECT_EQ(text.value(QStringLiteral("payload")).toObject(),
              (QJsonObject{{QStringLiteral("text"), QStringLiteral("hi")}}));
    EXPECT_EQ(text.value(QStringLiteral("clientMessageId")).toString(), QStringLiteral("cm1"));

    e.quotedMessageId = QStringLiteral("m0");
    ASSERT_TRUE(QCoro::waitFor(
                    im.sendVoiceMessage(e, {QStringLiteral("http://x/a.m4a"), QStringLiteral("a.m4a"), 1500}))
                    .ok());
    const QJsonObject voice = lastBody();
    EXPECT_EQ(voice.value(QStringLiteral("quotedMessageId")).toString(), QStringLiteral("m0"));
    EXPECT_EQ(voice.value(QStringLiteral("payloadSchema")).toString(), QStringLiteral("text.voice.v1"));
    EXPECT_EQ(voice.value(QStringLiteral("payload"))
                  .toObject()
                  .value(QStringLiteral("audio"))
                  .toObject()
                  .value(QStringLiteral("durationMs"))
                  .toInt(),
              1500);

    ASSERT_TRUE(QCoro::waitFor(im.sendStickerMessage(e, {QStringLiteral("CUSTOM"), 7})).ok());
    EXPECT_EQ(lastBody().value(QStringLiteral("payload")).toObject(),
              (QJsonObject{{QStringLiteral("sticker"),
                            QJsonObject{{QStringLiteral("source"), QStringLiteral("CUSTOM")},
                                        {QStringLiteral("memeId"), 7}}}}));
}

// The envelope itself succeeds with 200 and code 0, but the decoded message lacks conversationSeq,
// so the call fails with a Validation error. The default-built envelope is fine here because the
// server does not check the request.
TEST_F(ImApiWire, AnAnswerThatFailsItsRecordFailsTheCall) {
    ImApi im(*http);
    answer = R"({"messageId":"m1","conversationId":"c1","messageType":"TEXT"})"; // no conversationSeq
    const Result<ImMessage> r = QCoro::waitFor(im.sendTextMessage({}, QStringLiteral("x")));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Validation);
}

// A nickname of only spaces sends no body at all. Any other nickname has its surrounding spaces
// trimmed before it is sent. The invite code is percent-encoded like the other path ids.
TEST_F(ImApiWire, JoinByInviteSendsANicknameOnlyWhenNotBlank) {
    ImApi im(*http);
    answer = R"({"accountNo":"a1","conversationId":"c1"})";
    ASSERT_TRUE(QCoro::waitFor(im.joinByInvite(QStringLiteral("X Y"), QStringLiteral("   "))).ok());
    EXPECT_EQ(last().path(), QByteArray("/api/im/invites/X%20Y/join"));
    EXPECT_TRUE(last().body.isEmpty());
    ASSERT_TRUE(QCoro::waitFor(im.joinByInvite(QStringLiteral("XY"), QStringLiteral(" Mika "))).ok());
    EXPECT_EQ(lastBody(), (QJsonObject{{QStringLiteral("nickname"), QStringLiteral("Mika")}}));
}

// 101 ids is one over the limit. The call fails before any request is made, which the empty
// request log proves.
TEST_F(ImApiWire, DeleteForMeRefusesMoreThanOneHundredIds) {
    ImApi im(*http);
    QStringList ids;
    for (int i = 0; i < 101; ++i)
        ids.append(QString::number(i));
    EXPECT_FALSE(
        QCoro::waitFor(im.deleteMessagesForMe(QStringLiteral("c1"), ids, QStringLiteral("e1"))).ok());
    EXPECT_EQ(server.requests().size(), 0);
}

// The signature reply has a signature that is only a space, which counts as missing, so the upload
// fails as SIGNATURE_FAILED. The signature request must still have carried the scene and the file
// name as query parameters.
TEST_F(ImApiWire, ASignatureWithoutAFieldFailsAsSignatureFailed) {
    UploadApi upload(*http);
    answer =
        R"({"host":"http://127.0.0.1:1/oss","objectKey":"k","policy":"p","signature":" ","accessKeyId":"a"})";
    const Result<UploadResult> r = QCoro::waitFor(upload.uploadImageFile(
        {QStringLiteral("user_upload"), QStringLiteral("/nonexistent"), QStringLiteral("f.png"), QString()}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, QStringLiteral("Upload signature response is missing required fields."));
    EXPECT_EQ(ImageUploadError::from(r.error())->code, QStringLiteral("SIGNATURE_FAILED"));
    EXPECT_EQ(last().query(), QByteArray("scene=user_upload&fileName=f.png"));
}

TEST(ResolveUploadUrl, SignUrlFirstElseHostAndKeyWithOneSlash) {
    UploadSignatureResponse s;
    s.host = QStringLiteral("https://oss.example//");
    s.objectKey = QStringLiteral("//a/b.png");
    EXPECT_EQ(resolveUploadUrl(s), QStringLiteral("https://oss.example/a/b.png"));
    s.signUrl = QStringLiteral("   ");
    EXPECT_EQ(resolveUploadUrl(s), QStringLiteral("https://oss.example/a/b.png"));
    s.signUrl = QStringLiteral(" https://cdn.example/x ");
    EXPECT_EQ(resolveUploadUrl(s), QStringLiteral("https://cdn.example/x"));
}

} // namespace
