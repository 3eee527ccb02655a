// Over-the-wire tests: each starts a real kiwa-service on an ephemeral loopback port with an in-memory
// database and talks HTTP and WebSocket to it.

#include "service_harness.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kiwa::service::testing;

namespace {

// Builds the body of /api/im/messages/send for a plain text. clientMessageId is what the service
// deduplicates retries on, so each distinct message in a test needs its own.
QJsonObject textSend(const QString& conversationId, const QString& participantId, const QString& clientId, const QString& text) {
    return {{u"conversationId"_s, conversationId},
            {u"senderParticipantId"_s, participantId},
            {u"clientMessageId"_s, clientId},
            {u"messageType"_s, u"TEXT"_s},
            {u"payloadSchema"_s, u"text.v1"_s},
            {u"payload"_s, QJsonObject{{u"text"_s, text}}}};
}

// Reads the caller's own participant id in a conversation from the participant list; an answer
// without myParticipantId yields an empty string.
QString myParticipant(Http& http, const QString& conversationId, const QString& token) {
    return http.get(u"/api/im/conversations/%1/participants?avatarScope=global"_s.arg(conversationId), token)
        .obj()
        .value(u"myParticipantId"_s)
        .toString();
}

// Returns the space card with this spaceNo, or an empty object, so a missing card surfaces as
// failed value checks rather than a crash.
QJsonObject findCard(const QJsonArray& cards, const QString& spaceNo) {
    for (const QJsonValue& c : cards)
        if (c.toObject().value(u"spaceNo"_s).toString() == spaceNo) return c.toObject();
    return {};
}

// What an avatar value is, as the client reads one: an outfit, a half of a pair, a plain mascot, or a
// photo on the web; an empty text for anything else (the old "octo:<colour>" texts among them).
QString avatarKind(const QString& value) {
    // fromJson on text that is not a JSON object gives an empty object, hence the extra check for
    // a leading brace before trusting the type.
    const QJsonObject costume = QJsonDocument::fromJson(value.toUtf8()).object();
    if (value.startsWith(u'{') && costume.value(u"type"_s).toString() == u"octo"_s)
        return u"costume"_s;
    // Pair halves run from preset:1-1 to preset:10-2; preset:11-1 or preset:4-3 match nothing and
    // fall through.
    if (QRegularExpression(u"^preset:([1-9]|10)-[12]$"_s).match(value).hasMatch())
        return u"pair"_s;
    // The mascot counts with or without the preset: prefix, so octopus-pink and
    // preset:octopus-pink are both mascots.
    if (QRegularExpression(u"^(preset:)?octopus-(pink|brown|yellow)$"_s).match(value).hasMatch())
        return u"mascot"_s;
    if (value.startsWith(u"http://"_s) || value.startsWith(u"https://"_s))
        return u"photo"_s;
    return {};
}

// The participant's entry in a conversation's participant list.
QJsonObject participantIn(Http& http, const QString& conversationId, const QString& token,
                          const QString& participantId) {
    // Looks the participant up by id in the global-scope list; an absent id yields an empty
    // object, whose avatar then reads as an empty string.
    const QJsonArray list =
        http.get(u"/api/im/conversations/%1/participants?avatarScope=global"_s.arg(conversationId), token)
            .obj()
            .value(u"participants"_s)
            .toArray();
    for (const QJsonValue& p : list)
        if (p.toObject().value(u"participantId"_s).toString() == participantId)
            return p.toObject();
    return {};
}

// A bare TCP client, for what QNetworkAccessManager never does: trickle a request, sit idle, hold a
// connection open without a request.
class RawClient {
public:
    // Every byte the service sends is appended to received as it arrives, so answered and the
    // prefix checks in the tests see the whole reply so far.
    explicit RawClient(const QString& url) {
        const QUrl u(url);
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received += socket_.readAll(); });
        socket_.connectToHost(u.host(), quint16(u.port()));
    }
    // Waits up to ten seconds for the connection to be established.
    bool waitConnected() {
        return waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000);
    }
    void send(const QByteArray& bytes) { socket_.write(bytes); }
    // True once the socket drops to the unconnected state within the timeout, which is how tests
    // see the service close a connection.
    bool closedByService(int timeoutMs) {
        return waitUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    // A reply head ends with a blank line, so its first occurrence means at least the status line
    // and headers have arrived.
    bool answered(int timeoutMs) {
        return waitUntil([this] { return received.contains("\r\n\r\n"); }, timeoutMs);
    }
    // abort drops the connection at once, which frees the service's place for it.
    void close() { socket_.abort(); }
    QByteArray received;

private:
    QTcpSocket socket_;
};

class E2e : public ::testing::Test {
protected:
    // Every test gets a new service process with an in-memory database, so phone numbers may
    // repeat across tests; a failed start stops the test and prints the service's output.
    void SetUp() override {
        service = std::make_unique<ServiceProcess>(extraArgs());
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        http = std::make_unique<Http>(service->url);
    }
    // Subclasses override this to pass command-line flags to the service they start.
    virtual QStringList extraArgs() const { return {}; }
    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<Http> http;
};

TEST_F(E2e, SignInListSpacesSendPushAckAndPageAfterSeq) {
    const Session a = signIn(*http, u"13900000001"_s);
    const Session b = signIn(*http, u"13900000002"_s);
    ASSERT_FALSE(a.accessToken.isEmpty());
    // An access token has three dot-separated parts.
    EXPECT_EQ(a.accessToken.count(u'.'), 2);
    const Island island = pair(*http, a, b);
    ASSERT_FALSE(island.groupId.isEmpty());

    const QJsonObject cardA = findCard(http->get(u"/api/spaces?avatarScope=global"_s, a.accessToken).data().toArray(), island.spaceNo);
    EXPECT_EQ(cardA.value(u"status"_s).toString(), u"MATCHED"_s);
    EXPECT_EQ(cardA.value(u"group"_s).toObject().value(u"conversationId"_s).toString(), island.groupId);
    EXPECT_EQ(cardA.value(u"partners"_s).toArray().size(), 1);
    EXPECT_TRUE(cardA.value(u"partners"_s).toArray().first().toObject().value(u"claimed"_s).toBool());
    EXPECT_FALSE(island.directAiA.isEmpty());

    WsClient wsA, wsB;
    ASSERT_TRUE(wsA.openWithToken(service->wsUrl, a.accessToken));
    ASSERT_TRUE(wsB.openWithToken(service->wsUrl, b.accessToken));
    // The first frame after opening carries the heartbeat interval the service expects from the
    // client.
    EXPECT_EQ(wsA.frames.first().value(u"payload"_s).toObject().value(u"data"_s).toObject().value(u"heartbeatIntervalMs"_s).toInt(), 25000);

    // Registers a WEB endpoint for A; its id goes into the send below as senderEndpointId.
    const QString endpoint =
        http->post(u"/api/im/endpoints/upsert"_s, {{u"clientType"_s, u"WEB"_s}, {u"installId"_s, u"app-test-1"_s}}, a.accessToken)
            .obj()
            .value(u"endpointId"_s)
            .toString();
    ASSERT_FALSE(endpoint.isEmpty());
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    // before is the group's newest sequence as B sees it, so the message sent next must get before
    // + 1.
    const qint64 before = http->get(u"/api/im/conversations/%1/messages?limit=100"_s.arg(island.groupId), b.accessToken)
                              .obj().value(u"items"_s).toArray().last().toObject().value(u"conversationSeq"_s).toInteger();

    // B has read the island's welcome (the agent's boarding pass), so what B has unread below is new.
    ASSERT_EQ(http->post(u"/api/im/conversations/%1/read"_s.arg(island.groupId),
                         {{u"participantId"_s, myParticipant(*http, island.groupId, b.accessToken)}, {u"readSeq"_s, double(before)}},
                         b.accessToken).code(), 0);

    // Not a greeting or a question: the group agent stays silent, so the unread count and the preview
    // below are this message's alone.
    QJsonObject send = textSend(island.groupId, pA, u"c0ffee00-0000-4000-8000-000000000001"_s, u"low tide on the island"_s);
    send.insert(u"senderEndpointId"_s, endpoint);
    const Reply sent = http->post(u"/api/im/messages/send"_s, send, a.accessToken);
    ASSERT_EQ(sent.code(), 0) << sent.raw.toStdString();
    const QString messageId = sent.obj().value(u"messageId"_s).toString();
    EXPECT_EQ(sent.obj().value(u"conversationSeq"_s).toInteger(), before + 1);

    // Both members are pushed the message; the frames carry a msgId and are acknowledged.
    auto hasMessage = [&](WsClient& ws) {
        for (const QJsonObject& e : ws.outboxOfType(u"MESSAGE_ACCEPTED"_s))
            if (e.value(u"payload"_s).toObject().value(u"message"_s).toObject().value(u"messageId"_s).toString() == messageId)
                return true;
        return false;
    };
    // Waits until both sockets have received the MESSAGE_ACCEPTED for this messageId; the sender's
    // own socket is pushed it too.
    ASSERT_TRUE(waitUntil([&] { return hasMessage(wsA) && hasMessage(wsB); }));
    EXPECT_EQ(wsB.outboxOfType(u"MESSAGE_ACCEPTED"_s).last().value(u"conversationId"_s).toString(), island.groupId);

    // B sees one unread message, pages after the sequence it knew, then marks it read.
    EXPECT_EQ(findCard(http->get(u"/api/spaces"_s, b.accessToken).data().toArray(), island.spaceNo)
                  .value(u"group"_s).toObject().value(u"unreadCount"_s).toInt(), 1);
    // afterSeq returns only what follows before, so the single item is the message just sent and
    // hasMore is false.
    const QJsonObject page =
        http->get(u"/api/im/conversations/%1/messages?afterSeq=%2&limit=50"_s.arg(island.groupId).arg(before), b.accessToken).obj();
    ASSERT_EQ(page.value(u"items"_s).toArray().size(), 1);
    EXPECT_EQ(page.value(u"items"_s).toArray().first().toObject().value(u"messageId"_s).toString(), messageId);
    EXPECT_FALSE(page.value(u"hasMore"_s).toBool());
    const QString pB = myParticipant(*http, island.groupId, b.accessToken);
    // Reading up to before + 1 brings B's unread count back to zero while the card's preview keeps
    // the last text.
    EXPECT_EQ(http->post(u"/api/im/conversations/%1/read"_s.arg(island.groupId),
                         {{u"participantId"_s, pB}, {u"readSeq"_s, double(before + 1)}}, b.accessToken).code(), 0);
    EXPECT_EQ(findCard(http->get(u"/api/spaces"_s, b.accessToken).data().toArray(), island.spaceNo)
                  .value(u"group"_s).toObject().value(u"unreadCount"_s).toInt(), 0);
    EXPECT_EQ(findCard(http->get(u"/api/spaces"_s, b.accessToken).data().toArray(), island.spaceNo)
                  .value(u"group"_s).toObject().value(u"lastMessagePreview"_s).toString(), u"low tide on the island"_s);
}

