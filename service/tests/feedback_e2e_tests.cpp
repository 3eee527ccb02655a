// Feedback threads over the wire: a user writes to support with a picture, support's reply is pushed
// and counted unread until read, an ended thread takes nothing more, and every bad input is refused.

#include "service_harness.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kiwa::service::testing;

namespace {

class E2eFeedback : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<ServiceProcess>(extraArgs());
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        http = std::make_unique<Http>(service->url);
    }
    virtual QStringList extraArgs() const { return {}; }

    // Uploads a file as the composer does (scene user_upload); returns its object key.
    QString upload(const Session& who, const QString& fileName, const QByteArray& type = "image/png") {
        const QJsonObject sig =
            http->get(u"/api/attachment/oss/signature?scene=user_upload&fileName=%1"_s.arg(fileName),
                      who.accessToken)
                .obj();
        EXPECT_EQ(formUpload(sig, sig.value(u"policy"_s).toString(), type, "bytes of " + fileName.toUtf8()),
                  200);
        return sig.value(u"objectKey"_s).toString();
    }
    Reply submit(const Session& who, const QJsonObject& body) {
        return http->post(u"/api/feedback/submit"_s, body, who.accessToken);
    }
    QString submitText(const Session& who, const QString& text) {
        return submit(who, {{u"content"_s, text}}).obj().value(u"threadId"_s).toString();
    }
    QJsonObject thread(const Session& who, const QString& id) {
        return http->get(u"/api/feedback/threads/"_s + id, who.accessToken)
            .obj()
            .value(u"thread"_s)
            .toObject();
    }
    QJsonArray messages(const Session& who, const QString& id) {
        return http->get(u"/api/feedback/threads/%1/messages"_s.arg(id), who.accessToken)
            .obj()
            .value(u"items"_s)
            .toArray();
    }
    int unread(const Session& who) {
        return http->get(u"/api/feedback/unread-count"_s, who.accessToken).obj().value(u"count"_s).toInt(-1);
    }
    Reply supportReply(const QJsonObject& body) { return http->post(u"/__test/feedback-reply"_s, body); }

    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<Http> http;
};

bool pushedFor(const WsClient& ws, const QString& conversationId) {
    for (const QJsonObject& e : ws.outboxOfType(u"MESSAGE_ACCEPTED"_s))
        if (e.value(u"conversationId"_s).toString() == conversationId)
            return true;
    return false;
}

} // namespace

TEST_F(E2eFeedback, AThreadWithAPictureGetsAPushedSupportReplyThatStaysUnreadUntilRead) {
    const Session a = signIn(*http, u"13900000301"_s);
    WsClient ws;
    ASSERT_TRUE(ws.openWithToken(service->wsUrl, a.accessToken));
    const QString key = upload(a, u"shot.png"_s);
    const Reply submitted = submit(a, {{u"category"_s, u"bug"_s},
                                       {u"content"_s, u"  The map does not load  "_s},
                                       {u"appVersion"_s, u"0.3.23"_s},
                                       {u"deviceInfo"_s, u"Linux 6.1"_s},
                                       {u"screenshotUrls"_s, QJsonArray{key}}});
    ASSERT_EQ(submitted.code(), 0) << submitted.message().toStdString();
    const QString id = submitted.obj().value(u"threadId"_s).toString();
    ASSERT_FALSE(id.isEmpty());

    const QJsonArray list =
        http->get(u"/api/feedback/threads?page=0&size=50"_s, a.accessToken).obj().value(u"items"_s).toArray();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject t = list[0].toObject();
    EXPECT_EQ(t.value(u"threadId"_s).toString(), id);
    EXPECT_EQ(t.value(u"status"_s).toString(), u"OPEN"_s);
    EXPECT_EQ(t.value(u"content"_s).toString(), u"The map does not load"_s);
    EXPECT_EQ(t.value(u"lastMessagePreview"_s).toString(), u"The map does not load"_s);
    EXPECT_EQ(t.value(u"unreadCount"_s).toInt(-1), 0) << "one's own message is read";
    const QString conversationId = t.value(u"conversationId"_s).toString();
    EXPECT_TRUE(waitUntil([&] { return pushedFor(ws, conversationId); }))
        << "the user's other clients hear of it";

    // The picture comes back as an address that serves it.
    const QJsonObject first = messages(a, id)[0].toObject();
    EXPECT_EQ(first.value(u"senderType"_s).toString(), u"USER"_s);
    const QString url = first.value(u"screenshotUrls"_s).toArray()[0].toString();
    ASSERT_TRUE(url.startsWith(service->url + u"/oss/"_s)) << url.toStdString();
    EXPECT_EQ(http->get(url.mid(service->url.size())).raw, QByteArray("bytes of shot.png"));

    // Support answers: pushed on the thread's conversation and counted unread.
    ws.frames.clear();
    ASSERT_EQ(supportReply({{u"userNo"_s, a.userNo}, {u"text"_s, u"We are on it"_s}}).code(), 0);
    ASSERT_TRUE(waitUntil([&] { return pushedFor(ws, conversationId); }));
    EXPECT_EQ(unread(a), 1);
    EXPECT_EQ(thread(a, id).value(u"unreadCount"_s).toInt(), 1);
    EXPECT_EQ(thread(a, id).value(u"lastMessagePreview"_s).toString(), u"We are on it"_s);
    const QJsonArray both = messages(a, id);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[1].toObject().value(u"senderType"_s).toString(), u"SUPPORT"_s);
    EXPECT_EQ(both[1].toObject().value(u"text"_s).toString(), u"We are on it"_s);
    EXPECT_EQ(thread(a, id).value(u"lastMessageSeq"_s).toInt(), 2);

    ASSERT_EQ(http->post(u"/api/feedback/threads/%1/read"_s.arg(id), {}, a.accessToken).code(), 0);
    EXPECT_EQ(unread(a), 0);

    // The support conversation is not one of the user's chats.
    for (const QJsonValue& c : http->get(u"/api/im/conversations"_s, a.accessToken).data().toArray())
        EXPECT_NE(c.toObject().value(u"conversationId"_s).toString(), conversationId);
}