class E2eFastResend : public E2e {
    QStringList extraArgs() const override { return {u"--ws-resend-ms"_s, u"150"_s}; }
};

TEST_F(E2eFastResend, UnacknowledgedPushIsResentUntilAcknowledged) {
    const Session a = signIn(*http, u"13900000011"_s);
    const Session b = signIn(*http, u"13900000012"_s);
    const Island island = pair(*http, a, b);
    WsClient silent(false);
    ASSERT_TRUE(silent.openWithToken(service->wsUrl, b.accessToken));
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    ASSERT_EQ(http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pA, u"r-1"_s, u"ping"_s), a.accessToken).code(), 0);
    // The same frame (same msgId) arrives again while it is not acknowledged.
    auto copies = [&](const QString& msgId) {
        int n = 0;
        for (const QJsonObject& f : silent.frames)
            if (f.value(u"msgId"_s).toString() == msgId) ++n;
        return n;
    };
    // Waits for the first push, then takes the msgId of the MESSAGE_ACCEPTED event frame; if
    // several arrived, the last one wins.
    ASSERT_TRUE(waitUntil([&] { return !silent.outboxOfType(u"MESSAGE_ACCEPTED"_s).isEmpty(); }));
    QString msgId;
    for (const QJsonObject& f : silent.frames)
        if (f.value(u"type"_s).toString() == u"event"_s &&
            f.value(u"payload"_s).toObject().value(u"data"_s).toObject().value(u"eventType"_s).toString() == u"MESSAGE_ACCEPTED"_s)
            msgId = f.value(u"msgId"_s).toString();
    // With resends every 150 ms a second copy should appear well inside three seconds; resends
    // only come while the frame is unacknowledged, so this client must not acknowledge on its own.
    ASSERT_TRUE(waitUntil([&] { return copies(msgId) >= 2; }, 3000));
    silent.ack(msgId);
    // waitUntil with a predicate that is never true serves as a fixed pause.
    waitUntil([] { return false; }, 300);  // let the ack land
    const int settled = copies(msgId);
    waitUntil([] { return false; }, 600);
    EXPECT_EQ(copies(msgId), settled);  // no more copies after the ack
    // settled counts the original plus its resends; up to three resends before the ack are
    // tolerated.
    EXPECT_LE(settled, 1 + 3);          // bounded
}

TEST_F(E2e, RetriedSendWithSameClientMessageIdReturnsTheSameMessage) {
    const Session a = signIn(*http, u"13900000021"_s);
    const Session b = signIn(*http, u"13900000022"_s);
    const Island island = pair(*http, a, b);
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    const QJsonObject body = textSend(island.groupId, pA, u"7d1f1b8e-1111-4a4a-9a9a-0123456789ab"_s, u"only once"_s);
    const QJsonObject first = http->post(u"/api/im/messages/send"_s, body, a.accessToken).obj();
    // The identical body, clientMessageId included, is posted again; the service answers with the
    // stored message and flags it deduplicated.
    const QJsonObject again = http->post(u"/api/im/messages/send"_s, body, a.accessToken).obj();
    EXPECT_EQ(first.value(u"messageId"_s), again.value(u"messageId"_s));
    EXPECT_EQ(first.value(u"conversationSeq"_s), again.value(u"conversationSeq"_s));
    EXPECT_TRUE(again.value(u"deduplicated"_s).toBool());

    // A batch that repeats it stores only the new item, returned in request order.
    const QJsonArray batch = http->post(u"/api/im/messages/sendBatch"_s,
                                        {{u"messages"_s, QJsonArray{body, textSend(island.groupId, pA, u"b-2"_s, u"second"_s)}}},
                                        a.accessToken).data().toArray();
    // Results keep request order: item 0 is the stored repeat and item 1 takes the very next
    // sequence, showing the repeat used up no sequence number.
    ASSERT_EQ(batch.size(), 2);
    EXPECT_EQ(batch[0].toObject().value(u"messageId"_s), first.value(u"messageId"_s));
    EXPECT_EQ(batch[1].toObject().value(u"conversationSeq"_s).toInteger(), first.value(u"conversationSeq"_s).toInteger() + 1);
    const QJsonArray items =
        http->get(u"/api/im/conversations/%1/messages?limit=200"_s.arg(island.groupId), a.accessToken).obj().value(u"items"_s).toArray();
    int copies = 0;
    // Scans the whole history: the repeated text must appear once and neighbouring sequences must
    // differ by exactly one.
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].toObject().value(u"displayPayload"_s).toObject().value(u"text"_s).toString() == u"only once"_s) ++copies;
        if (i > 0) {  // strictly consecutive sequences
            EXPECT_EQ(items[i].toObject().value(u"conversationSeq"_s).toInteger(),
                      items[i - 1].toObject().value(u"conversationSeq"_s).toInteger() + 1);
        }
    }
    EXPECT_EQ(copies, 1);
}

TEST_F(E2e, TextsWithAnHttpsLinkCarryAPreview) {
    const Session a = signIn(*http, u"13900000025"_s);
    const Session b = signIn(*http, u"13900000026"_s);
    const Island island = pair(*http, a, b);
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    const QJsonObject linked =
        http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pA, u"l-1"_s, u"look https://kelp.example/a?b=1 now"_s),
                   a.accessToken).obj();
    const QJsonObject preview = linked.value(u"displayPayload"_s).toObject().value(u"linkPreview"_s).toObject();
    EXPECT_EQ(preview.value(u"status"_s).toString(), u"OK"_s);
    // The preview URL ends at the space after the link and keeps its query string.
    EXPECT_EQ(preview.value(u"url"_s).toString(), u"https://kelp.example/a?b=1"_s);
    EXPECT_EQ(preview.value(u"host"_s).toString(), u"kelp.example"_s);
    EXPECT_FALSE(preview.value(u"title"_s).toString().isEmpty());
    // Plain http and texts without a link get none.
    for (const QString& text : {u"see http://kelp.example"_s, u"no link here"_s}) {
        // Client ids are l- plus the text's first three characters, l-see and l-no, so neither
        // send is deduplicated against another.
        const QJsonObject plain =
            http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pA, u"l-"_s + text.left(3), text), a.accessToken).obj();
        EXPECT_FALSE(plain.value(u"displayPayload"_s).toObject().contains(u"linkPreview"_s)) << text.toStdString();
    }
}

TEST_F(E2e, RecallWorksInsideTwoMinutesAndAnswers43001After) {
    const Session a = signIn(*http, u"13900000031"_s);
    const Session b = signIn(*http, u"13900000032"_s);
    const Island island = pair(*http, a, b);
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    const QString early = http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pA, u"x-1"_s, u"oops"_s), a.accessToken)
                              .obj().value(u"messageId"_s).toString();
    const QString late = http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pA, u"x-2"_s, u"keep"_s), a.accessToken)
                             .obj().value(u"messageId"_s).toString();
    // B may not recall A's message.
    EXPECT_NE(http->post(u"/api/im/messages/%1/recall"_s.arg(early), {}, b.accessToken).code(), 0);
    // The sender recalls within the window: the message turns RECALLED and its display payload is
    // emptied.
    const Reply recalled = http->post(u"/api/im/messages/%1/recall"_s.arg(early), {{u"operatorEndpointId"_s, u"e"_s}}, a.accessToken);
    ASSERT_EQ(recalled.code(), 0);
    EXPECT_EQ(recalled.obj().value(u"displayStatus"_s).toString(), u"RECALLED"_s);
    EXPECT_EQ(recalled.obj().value(u"displayPayload"_s).toObject(), QJsonObject());

    // Moves the service clock 121000 ms, two minutes and one second, past the recall window for
    // the second message.
    ASSERT_EQ(http->post(u"/__test/clock"_s, {{u"advanceMs"_s, 121000}}).code(), 0);
    const Reply expired = http->post(u"/api/im/messages/%1/recall"_s.arg(late), {}, a.accessToken);
    // The late recall is a business refusal: HTTP 200 with code 43001 inside the envelope.
    EXPECT_EQ(expired.code(), 43001);
    EXPECT_EQ(expired.status, 200);
}

TEST_F(E2e, MissingForgedAndExpiredTokensGet401) {
    const Session a = signIn(*http, u"13900000041"_s);
    ASSERT_EQ(http->get(u"/api/me/profile"_s, a.accessToken).code(), 0);
    QString forged = a.accessToken;
    // Swaps the second-to-last character between A and B, so the signature no longer matches the
    // token.
    forged[forged.size() - 2] = forged[forged.size() - 2] == u'A' ? u'B' : u'A';
    const QStringList parts = a.accessToken.split(u'.');
    // A fixed header text before the real payload, with an empty signature part; the case is named
    // alg none.
    const QString noneAlg = u"eyJhbGciOiJub25lIn0."_s + parts[1] + u"."_s;
    struct Case {
        const char* name;
        QString token;
    };
    for (const Case& c : {Case{"missing", QString()}, Case{"forged signature", forged}, Case{"alg none", noneAlg},
                          Case{"garbage", u"not-a-token"_s}}) {
        const Reply r = http->get(u"/api/me/profile"_s, c.token);
        EXPECT_EQ(r.status, 401) << c.name;
        EXPECT_EQ(r.code(), 401) << c.name;
    }
    // Sixteen minutes on the service clock are enough for the access token to be refused, while
    // the refresh token below is still accepted.
    ASSERT_EQ(http->post(u"/__test/clock"_s, {{u"advanceMs"_s, 16 * 60 * 1000}}).code(), 0);
    const Reply expired = http->get(u"/api/spaces"_s, a.accessToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.code(), 401);

    // The refresh token still works once, rotates, and a spent one answers 400.
    const Reply refreshed = http->post(u"/api/auth/refresh-access-token"_s, {{u"refreshToken"_s, a.refreshToken}});
    // The refresh hands out a new refresh token; presenting the old one afterwards is answered
    // with code 400.
    ASSERT_EQ(refreshed.code(), 0);
    EXPECT_EQ(refreshed.obj().value(u"status"_s).toString(), u"LOGIN_COMPLETED"_s);
    EXPECT_NE(refreshed.obj().value(u"refreshToken"_s).toString(), a.refreshToken);
    EXPECT_EQ(http->get(u"/api/me/profile"_s, refreshed.obj().value(u"accessToken"_s).toString()).code(), 0);
    EXPECT_EQ(http->post(u"/api/auth/refresh-access-token"_s, {{u"refreshToken"_s, a.refreshToken}}).code(), 400);
}

TEST_F(E2e, BadInputIsAnsweredWithAnErrorEnvelope) {
    const Session a = signIn(*http, u"13900000051"_s);
    const Session b = signIn(*http, u"13900000052"_s);
    const Island island = pair(*http, a, b);
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    QJsonObject wrongType = textSend(island.groupId, pA, u"w-1"_s, u"x"_s);
    // The text field is a number here, which send validation rejects with 400.
    wrongType.insert(u"payload"_s, QJsonObject{{u"text"_s, 42}});
    QJsonObject missing = textSend(island.groupId, pA, u"w-2"_s, u"x"_s);
    missing.remove(u"clientMessageId"_s);
    // This text holds a word the service's risk check blocks; that case comes back as HTTP 200
    // with code 400 and the message IM_MESSAGE_RISK_BLOCKED.
    QJsonObject blocked = textSend(island.groupId, pA, u"w-3"_s, u"say kiwa-blocked-word now"_s);
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        int code;
    };
    // About 1.1 MiB of body, which the service refuses with 413.
    const QByteArray huge = "{\"text\":\"" + QByteArray(1100 * 1024, 'a') + "\"}";
    const Case cases[] = {
        {"not JSON", "POST", u"/api/im/messages/send"_s, "{this is not json", 400, 400},
        {"JSON array", "POST", u"/api/im/messages/send"_s, "[1,2,3]", 400, 400},
        {"wrong type", "POST", u"/api/im/messages/send"_s, QJsonDocument(wrongType).toJson(), 400, 400},
        {"missing field", "POST", u"/api/im/messages/send"_s, QJsonDocument(missing).toJson(), 400, 400},
        {"blocked word", "POST", u"/api/im/messages/send"_s, QJsonDocument(blocked).toJson(), 200, 400},
        {"too large", "POST", u"/api/im/messages/send"_s, huge, 413, 413},
        {"unknown path", "GET", u"/api/no/such/thing"_s, {}, 404, 404},
        {"wrong method", "DELETE", u"/api/spaces"_s, {}, 405, 405},
        {"bad query", "GET", u"/api/im/conversations/%1/messages?limit=abc"_s.arg(island.groupId), {}, 400, 400},
        {"not a member", "GET", u"/api/im/conversations/nope/messages"_s, {}, 404, 404},
    };
    // Whatever the status, each answer must still be the service's envelope, with a code, a
    // non-empty message and a data key.
    for (const Case& c : cases) {
        const Reply r = http->request(c.method, c.path, c.body, a.accessToken);
        EXPECT_EQ(r.status, c.status) << c.name << " " << r.raw.left(200).toStdString();
        EXPECT_TRUE(r.isEnvelope()) << c.name;
        EXPECT_EQ(r.code(), c.code) << c.name;
        EXPECT_FALSE(r.message().isEmpty()) << c.name;
        EXPECT_TRUE(r.json.contains(u"data"_s)) << c.name;
    }
    const Reply risk = http->post(u"/api/im/messages/send"_s, blocked, a.accessToken);
    EXPECT_EQ(risk.message(), u"IM_MESSAGE_RISK_BLOCKED"_s);
    // None of it wrote a message, and the service still answers.
    const QJsonArray items =
        http->get(u"/api/im/conversations/%1/messages"_s.arg(island.groupId), a.accessToken).obj().value(u"items"_s).toArray();
    // The island holds no TEXT message at this point, so any TEXT would mean one of the bad
    // requests wrote a message.
    for (const QJsonValue& m : items) EXPECT_NE(m.toObject().value(u"messageType"_s).toString(), u"TEXT"_s);
    // A batch with one bad item writes nothing at all.
    QJsonObject good = textSend(island.groupId, pA, u"g-1"_s, u"fine"_s);
    // The good item is not stored either: the count still matches the list taken before the batch.
    EXPECT_EQ(http->post(u"/api/im/messages/sendBatch"_s, {{u"messages"_s, QJsonArray{good, blocked}}}, a.accessToken).code(), 400);
    EXPECT_EQ(http->get(u"/api/im/conversations/%1/messages"_s.arg(island.groupId), a.accessToken)
                  .obj().value(u"items"_s).toArray().size(), items.size());
    // Deleting more than 100 at once is refused.
    QJsonArray ids;
    // 101 ids, one past the limit of 100.
    for (int i = 0; i < 101; ++i) ids.append(u"m%1"_s.arg(i));
    EXPECT_EQ(http->post(u"/api/im/messages/delete-for-me"_s, {{u"conversationId"_s, island.groupId}, {u"messageIds"_s, ids}},
                         a.accessToken).code(), 400);
}