TEST_F(E2eFeedback, AnEndedThreadShowsItsMarkerAndTakesNoMoreMessages) {
    const Session a = signIn(*http, u"13900000302"_s);
    const QString id = submitText(a, u"Please delete my old island"_s);
    ASSERT_EQ(http->post(u"/api/feedback/threads/%1/messages"_s.arg(id), {{u"content"_s, u"Any news?"_s}},
                         a.accessToken)
                  .code(),
              0);
    ASSERT_EQ(http->post(u"/api/feedback/threads/%1/close"_s.arg(id), {{u"reason"_s, u"closed_by_user"_s}},
                         a.accessToken)
                  .code(),
              0);
    EXPECT_EQ(thread(a, id).value(u"status"_s).toString(), u"CLOSED"_s);
    EXPECT_EQ(thread(a, id).value(u"lastMessagePreview"_s).toString(), u"Any news?"_s)
        << "the marker is no preview";
    const QJsonArray items = messages(a, id);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2].toObject().value(u"payload"_s).toObject().value(u"event"_s).toString(),
              u"feedback_closed"_s);
    EXPECT_TRUE(items[0].toObject().value(u"payload"_s).isNull());
    EXPECT_EQ(unread(a), 0) << "the marker is not an unread message";

    EXPECT_EQ(http->post(u"/api/feedback/threads/%1/messages"_s.arg(id), {{u"content"_s, u"Hello?"_s}},
                         a.accessToken)
                  .code(),
              409);
    EXPECT_EQ(http->post(u"/api/feedback/threads/%1/close"_s.arg(id), {}, a.accessToken).code(), 409);
    EXPECT_EQ(supportReply({{u"threadId"_s, id}, {u"text"_s, u"late"_s}}).code(), 409);
    EXPECT_EQ(messages(a, id).size(), 3);
}