TEST_F(E2e, WebSocketIsRefusedWithoutAValidBearerProtocol) {
    const Session a = signIn(*http, u"13900000061"_s);
    QString forged = a.accessToken;
    // Replacing the last three characters with abc breaks the signature.
    forged.chop(3);
    forged += u"abc"_s;
    struct Case {
        const char* name;
        QStringList protocols;
    };
    // A connection needs both the orin.im.v1 subprotocol and a bearer.<token> entry; lacking
    // either, or with a bad token, open fails and no ready frame arrives.
    for (const Case& c : {Case{"no bearer", {u"orin.im.v1"_s}}, Case{"forged", {u"orin.im.v1"_s, u"bearer."_s + forged}},
                          Case{"no subprotocol", {u"bearer."_s + a.accessToken}}, Case{"nothing", {}}}) {
        WsClient ws;
        EXPECT_FALSE(ws.open(service->wsUrl, c.protocols, 3000)) << c.name;
        EXPECT_FALSE(ws.readyReceived) << c.name;
    }
    WsClient ok;
    ASSERT_TRUE(ok.openWithToken(service->wsUrl, a.accessToken));
    // The negotiated subprotocol is orin.im.v1, not the bearer entry.
    EXPECT_EQ(ok.socket().subprotocol(), u"orin.im.v1"_s);
    // Pings are answered; presence reports the desktop client.
    ok.socket().sendTextMessage(u"{\"version\":1,\"type\":\"ping\",\"msgId\":\"web-1\",\"ts\":1,\"payload\":{\"data\":{\"sequence\":\"1\",\"appState\":\"fg\"}}}"_s);
    // A ping is answered by a frame whose ackId equals the ping's msgId.
    EXPECT_TRUE(waitUntil([&] {
        for (const QJsonObject& f : ok.frames)
            if (f.value(u"ackId"_s).toString() == u"web-1"_s) return true;
        return false;
    }));
    const QJsonObject presence = http->get(u"/api/me/desktop-presence"_s, a.accessToken).obj();
    EXPECT_TRUE(presence.value(u"online"_s).toBool());
    // This socket is reported as desktop, the same clientType the request log test sees in the /ws
    // query.
    EXPECT_EQ(presence.value(u"clientTypes"_s).toArray(), QJsonArray{u"desktop"_s});
    // The drop hook closes it.
    http->post(u"/__test/drop-ws"_s, {{u"userNo"_s, a.userNo}});
    // The test hook closes A's socket and the client notices the disconnect.
    EXPECT_TRUE(waitUntil([&] { return ok.disconnected; }));
}

TEST_F(E2e, AgentAnswersInPrivateChatAndFollowsReplyModeInGroups) {
    const Session a = signIn(*http, u"13900000071"_s);
    const Session b = signIn(*http, u"13900000072"_s);
    const Island island = pair(*http, a, b);
    WsClient ws;
    ASSERT_TRUE(ws.openWithToken(service->wsUrl, a.accessToken));
    const QString dm = island.directAiA;
    const QString pDm = myParticipant(*http, dm, a.accessToken);
    const QString asked = http->post(u"/api/im/messages/send"_s, textSend(dm, pDm, u"a-1"_s, u"show me a card"_s), a.accessToken)
                              .obj().value(u"messageId"_s).toString();
    // Two accepted messages: A's own question and the agent's answer.
    ASSERT_TRUE(waitUntil([&] { return ws.outboxOfType(u"MESSAGE_ACCEPTED"_s).size() >= 2; }));
    // Exactly one AGENT_REPLY_STARTED, naming the question it answers.
    const QList<QJsonObject> started = ws.outboxOfType(u"AGENT_REPLY_STARTED"_s);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().value(u"payload"_s).toObject().value(u"queryImMessageId"_s).toString(), asked);
    const QJsonObject reply = ws.outboxOfType(u"MESSAGE_ACCEPTED"_s).last().value(u"payload"_s).toObject().value(u"message"_s).toObject();
    EXPECT_EQ(reply.value(u"messageType"_s).toString(), u"CARD"_s);
    EXPECT_EQ(reply.value(u"displayPayload"_s).toObject().value(u"schema"_s).toString(), u"kiwa.card.message.v1"_s);
    const QJsonArray people = http->get(u"/api/im/conversations/%1/participants"_s.arg(dm), a.accessToken)
                                  .obj().value(u"participants"_s).toArray();
    bool fromAgent = false;
    // The reply's sender must be the participant of type AI_AGENT in the direct chat.
    for (const QJsonValue& p : people)
        if (p.toObject().value(u"participantId"_s) == reply.value(u"senderParticipantId"_s))
            fromAgent = p.toObject().value(u"participantType"_s).toString() == u"AI_AGENT"_s;
    EXPECT_TRUE(fromAgent);

    // FREE group: a plain remark is skipped; MENTION_ONLY: silence unless mentioned.
    const QString pG = myParticipant(*http, island.groupId, a.accessToken);
    http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pG, u"g-1"_s, u"just a remark"_s), a.accessToken);
    // In FREE mode the group agent reports a skip for a plain remark instead of answering.
    ASSERT_TRUE(waitUntil([&] { return ws.outboxOfType(u"ASSISTANT_REPLY_SKIPPED"_s).size() == 1; }));
    ASSERT_EQ(http->put(u"/api/spaces/%1/agent/reply-mode"_s.arg(island.spaceNo), {{u"replyMode"_s, u"MENTION_ONLY"_s}},
                        a.accessToken).code(), 0);
    // In MENTION_ONLY mode the unmentioned question brings neither a reply nor a skip; only the
    // mention starts a second reply, the first having been the direct chat's.
    http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pG, u"g-2"_s, u"anyone there?"_s), a.accessToken);
    http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pG, u"g-3"_s, u"@Dezo help"_s), a.accessToken);
    ASSERT_TRUE(waitUntil([&] { return ws.outboxOfType(u"AGENT_REPLY_STARTED"_s).size() == 2; }));
    // The mention's answer is a text containing "- ".
    ASSERT_TRUE(waitUntil([&] {
        const auto last = ws.outboxOfType(u"MESSAGE_ACCEPTED"_s).last().value(u"payload"_s).toObject().value(u"message"_s).toObject();
        return last.value(u"displayPayload"_s).toObject().value(u"text"_s).toString().contains(u"- "_s);
    }));
    // The skip count is still one, so MENTION_ONLY passes over unmentioned messages without any
    // event.
    EXPECT_EQ(ws.outboxOfType(u"ASSISTANT_REPLY_SKIPPED"_s).size(), 1);
}

TEST_F(E2e, AClosedAgentGateHoldsRepliesAfterTheirAnnouncementUntilItOpens) {
    const Session a = signIn(*http, u"13900000073"_s);
    const Session b = signIn(*http, u"13900000074"_s);
    const Island island = pair(*http, a, b);
    WsClient ws;
    ASSERT_TRUE(ws.openWithToken(service->wsUrl, a.accessToken));
    const QString dm = island.directAiA;
    const QString pDm = myParticipant(*http, dm, a.accessToken);
    // open must be a JSON boolean; the string no is refused with 400.
    ASSERT_EQ(http->post(u"/__test/agent-gate"_s, {{u"open"_s, u"no"_s}}).code(), 400);
    ASSERT_EQ(http->post(u"/__test/agent-gate"_s, {{u"open"_s, false}}).code(), 0);
    http->post(u"/api/im/messages/send"_s, textSend(dm, pDm, u"g-1"_s, u"tell me about the tide"_s), a.accessToken);
    // With the gate closed the reply is still announced.
    ASSERT_TRUE(waitUntil([&] { return ws.outboxOfType(u"AGENT_REPLY_STARTED"_s).size() == 1; }));
    // Ten times the agent's delay passes without the reply.
    EXPECT_FALSE(waitUntil([&] { return ws.outboxOfType(u"MESSAGE_ACCEPTED"_s).size() >= 2; }, 500));
    // agentPending counts replies held by the gate: one now, none once it opens and the reply goes
    // out.
    EXPECT_EQ(http->get(u"/__test/stats"_s).obj().value(u"agentPending"_s).toInt(), 1);
    ASSERT_EQ(http->post(u"/__test/agent-gate"_s, {{u"open"_s, true}}).code(), 0);
    EXPECT_TRUE(waitUntil([&] { return ws.outboxOfType(u"MESSAGE_ACCEPTED"_s).size() == 2; }));
    EXPECT_EQ(http->get(u"/__test/stats"_s).obj().value(u"agentPending"_s).toInt(), 0);
}

TEST_F(E2e, FormUploadChecksThePolicyAndServesTheFile) {
    const Session a = signIn(*http, u"13900000081"_s);
    const QJsonObject sig = http->get(u"/api/attachment/oss/signature?scene=message_image&fileName=pic.png"_s, a.accessToken).obj();
    // Each of these fields must be present and non-empty in the signature answer.
    for (const char* field : {"host", "objectKey", "policy", "signature", "accessKeyId", "signUrl"})
        ASSERT_FALSE(sig.value(QString::fromLatin1(field)).toString().isEmpty()) << field;

    auto upload = [&](const QString& policy) {
        // Every upload posts the same fake picture bytes as image/png and varies only the policy.
        return formUpload(sig, policy, "image/png", "\x89PNG fake picture bytes");
    };
    QString tampered = sig.value(u"policy"_s).toString();
    // Changing one character of the policy breaks its signature, so the store answers 403; the
    // untouched policy is accepted with 200.
    tampered[5] = tampered[5] == u'A' ? u'B' : u'A';
    EXPECT_EQ(upload(tampered), 403);
    EXPECT_EQ(upload(sig.value(u"policy"_s).toString()), 200);
    // signUrl is absolute; cutting off the base leaves the path Http::get expects, and the stored
    // bytes come back unchanged.
    const Reply served = http->get(sig.value(u"signUrl"_s).toString().mid(http->base().size()));
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.raw, QByteArray("\x89PNG fake picture bytes"));
}

TEST_F(E2e, InjectedFailuresHitTheNextCallsOnly) {
    const Session a = signIn(*http, u"13900000091"_s);
    // Arms two failures for /api/spaces: the next two calls get HTTP 503 and code 503, the third
    // passes.
    ASSERT_EQ(http->post(u"/__test/fail"_s, {{u"path"_s, u"/api/spaces"_s}, {u"count"_s, 2}, {u"httpStatus"_s, 503}}).code(), 0);
    EXPECT_EQ(http->get(u"/api/spaces"_s, a.accessToken).status, 503);
    EXPECT_EQ(http->get(u"/api/spaces"_s, a.accessToken).code(), 503);
    EXPECT_EQ(http->get(u"/api/spaces"_s, a.accessToken).code(), 0);
    // malformed makes the next answer something that is not an envelope.
    http->post(u"/__test/fail"_s, {{u"path"_s, u"/api/me/profile"_s}, {u"malformed"_s, true}});
    const Reply malformed = http->get(u"/api/me/profile"_s, a.accessToken);
    EXPECT_FALSE(malformed.isEnvelope());
    // A business failure: HTTP 200 carrying the given code and message.
    http->post(u"/__test/fail"_s, {{u"path"_s, u"/api/me/profile"_s}, {u"code"_s, 42001}, {u"message"_s, u"broke"_s}});
    const Reply biz = http->get(u"/api/me/profile"_s, a.accessToken);
    EXPECT_EQ(biz.status, 200);
    EXPECT_EQ(biz.code(), 42001);
    EXPECT_EQ(biz.message(), u"broke"_s);
}

TEST_F(E2e, RequestLogHookKeepsMethodPathAndQueryButNoHeadersOrBodies) {
    const Session a = signIn(*http, u"13900000095"_s);
    // Clearing first leaves only what this test does next; the sign-in before it is gone from the
    // log.
    ASSERT_EQ(http->post(u"/__test/clear-requests"_s, {}).code(), 0);
    EXPECT_EQ(http->get(u"/__test/requests"_s).data().toArray(), QJsonArray());

    // deviceId is given twice and api_tz is percent-encoded; the log keeps the first deviceId and
    // the decoded zone.
    http->get(
        u"/api/spaces?channel=official&version=0.3.23&api_tz=Asia%2FShanghai&deviceId=d-1&deviceId=d-2"_s,
        a.accessToken);
    http->put(u"/api/me/profile?api_lang=zh-CN"_s, {{u"nickname"_s, u"secret-body-text"_s}}, a.accessToken);
    WsClient ws;
    ASSERT_TRUE(ws.openWithToken(service->wsUrl, a.accessToken));

    const Reply log = http->get(u"/__test/requests"_s);
    ASSERT_EQ(log.code(), 0) << log.raw.toStdString();
    const QJsonArray entries = log.data().toArray();
    // Three entries, oldest first: the GET, the PUT and the WebSocket upgrade.
    ASSERT_EQ(entries.size(), 3) << log.raw.toStdString(); // the hook's own calls are not logged
    const QJsonObject spaces = entries[0].toObject();
    EXPECT_EQ(spaces.value(u"method"_s).toString(), u"GET"_s);
    EXPECT_EQ(spaces.value(u"path"_s).toString(), u"/api/spaces"_s);
    EXPECT_EQ(spaces.value(u"query"_s).toObject(), (QJsonObject{{u"channel"_s, u"official"_s},
                                                                {u"version"_s, u"0.3.23"_s},
                                                                {u"api_tz"_s, u"Asia/Shanghai"_s},
                                                                {u"deviceId"_s, u"d-1"_s}}));
    EXPECT_EQ(entries[1].toObject().value(u"method"_s).toString(), u"PUT"_s);
    EXPECT_EQ(entries[1].toObject().value(u"query"_s).toObject().value(u"api_lang"_s).toString(), u"zh-CN"_s);
    EXPECT_EQ(entries[2].toObject().value(u"path"_s).toString(), u"/ws"_s);
    EXPECT_EQ(entries[2].toObject().value(u"query"_s).toObject().value(u"clientType"_s).toString(),
              u"desktop"_s);
    // Neither the bearer token nor the PUT body text may appear anywhere in the log.
    EXPECT_FALSE(log.raw.contains(a.accessToken.toUtf8()));
    EXPECT_FALSE(log.raw.contains("secret-body-text"));

    // limit=1 returns the newest entry, the /ws one.
    EXPECT_EQ(http->get(u"/__test/requests?limit=1"_s).data().toArray(), QJsonArray{entries[2]});
    ASSERT_EQ(http->post(u"/__test/clear-requests"_s, {}).code(), 0);
    EXPECT_TRUE(http->get(u"/__test/requests"_s).data().toArray().isEmpty());
}

TEST_F(E2e, GroupRenameAcceptsTheIslandNameLimit) {
    const Session a = signIn(*http, u"13900000097"_s);
    const Session b = signIn(*http, u"13900000098"_s);
    const Island island = pair(*http, a, b);
    struct Case {
        QString name;
        int code;
    };
    // Each of these characters weighs 2 and the letter a weighs 1, against a limit of 72: 20 × 2 +
    // 32 = 72 passes, 36 × 2 + 1 = 73 is refused.
    const Case cases[] = {
        {QString(36, QChar(0x5C9B)), 0}, // 36 Chinese characters weigh 72
        {QString(72, u'a'), 0},
        {QString(20, QChar(0x5C9B)) + QString(32, u'a'), 0},
        {QString(37, QChar(0x5C9B)), 400}, // 74
        {QString(73, u'a'), 400},
        {QString(36, QChar(0x5C9B)) + u"a"_s, 400},
    };
    for (const Case& c : cases) {
        const Reply r =
            http->request("PATCH", u"/api/im/groups/%1"_s.arg(island.groupId),
                          QJsonDocument(QJsonObject{{u"displayName"_s, c.name}}).toJson(), a.accessToken);
        EXPECT_EQ(r.code(), c.code) << c.name.toStdString() << " " << r.raw.toStdString();
        // Accepted names come back unchanged in displayName.
        if (c.code == 0) {
            EXPECT_EQ(r.obj().value(u"displayName"_s).toString(), c.name);
        }
    }
}

TEST_F(E2e, TextsAndNamesStartingWithAByteOrderMarkAreKeptExactly) {
    const Session a = signIn(*http, u"13900000101"_s);
    const Session b = signIn(*http, u"13900000102"_s);
    const Island island = pair(*http, a, b);
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    const QString bom(QChar(0xFEFF));
    // A lone mark, a leading one, two leading ones and one in the middle; every one must survive
    // untrimmed.
    const QStringList texts{bom, bom + u"hi"_s, bom + bom + u"two"_s, u"mid"_s + bom + u"dle"_s};
    WsClient ws;
    ASSERT_TRUE(ws.openWithToken(service->wsUrl, b.accessToken));
    for (int i = 0; i < texts.size(); ++i) {
        const Reply sent =
            http->post(u"/api/im/messages/send"_s, textSend(island.groupId, pA, u"bom-%1"_s.arg(i), texts[i]),
                       a.accessToken);
        ASSERT_EQ(sent.code(), 0) << sent.raw.toStdString();
        EXPECT_EQ(sent.obj().value(u"displayPayload"_s).toObject().value(u"text"_s).toString(), texts[i])
            << i;
    }
    // limit equals the number sent, and the page must hold exactly those texts in send order.
    const QJsonArray items =
        http->get(u"/api/im/conversations/%1/messages?limit=%2"_s.arg(island.groupId).arg(texts.size()),
                  b.accessToken)
            .obj()
            .value(u"items"_s)
            .toArray();
    ASSERT_EQ(items.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const QJsonObject m = items[i].toObject();
        EXPECT_EQ(m.value(u"displayPayload"_s).toObject().value(u"text"_s).toString(), texts[i]) << i;
        // The preview text keeps the mark too.
        EXPECT_EQ(m.value(u"displayTextPreview"_s).toString(), texts[i]) << i;
    }
    // The pushes to B carry the same texts, in the same order.
    ASSERT_TRUE(waitUntil([&] { return ws.outboxOfType(u"MESSAGE_ACCEPTED"_s).size() >= texts.size(); }));
    for (int i = 0; i < texts.size(); ++i) {
        const QJsonObject pushed = ws.outboxOfType(u"MESSAGE_ACCEPTED"_s)[i].value(u"payload"_s).toObject();
        EXPECT_EQ(pushed.value(u"message"_s)
                      .toObject()
                      .value(u"displayPayload"_s)
                      .toObject()
                      .value(u"text"_s)
                      .toString(),
                  texts[i])
            << i;
    }

    // Profile nicknames and group names keep a leading mark as well, the group name reaching B's
    // space card as its title.
    const QString nickname = bom + u"Mika"_s;
    ASSERT_EQ(http->put(u"/api/me/profile"_s, {{u"nickname"_s, nickname}}, a.accessToken).code(), 0);
    EXPECT_EQ(http->get(u"/api/me/profile"_s, a.accessToken).obj().value(u"nickname"_s).toString(), nickname);
    const QString groupName = bom + u"Reef"_s;
    const Reply renamed =
        http->request("PATCH", u"/api/im/groups/%1"_s.arg(island.groupId),
                      QJsonDocument(QJsonObject{{u"displayName"_s, groupName}}).toJson(), a.accessToken);
    ASSERT_EQ(renamed.code(), 0) << renamed.raw.toStdString();
    EXPECT_EQ(renamed.obj().value(u"displayName"_s).toString(), groupName);
    EXPECT_EQ(findCard(http->get(u"/api/spaces"_s, b.accessToken).data().toArray(), island.spaceNo)
                  .value(u"group"_s)
                  .toObject()
                  .value(u"title"_s)
                  .toString(),
              groupName);
}