TEST_F(E2eFeedback, BadInputIsRefusedWithAnEnvelopeAndWritesNothing) {
    const Session a = signIn(*http, u"13900000303"_s);
    const Session b = signIn(*http, u"13900000304"_s);
    const QString png1 = upload(a, u"1.png"_s), png2 = upload(a, u"2.png"_s), png3 = upload(a, u"3.png"_s),
                  png4 = upload(a, u"4.png"_s), mov1 = upload(a, u"a.MOV"_s, "video/quicktime"),
                  mp42 = upload(a, u"b.mp4"_s, "video/mp4"), theirs = upload(b, u"b.png"_s);
    const QJsonObject chatSig =
        http->get(u"/api/attachment/oss/signature?scene=message_image&fileName=c.png"_s, a.accessToken).obj();
    ASSERT_EQ(formUpload(chatSig, chatSig.value(u"policy"_s).toString(), "image/png", "x"), 200);
    const QString chatKey = chatSig.value(u"objectKey"_s).toString();

    const QString longText(501, u'a');
    struct Case {
        const char* what;
        QJsonObject body;
    };
    const QList<Case> cases{
        {"no content", {{u"category"_s, u"bug"_s}}},
        {"blank content", {{u"content"_s, u"   "_s}}},
        {"501 characters", {{u"content"_s, longText}}},
        {"content not a text", {{u"content"_s, 5}}},
        {"unknown category", {{u"content"_s, u"hi"_s}, {u"category"_s, u"praise"_s}}},
        {"four pictures",
         {{u"content"_s, u"hi"_s}, {u"screenshotUrls"_s, QJsonArray{png1, png2, png3, png4}}}},
        {"two videos", {{u"content"_s, u"hi"_s}, {u"screenshotUrls"_s, QJsonArray{mov1, mp42}}}},
        {"someone else's file", {{u"content"_s, u"hi"_s}, {u"screenshotUrls"_s, QJsonArray{theirs}}}},
        {"a chat upload", {{u"content"_s, u"hi"_s}, {u"screenshotUrls"_s, QJsonArray{chatKey}}}},
        {"a key never uploaded",
         {{u"content"_s, u"hi"_s}, {u"screenshotUrls"_s, QJsonArray{u"user_upload/x"_s}}}},
        {"keys not a list", {{u"content"_s, u"hi"_s}, {u"screenshotUrls"_s, png1}}},
        {"a key not a text", {{u"content"_s, u"hi"_s}, {u"screenshotUrls"_s, QJsonArray{7}}}},
    };
    for (const Case& c : cases) {
        const Reply r = submit(a, c.body);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(r.code(), 400) << c.what;
        EXPECT_FALSE(r.message().isEmpty()) << c.what;
    }
    EXPECT_EQ(http->get(u"/api/feedback/threads"_s, a.accessToken).obj().value(u"total"_s).toInt(-1), 0);

    // Three pictures and a video is the most one message holds; a null category is the default.
    const Reply full = submit(a, {{u"content"_s, u"hi"_s},
                                  {u"category"_s, QJsonValue()},
                                  {u"screenshotUrls"_s, QJsonArray{png1, png2, png3, mov1}}});
    ASSERT_EQ(full.code(), 0) << full.message().toStdString();
    const QString id = full.obj().value(u"threadId"_s).toString();

    // Threads are their owner's only; calls on them check their input too.
    EXPECT_EQ(http->get(u"/api/feedback/threads/"_s + id, b.accessToken).status, 404);
    EXPECT_EQ(http->post(u"/api/feedback/threads/%1/messages"_s.arg(id), {{u"content"_s, u"me too"_s}},
                         b.accessToken)
                  .status,
              404);
    EXPECT_EQ(http->post(u"/api/feedback/threads/%1/close"_s.arg(id), {}, b.accessToken).status, 404);
    EXPECT_EQ(http->post(u"/api/feedback/threads/%1/read"_s.arg(id), {}, b.accessToken).status, 404);
    EXPECT_EQ(http->get(u"/api/feedback/threads/nope/messages"_s, a.accessToken).status, 404);
    EXPECT_EQ(http->get(u"/api/feedback/threads/%1/messages?limit=0"_s.arg(id), a.accessToken).status, 400);
    EXPECT_EQ(http->get(u"/api/feedback/threads?size=abc"_s, a.accessToken).status, 400);
    EXPECT_EQ(
        http->post(u"/api/feedback/threads/%1/messages"_s.arg(id), {{u"content"_s, u""_s}}, a.accessToken)
            .status,
        400);
    EXPECT_EQ(http->request("POST", u"/api/feedback/submit"_s, "not json", a.accessToken).status, 400);
    EXPECT_EQ(http->get(u"/api/feedback/unread-count"_s).status, 401);
    EXPECT_EQ(supportReply({{u"userNo"_s, b.userNo}, {u"text"_s, u"hi"_s}}).status, 404) << "b has no thread";
    EXPECT_EQ(messages(a, id).size(), 1);
    EXPECT_EQ(messages(a, id)[0].toObject().value(u"screenshotUrls"_s).toArray().size(), 4);
}

class E2eFeedbackAutoReply : public E2eFeedback {
    QStringList extraArgs() const override { return {u"--feedback-auto-reply"_s, u"30"_s}; }
};

TEST_F(E2eFeedbackAutoReply, SupportAnswersEachMessageByItself) {
    const Session a = signIn(*http, u"13900000305"_s);
    const QString id = submitText(a, u"Hello support"_s);
    ASSERT_TRUE(waitUntil([&] { return unread(a) == 1; }, 10000));
    EXPECT_EQ(messages(a, id)[1].toObject().value(u"senderType"_s).toString(), u"SUPPORT"_s);
}