TEST_F(E2e, SearchLooksThroughWholeTextsAndTheTextsOfCards) {
    const Session a = signIn(*http, u"13900000111"_s);
    const Session b = signIn(*http, u"13900000112"_s);
    const Island island = pair(*http, a, b);
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    // 150 x's push the keyword far into the text.
    const QString longText = QString(150, u'x') + u" the kelpforest is at the end"_s;
    const QString textId = http->post(u"/api/im/messages/send"_s,
                                      textSend(island.groupId, pA, u"s-1"_s, longText), a.accessToken)
                               .obj()
                               .value(u"messageId"_s)
                               .toString();
    const QJsonObject card{
        {u"schema"_s, u"kiwa.card.message.v1"_s},
        {u"fallbackText"_s, u"Pick a plan"_s},
        {u"card"_s,
         QJsonObject{
             {u"data"_s,
              QJsonObject{{u"title"_s, u"Weekend on the reef"_s},
                          {u"items"_s, QJsonArray{QJsonObject{
                                           {u"title"_s, u"Snorkel trip"_s},
                                           {u"action"_s, QJsonObject{{u"text"_s, u"hiddenword"_s}}}}}}}}}}};
    // Posts a card as the group's agent through the test hook; its title, item title and
    // fallbackText are searched, the action text is not.
    const Reply posted = http->post(u"/__test/post-message"_s, {{u"conversationId"_s, island.groupId},
                                                                {u"as"_s, u"agent"_s},
                                                                {u"messageType"_s, u"CARD"_s},
                                                                {u"payload"_s, card}});
    ASSERT_EQ(posted.code(), 0) << posted.raw.toStdString();
    const QString cardId = posted.obj().value(u"messageId"_s).toString();

    // Returns the ids of B's search hits for a keyword, percent-encoded into the query.
    auto found = [&](const QString& keyword) {
        QStringList ids;
        const Reply r = http->get(u"/api/im/conversations/%1/messages/search?keyword=%2"_s.arg(
                                      island.groupId, QString::fromLatin1(QUrl::toPercentEncoding(keyword))),
                                  b.accessToken);
        EXPECT_EQ(r.code(), 0) << r.raw.toStdString();
        for (const QJsonValue& m : r.obj().value(u"items"_s).toArray())
            ids.append(m.toObject().value(u"messageId"_s).toString());
        return ids;
    };
    EXPECT_EQ(found(u"kelpforest"_s), QStringList{textId}); // past the preview's first 119 characters
    // Search ignores case and matches a phrase with its space.
    EXPECT_EQ(found(u"KELPFOREST IS"_s), QStringList{textId});
    EXPECT_EQ(found(u"snorkel"_s), QStringList{cardId});
    EXPECT_EQ(found(u"Weekend on"_s), QStringList{cardId});
    EXPECT_EQ(found(u"plan"_s), QStringList{cardId});
    // The text [card] matches nothing, though the card exists.
    EXPECT_TRUE(found(u"[card]"_s).isEmpty());
    EXPECT_TRUE(found(u"hiddenword"_s).isEmpty()); // what a tap would send is not shown
}

TEST_F(E2e, WebSocketClientSendingAnOversizedMessageIsClosedWhileOthersKeepWorking) {
    const Session a = signIn(*http, u"13900000121"_s);
    const Session b = signIn(*http, u"13900000122"_s);
    WsClient good;
    ASSERT_TRUE(good.openWithToken(service->wsUrl, a.accessToken));
    // Sends a ping with this msgId and waits for the frame that acknowledges it.
    auto pingAnswered = [&](WsClient& ws, const QString& id) {
        ws.socket().sendTextMessage(
            u"{\"version\":1,\"type\":\"ping\",\"msgId\":\"%1\",\"ts\":1,\"payload\":{\"data\":{}}}"_s.arg(
                id));
        return waitUntil([&] {
            for (const QJsonObject& f : ws.frames)
                if (f.value(u"ackId"_s).toString() == id)
                    return true;
            return false;
        });
    };
    struct Case {
        const char* name;
        qsizetype bytes;
        quint64 frameBytes; // the client splits the message into frames of this size
    };
    // 4 MiB sent as one frame, the 64 MiB frame size exceeding the message, and 256 KiB split into
    // 1024-byte frames; both must end in a too-much-data close.
    for (const Case& c : {Case{"one large frame", 4 * 1024 * 1024, 64 * 1024 * 1024},
                          Case{"many small frames", 256 * 1024, 1024}}) {
        WsClient offender;
        ASSERT_TRUE(offender.openWithToken(service->wsUrl, b.accessToken)) << c.name;
        offender.socket().setOutgoingFrameSize(c.frameBytes);
        // Each x encodes as one byte, so the character count is the byte count.
        offender.socket().sendTextMessage(QString(c.bytes, u'x'));
        EXPECT_TRUE(waitUntil([&] { return offender.disconnected; }, 20000)) << c.name;
        EXPECT_EQ(offender.socket().closeCode(), QWebSocketProtocol::CloseCodeTooMuchData) << c.name;
        // The other client's ping still gets its ack after each offender is dropped.
        EXPECT_TRUE(pingAnswered(good, QString::fromLatin1(c.name))) << c.name;
    }
    // An ordinary client message still goes through, and the offender may come back.
    WsClient back;
    ASSERT_TRUE(back.openWithToken(service->wsUrl, b.accessToken));
    EXPECT_TRUE(pingAnswered(back, u"after"_s));
    // Two connections remain, good and back; both offenders were destroyed at the end of their
    // loop iterations.
    EXPECT_EQ(http->get(u"/__test/stats"_s).obj().value(u"connections"_s).toInt(), 2);
}

TEST_F(E2e, UploadsAreServedInlineOnlyForThePictureVoiceAndStickerTypes) {
    const Session a = signIn(*http, u"13900000131"_s);
    struct Case {
        const char* fileName;
        QByteArray declared;
        QByteArray served; // empty: served as a download
    };
    // Only JPEG, PNG, GIF, WebP and MP4 audio are served inline under their own type; html, svg,
    // javascript and unknown bytes become downloads.
    const Case cases[] = {
        {"photo.jpg", "image/jpeg", "image/jpeg"},
        {"photo.png", "image/png", "image/png"},
        {"sticker.gif", "image/gif", "image/gif"},
        {"sticker.webp", "image/webp", "image/webp"},
        {"voice.m4a", "audio/mp4", "audio/mp4"},
        {"voice.m4a", "application/octet-stream", "audio/mp4"}, // named by its extension
        {"page.html", "text/html", {}},
        {"page.png", "text/html; charset=utf-8", {}}, // the declared type wins over the name
        {"vector.svg", "image/svg+xml", {}},
        {"script.js", "application/javascript", {}},
        {"data.bin", "application/octet-stream", {}},
    };
    for (const Case& c : cases) {
        const QJsonObject sig =
            http->get(u"/api/attachment/oss/signature?scene=user_upload&fileName=%1"_s.arg(
                          QLatin1String(c.fileName)),
                      a.accessToken)
                .obj();
        // Every upload stores the same markup body, so only the headers decide how a browser
        // treats it.
        ASSERT_EQ(formUpload(sig, sig.value(u"policy"_s).toString(), c.declared,
                             "<html><script>alert(1)</script></html>"),
                  200)
            << c.fileName;
        const Reply served = http->get(sig.value(u"signUrl"_s).toString().mid(http->base().size()));
        EXPECT_EQ(served.status, 200) << c.fileName;
        EXPECT_EQ(served.raw, QByteArray("<html><script>alert(1)</script></html>")) << c.fileName;
        // nosniff and the absent CORS header are expected for every type.
        EXPECT_EQ(served.header("X-Content-Type-Options"), "nosniff") << c.fileName;
        EXPECT_FALSE(served.hasHeader("Access-Control-Allow-Origin")) << c.fileName;
        // Downloads come as application/octet-stream with an attachment disposition; inline types
        // carry their content type and no disposition.
        if (c.served.isEmpty()) {
            EXPECT_EQ(served.header("Content-Type"), "application/octet-stream") << c.fileName;
            EXPECT_TRUE(served.header("Content-Disposition").startsWith("attachment")) << c.fileName;
        } else {
            EXPECT_EQ(served.header("Content-Type"), c.served) << c.fileName;
            EXPECT_FALSE(served.hasHeader("Content-Disposition")) << c.fileName;
        }
    }
}

class E2eShortTimeouts : public E2e {
    QStringList extraArgs() const override {
        return {u"--request-timeout-ms"_s, u"300"_s, u"--idle-timeout-ms"_s, u"600"_s};
    }
};

TEST_F(E2eShortTimeouts, TrickledRequestsAndIdleConnectionsAreClosed) {
    // One byte every 20 ms of a request head that never ends.
    RawClient trickler(service->url);
    ASSERT_TRUE(trickler.waitConnected());
    const QByteArray head = "GET /api/spaces HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    trickler.send(head);
    // Every 20 ms one more byte of X-Slow: 1\r\n goes out, cycling through its 11 bytes, so the
    // head never reaches its blank line.
    QTimer drip;
    int sent = 0;
    QObject::connect(&drip, &QTimer::timeout,
                     [&] { trickler.send(QByteArray(1, "X-Slow: 1\r\n"[sent++ % 11])); });
    drip.start(20);
    // With a 300 ms request timeout the service answers 408 and closes long before the 20 s wait
    // runs out.
    EXPECT_TRUE(trickler.closedByService(20000));
    drip.stop();
    EXPECT_TRUE(trickler.received.startsWith("HTTP/1.1 408")) << trickler.received.toStdString();

    // Connected, but never a byte.
    RawClient silent(service->url);
    ASSERT_TRUE(silent.waitConnected());
    // A connection that sends nothing is closed without any answer.
    EXPECT_TRUE(silent.closedByService(20000));
    EXPECT_TRUE(silent.received.isEmpty());

    // Answered, then idle: closed after the answer.
    RawClient once(service->url);
    ASSERT_TRUE(once.waitConnected());
    // A complete request gets its 404, and the connection is then closed for idling past 600 ms.
    once.send("GET /api/no/such/thing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(once.answered(10000));
    EXPECT_TRUE(once.received.startsWith("HTTP/1.1 404")) << once.received.toStdString();
    EXPECT_TRUE(once.closedByService(20000));

    // A request sent in full is served as before.
    EXPECT_EQ(http->get(u"/api/no/such/thing"_s).status, 404);
}

class E2eSmallConnectionCap : public E2e {
    QStringList extraArgs() const override { return {u"--max-connections"_s, u"3"_s}; }
};

TEST_F(E2eSmallConnectionCap, ConnectionsBeyondTheCapWaitUntilOneCloses) {
    const Session a = signIn(*http, u"13900000141"_s);
    http.reset(); // its kept-alive connection would take a place
    const QByteArray request = "GET /api/no/such/thing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The WebSocket plus first and second fill the cap of three.
    auto ws = std::make_unique<WsClient>();
    ASSERT_TRUE(ws->openWithToken(service->wsUrl, a.accessToken));
    RawClient first(service->url), second(service->url);
    ASSERT_TRUE(first.waitConnected());
    ASSERT_TRUE(second.waitConnected());
    first.send(request);
    ASSERT_TRUE(first.answered(10000)); // both are accepted: three places taken
    second.send(request);
    ASSERT_TRUE(second.answered(10000));

    RawClient waiting(service->url);
    // Sent while the cap is full, this request gets no answer within 500 ms.
    waiting.send(request);
    EXPECT_FALSE(waiting.answered(500));
    // Closing first frees a place, and the waiting connection is then served.
    first.close();
    ASSERT_TRUE(waiting.answered(10000));
    EXPECT_TRUE(waiting.received.startsWith("HTTP/1.1 404"));

    // A WebSocket holds a place too.
    RawClient next(service->url);
    next.send(request);
    EXPECT_FALSE(next.answered(500));
    // Destroying the WebSocket client is what frees the place for next.
    ws.reset();
    ASSERT_TRUE(next.answered(10000));
}

TEST(E2eDescriptors, RunningOutOfDescriptorsNeitherSpinsNorStopsAccepting) {
    ServiceProcess service({u"--max-connections"_s, u"1000"_s}, 48);
    ASSERT_TRUE(service.ok()) << service.output().toStdString();
    std::vector<std::unique_ptr<RawClient>> clients;
    // Opens seventy raw connections at once and waits only for the first to connect.
    for (int i = 0; i < 70; ++i)
        clients.push_back(std::make_unique<RawClient>(service.url));
    ASSERT_TRUE(clients.front()->waitConnected());
    waitUntil([] { return false; }, 300); // let the service take what it can

    // Busy retrying accept() it would use a core; waiting, almost nothing.
    QElapsedTimer wall;
    wall.start();
    // The service's CPU time over a 1.5 s pause must stay below a quarter of the wall time, under
    // 0.375 s for 1.5 s.
    const double before = service.cpuSeconds();
    waitUntil([] { return false; }, 1500);
    const double used = service.cpuSeconds() - before;
    EXPECT_LT(used, 0.25 * double(wall.elapsed()) / 1000.0) << used << " s of CPU";

    // Dropping every client frees the descriptors; a fresh request must then be answered, so
    // accepting resumed.
    clients.clear();
    Http http(service.url);
    EXPECT_EQ(http.get(u"/api/no/such/thing"_s).status, 404);
}

// An avatar chosen inside an island, for the island's agent, or as the profile picture shows at once in
// the space cards, the participant lists and the profile, and reaches the island's members over the
// realtime connection.
TEST_F(E2e, AChangedAvatarShowsEverywhereAtOnceAndIsPushedToTheIsland) {
    // The phone numbers repeat the recall test's; each test runs against its own fresh service.
    const Session a = signIn(*http, u"13900000031"_s);
    const Session b = signIn(*http, u"13900000032"_s);
    const Island island = pair(*http, a, b);
    ASSERT_FALSE(island.groupId.isEmpty());
    const QString pA = myParticipant(*http, island.groupId, a.accessToken);
    const QString pB = myParticipant(*http, island.groupId, b.accessToken);
    WsClient wsB;
    ASSERT_TRUE(wsB.openWithToken(service->wsUrl, b.accessToken));
    // Waits for a PARTICIPANT_UPDATED push to B in the group naming this participant with exactly
    // this avatar.
    const auto pushed = [&](const QString& participantId, const QString& avatar) {
        return waitUntil([&] {
            for (const QJsonObject& e : wsB.outboxOfType(u"PARTICIPANT_UPDATED"_s)) {
                const QJsonObject p = e.value(u"payload"_s).toObject();
                if (e.value(u"conversationId"_s).toString() == island.groupId &&
                    p.value(u"participantId"_s).toString() == participantId &&
                    p.value(u"avatar"_s).toString() == avatar)
                    return true;
            }
            return false;
        });
    };
    // Reads the viewer's card for this island with global avatar scope.
    const auto cardOf = [&](const Session& who) {
        return findCard(http->get(u"/api/spaces?avatarScope=global"_s, who.accessToken).data().toArray(),
                        island.spaceNo);
    };

    // A dresses up inside the island: B's card and both participant lists carry it, and B is told.
    const QString outfit = uR"({"type":"octo","body":"c04","expression":"w12","hat":"h20"})"_s;
    // The avatar is set on A's membership of this space only, through the space's me path.
    ASSERT_EQ(
        http->put(u"/api/spaces/%1/me"_s.arg(island.spaceNo), {{u"avatar"_s, outfit}}, a.accessToken).code(),
        0);
    EXPECT_EQ(cardOf(b).value(u"partners"_s).toArray().first().toObject().value(u"avatarId"_s).toString(),
              outfit);
    EXPECT_EQ(cardOf(a).value(u"myPerson"_s).toObject().value(u"avatarId"_s).toString(), outfit);
    EXPECT_EQ(participantIn(*http, island.groupId, b.accessToken, pA).value(u"avatar"_s).toString(), outfit);
    // The outfit also shows in A's direct chat with the island's agent.
    EXPECT_EQ(participantIn(*http, island.directAiA, a.accessToken,
                            myParticipant(*http, island.directAiA, a.accessToken))
                  .value(u"avatar"_s)
                  .toString(),
              outfit);
    EXPECT_TRUE(pushed(pA, outfit));

    // The agent gets a mascot: the same three places, and the push names the agent.
    ASSERT_EQ(http->put(u"/api/spaces/%1/agent"_s.arg(island.spaceNo),
                        {{u"avatar"_s, u"preset:octopus-pink"_s}}, a.accessToken)
                  .code(),
              0);
    EXPECT_EQ(cardOf(b).value(u"agent"_s).toObject().value(u"avatar"_s).toString(), u"preset:octopus-pink"_s);
    // Finds the agent among the group's participants by its AI_AGENT type and checks its avatar
    // there.
    QString agentId;
    for (const QJsonValue& p :
         http->get(u"/api/im/conversations/%1/participants"_s.arg(island.groupId), b.accessToken)
             .obj()
             .value(u"participants"_s)
             .toArray())
        if (p.toObject().value(u"participantType"_s).toString() == u"AI_AGENT"_s) {
            agentId = p.toObject().value(u"participantId"_s).toString();
            EXPECT_EQ(p.toObject().value(u"avatar"_s).toString(), u"preset:octopus-pink"_s);
        }
    ASSERT_FALSE(agentId.isEmpty());
    EXPECT_TRUE(pushed(agentId, u"preset:octopus-pink"_s));

    // A new profile picture: the profile shows it, the island where B still wears the profile's (none
    // chosen there) follows it, and A's island outfit stays when A changes profile pictures.
    const Reply profileB = http->put(u"/api/me/profile"_s, {{u"avatar"_s, u"preset:4-2"_s}}, b.accessToken);
    // B has chosen nothing inside the island, so the island's view of B follows the new profile
    // picture.
    ASSERT_EQ(profileB.code(), 0);
    EXPECT_EQ(profileB.obj().value(u"avatar"_s).toString(), u"preset:4-2"_s);
    EXPECT_EQ(http->get(u"/api/me/profile"_s, b.accessToken).obj().value(u"avatar"_s).toString(),
              u"preset:4-2"_s);
    EXPECT_EQ(cardOf(a).value(u"partners"_s).toArray().first().toObject().value(u"avatarId"_s).toString(),
              u"preset:4-2"_s);
    EXPECT_EQ(participantIn(*http, island.groupId, a.accessToken, pB).value(u"avatar"_s).toString(),
              u"preset:4-2"_s);
    EXPECT_TRUE(pushed(pB, u"preset:4-2"_s));
    // A's profile change does not displace the outfit A chose inside the island.
    ASSERT_EQ(http->put(u"/api/me/profile"_s, {{u"avatar"_s, u"preset:4-1"_s}}, a.accessToken).code(), 0);
    EXPECT_EQ(cardOf(b).value(u"partners"_s).toArray().first().toObject().value(u"avatarId"_s).toString(),
              outfit);
}

class E2eDemo : public E2e {
    QStringList extraArgs() const override { return {u"--seed"_s, u"demo"_s}; }
};

TEST_F(E2eDemo, DemoUserSignsInWithThePrintedCodeToALivedInWorld) {
    // The demo seed prints the sign-in code to the service output.
    EXPECT_TRUE(service->output().contains(u"code 123456"_s));
    http->request("POST", u"/api/auth/send-otp?phoneNumber=13800138000&areaCode=86"_s);
    const Reply r = http->request("POST", u"/api/auth/verify-otp?phoneNumber=13800138000&otp=123456&areaCode=86"_s);
    ASSERT_EQ(r.code(), 0);
    const QString token = r.obj().value(u"accessToken"_s).toString();
    const QJsonArray spaces = r.obj().value(u"spaces"_s).toArray();
    ASSERT_EQ(spaces.size(), 3);
    int unread = 0;
    QSet<QString> kinds;
    int total = 0;
    bool quote = false;
    for (const QJsonValue& v : spaces) {
        const QJsonObject card = v.toObject();
        unread += card.value(u"group"_s).toObject().value(u"unreadCount"_s).toInt();
        QString before;
        // Pages backwards through each group, beforeSeq set to nextCursor, until hasMore is false,
        // counting messages, their types and any quote.
        for (;;) {
            const QJsonObject page = http->get(u"/api/im/conversations/%1/messages?limit=100%2"_s.arg(
                                                   card.value(u"group"_s).toObject().value(u"conversationId"_s).toString(),
                                                   before.isEmpty() ? QString() : u"&beforeSeq="_s + before),
                                               token).obj();
            for (const QJsonValue& m : page.value(u"items"_s).toArray()) {
                kinds.insert(m.toObject().value(u"messageType"_s).toString());
                quote = quote || m.toObject().contains(u"quotedMessage"_s);
                ++total;
            }
            if (!page.value(u"hasMore"_s).toBool()) break;
            before = page.value(u"nextCursor"_s).toString();
        }
    }
    // The demo world must have unread messages, at least 200 messages in all, a quote, and every
    // listed type.
    EXPECT_GT(unread, 0);
    EXPECT_GE(total, 200);
    EXPECT_TRUE(quote);
    for (const QString& k : {u"TEXT"_s, u"IMAGE"_s, u"VOICE"_s, u"CARD"_s, u"STICKER"_s}) EXPECT_TRUE(kinds.contains(k)) << k.toStdString();
    EXPECT_EQ(http->get(u"/api/me/profile"_s, token).obj().value(u"nickname"_s).toString(), u"Mika"_s);
}

// The demo world wears what the client draws: every person and agent avatar is an outfit, a pair half,
// a mascot or a photo this service serves; Mika and Juno share one pair, and Mika wears an outfit of
// her own on Rin's Reef.
TEST_F(E2eDemo, EveryoneInTheDemoWorldWearsAnAvatarTheClientDraws) {
    http->request("POST", u"/api/auth/send-otp?phoneNumber=13800138000&areaCode=86"_s);
    const QString token =
        http->request("POST", u"/api/auth/verify-otp?phoneNumber=13800138000&otp=123456&areaCode=86"_s)
            .obj()
            .value(u"accessToken"_s)
            .toString();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(http->get(u"/api/me/profile"_s, token).obj().value(u"avatar"_s).toString(), u"preset:1-1"_s);
    const QJsonArray cards = http->get(u"/api/spaces?avatarScope=global"_s, token).data().toArray();
    ASSERT_EQ(cards.size(), 3);
    // Cards are keyed by agent name, Dezo, Bubbles and Inky, to check single islands below.
    QHash<QString, QJsonObject> byTitle; // by the agent's name
    QSet<QString> kinds;
    for (const QJsonValue& v : cards) {
        const QJsonObject card = v.toObject();
        byTitle.insert(card.value(u"agent"_s).toObject().value(u"name"_s).toString(), card);
        // Collects the agent's avatar, the user's own and each partner's from the card, then every
        // non-SYSTEM participant's from the group.
        QStringList avatars{card.value(u"agent"_s).toObject().value(u"avatar"_s).toString(),
                            card.value(u"myPerson"_s).toObject().value(u"avatarId"_s).toString()};
        for (const QJsonValue& partner : card.value(u"partners"_s).toArray())
            avatars.append(partner.toObject().value(u"avatarId"_s).toString());
        const QString group = card.value(u"group"_s).toObject().value(u"conversationId"_s).toString();
        for (const QJsonValue& p :
             http->get(u"/api/im/conversations/%1/participants?avatarScope=global"_s.arg(group), token)
                 .obj()
                 .value(u"participants"_s)
                 .toArray())
            if (p.toObject().value(u"participantType"_s).toString() != u"SYSTEM"_s)
                avatars.append(p.toObject().value(u"avatar"_s).toString());
        for (const QString& avatar : avatars) {
            // Every avatar must be one of the four kinds avatarKind knows, and all four must
            // appear across the world.
            EXPECT_FALSE(avatarKind(avatar).isEmpty()) << avatar.toStdString();
            kinds.insert(avatarKind(avatar));
        }
    }
    EXPECT_EQ(kinds, (QSet<QString>{u"costume"_s, u"pair"_s, u"mascot"_s, u"photo"_s}));

    // On Dezo's island the user and the partner wear the two halves of pair 1.
    const QJsonObject dezo = byTitle.value(u"Dezo"_s);
    EXPECT_EQ(dezo.value(u"myPerson"_s).toObject().value(u"avatarId"_s).toString(), u"preset:1-1"_s);
    EXPECT_EQ(dezo.value(u"partners"_s).toArray().first().toObject().value(u"avatarId"_s).toString(),
              u"preset:1-2"_s);
    EXPECT_EQ(
        avatarKind(
            byTitle.value(u"Bubbles"_s).value(u"myPerson"_s).toObject().value(u"avatarId"_s).toString()),
        u"costume"_s);

    // Tao's photo is an upload on this very service, reachable at the address the card gives.
    QString photo;
    // The photo is the partner avatar on Inky's island that reads as photo; it must point at this
    // service's /oss/ path and be served with status 200.
    for (const QJsonValue& partner : byTitle.value(u"Inky"_s).value(u"partners"_s).toArray())
        if (avatarKind(partner.toObject().value(u"avatarId"_s).toString()) == u"photo"_s)
            photo = partner.toObject().value(u"avatarId"_s).toString();
    ASSERT_TRUE(photo.startsWith(service->url + u"/oss/"_s)) << photo.toStdString();
    const Reply picture = http->get(photo.mid(service->url.size()));
    EXPECT_EQ(picture.status, 200);
    EXPECT_TRUE(picture.raw.startsWith("GIF89a"));
}

}  // namespace
