// Friends over the wire: two (or more) people find each other, ask, answer and end up on one island,
// against a real kiwa-service on loopback.

#include "service_harness.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kiwa::service::testing;

namespace {

// Reads the user's six-digit number from their own profile, so each call is a separate GET made
// with that user's token. If the field is absent, toString yields an empty string rather than
// failing here.
QString kiwaNoOf(Http& http, const Session& who) {
    return http.get(u"/api/me/profile"_s, who.accessToken).obj().value(u"kiwaNo"_s).toString();
}

// Scans the space cards for the one whose spaceNo matches and returns the first match. When none
// matches it returns an empty object, so later value() lookups give empty strings and the EXPECTs
// fail instead of crashing.
QJsonObject cardOf(const QJsonArray& cards, const QString& spaceNo) {
    for (const QJsonValue& c : cards)
        if (c.toObject().value(u"spaceNo"_s).toString() == spaceNo)
            return c.toObject();
    return {};
}

// The data of every signal frame named `event` a client has received.
QList<QJsonValue> signalsOf(const WsClient& ws, const QString& event) {
    QList<QJsonValue> out;
    for (const QJsonObject& f : ws.frames) {
        const QJsonObject payload = f.value(u"payload"_s).toObject();
        // Only frames of type "event" count, and the event name sits inside payload rather than at
        // the top level, so both checks are needed. The list covers frames received so far, which
        // is why callers poll it through waitUntil.
        if (f.value(u"type"_s).toString() == u"event"_s && payload.value(u"event"_s).toString() == event)
            out.append(payload.value(u"data"_s));
    }
    return out;
}

// True on the first CONVERSATION_CREATED entry in the client's outbox that carries the given
// conversation id, and false if no such entry has arrived yet.
bool hasCreated(const WsClient& ws, const QString& conversationId) {
    for (const QJsonObject& e : ws.outboxOfType(u"CONVERSATION_CREATED"_s))
        if (e.value(u"conversationId"_s).toString() == conversationId)
            return true;
    return false;
}

// Each test starts its own service process with the arguments from extraArgs, then points an Http
// client at its url. The derived fixtures change budgets or seed data only by overriding
// extraArgs. SetUp calls it virtually on a fully constructed object, so the override takes effect.
class E2eFriends : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<ServiceProcess>(extraArgs());
        // A fatal failure here ends SetUp and makes gtest skip the test body, printing the
        // service's output so a failed start can be diagnosed.
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        http = std::make_unique<Http>(service->url);
    }
    // Budgets high enough for the tests that are not about them, and sign-ins that outlive a week moved
    // on the clock.
    virtual QStringList extraArgs() const {
        QStringList args{u"--share-base"_s, u"https://kiwa.example/"_s};
        // A 2592000 s access lifetime is 30 days, longer than the seven days plus one second that
        // the expiry test moves the clock. Overriding fixtures replace this whole list rather than
        // extending it, so their tests run without the share base and without this lifetime.
        args << u"--friend-requests-per-minute"_s << u"100"_s << u"--access-ttl-s"_s << u"2592000"_s;
        return args;
    }

    // Sends a friend request. The body names the target by exactly one of kiwaNo, phone or token,
    // with token also needing a channel; the refusal table shows that two targets or none are
    // answered with 400.
    Reply ask(const Session& from, const QJsonObject& body) {
        return http->post(u"/api/friend/requests"_s, body, from.accessToken);
    }
    // Posts an empty body to /api/friend/requests/<id>/<verb>. The verbs used in this file are
    // accept, ignore and dismiss.
    Reply act(const Session& who, qint64 requestId, const QString& verb) {
        return http->post(u"/api/friend/requests/%1/%2"_s.arg(requestId).arg(verb), {}, who.accessToken);
    }
    // `which` is appended to the path: empty gives the caller's received requests, and "/sent"
    // gives the requests the caller sent.
    QJsonArray inbox(const Session& who, const QString& which = {}) {
        return http->get(u"/api/friend/requests"_s + which, who.accessToken).data().toArray();
    }
    // Moves the service's test clock forward by `ms`. The value is sent as a JSON double, which is
    // exact for day-sized millisecond counts. A failed ASSERT inside this void helper returns only
    // from the helper, not from the test that called it.
    void advanceClock(qint64 ms) {
        ASSERT_EQ(http->post(u"/__test/clock"_s, {{u"advanceMs"_s, double(ms)}}).code(), 0);
    }

    std::unique_ptr<ServiceProcess> service;
    // Declared after service, so it is destroyed before the process it talks to.
    std::unique_ptr<Http> http;
};

// Walks the whole happy path: profiles are named, sockets are opened, the users search each other
// by number and by phone, a request is sent twice and accepted, and then the test checks the
// shared space, the socket events and the new relation from both sides.
TEST_F(E2eFriends, FoundByNumberAndPhoneAskedAndAcceptedTheTwoShareAnIslandAndAreTold) {
    const Session a = signIn(*http, u"13900000201"_s);
    const Session b = signIn(*http, u"13900000202"_s);
    ASSERT_EQ(http->put(u"/api/me/profile"_s, {{u"nickname"_s, u"Ada"_s}}, a.accessToken).code(), 0);
    ASSERT_EQ(http->put(u"/api/me/profile"_s, {{u"nickname"_s, u"Bo"_s}}, b.accessToken).code(), 0);
    WsClient wsA, wsB;
    // Both sockets are open before any request is made, so every friend.request.updated event
    // lands in their frames.
    ASSERT_TRUE(wsA.openWithToken(service->wsUrl, a.accessToken));
    ASSERT_TRUE(wsB.openWithToken(service->wsUrl, b.accessToken));

    const QString numberA = kiwaNoOf(*http, a), numberB = kiwaNoOf(*http, b);
    // Six digits with no leading zero, so valid numbers run from 100000 to 999999.
    static const QRegularExpression sixDigits(u"^[1-9][0-9]{5}$"_s);
    EXPECT_TRUE(sixDigits.match(numberB).hasMatch()) << numberB.toStdString();
    EXPECT_NE(numberA, numberB);

    const QJsonObject byNumber =
        http->post(u"/api/friend/search"_s, {{u"input"_s, numberB}}, a.accessToken).obj();
    EXPECT_EQ(byNumber.value(u"resultType"_s).toString(), u"KIWA_CARD"_s);
    EXPECT_EQ(byNumber.value(u"card"_s).toObject(),
              (QJsonObject{{u"userNo"_s, b.userNo}, {u"kiwaNo"_s, numberB}, {u"nickname"_s, u"Bo"_s}}));
    EXPECT_EQ(byNumber.value(u"relation"_s).toObject(), (QJsonObject{{u"type"_s, u"NONE"_s}}));
    // The phone number is given with a country prefix and spaces, yet it must resolve to B's card.
    // The result type changes to PHONE_CARD, which records which kind of input matched.
    const QJsonObject byPhone =
        http->post(u"/api/friend/search"_s, {{u"input"_s, u"+86 139 0000 0202"_s}}, a.accessToken).obj();
    EXPECT_EQ(byPhone.value(u"resultType"_s).toString(), u"PHONE_CARD"_s);
    EXPECT_EQ(byPhone.value(u"card"_s).toObject().value(u"userNo"_s).toString(), b.userNo);

    // Asked twice, one request: the second answer says it was there already.
    const Reply asked = ask(a, {{u"kiwaNo"_s, numberB}});
    ASSERT_EQ(asked.code(), 0) << asked.raw.toStdString();
    const qint64 requestId = asked.obj().value(u"requestId"_s).toInteger();
    EXPECT_GT(requestId, 0);
    EXPECT_EQ(asked.obj().value(u"status"_s).toString(), u"PENDING"_s);
    EXPECT_FALSE(asked.obj().value(u"duplicate"_s).toBool());
    const QDateTime expires =
        QDateTime::fromString(asked.obj().value(u"expiresAt"_s).toString(), Qt::ISODateWithMs);
    // expiresAt must lie about 604800 s (seven days) from now, with ten minutes of slack for test
    // runtime.
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(expires)), 7 * 24 * 3600.0, 600.0);
    const QJsonObject again = ask(a, {{u"kiwaNo"_s, numberB}}).obj();
    EXPECT_EQ(again.value(u"requestId"_s).toInteger(), requestId);
    EXPECT_TRUE(again.value(u"duplicate"_s).toBool());

    // Waiting for the first event and then expecting exactly one shows that the second ask emitted
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return !signalsOf(wsB, u"friend.request.updated"_s).isEmpty(); }));
    EXPECT_EQ(signalsOf(wsB, u"friend.request.updated"_s).size(), 1); // the duplicate changed nothing
    // The sender gets no event for a request they made themselves.
    EXPECT_TRUE(signalsOf(wsA, u"friend.request.updated"_s).isEmpty());
    EXPECT_EQ(http->get(u"/api/friend/requests/count"_s, b.accessToken).obj(),
              (QJsonObject{{u"pending"_s, 1}, {u"latestPendingId"_s, double(requestId)}}));
    const QJsonArray incoming = inbox(b);
    ASSERT_EQ(incoming.size(), 1);
    const QJsonObject item = incoming.first().toObject();
    EXPECT_EQ(item.value(u"requestId"_s).toInteger(), requestId);
    EXPECT_EQ(item.value(u"card"_s).toObject().value(u"nickname"_s).toString(), u"Ada"_s);
    EXPECT_EQ(item.value(u"status"_s).toString(), u"PENDING"_s);
    // The channel records how the request was made: here with kiwaNo, so KIWA_NO. The phone-based
    // test expects PHONE.
    EXPECT_EQ(item.value(u"channel"_s).toString(), u"KIWA_NO"_s);
    EXPECT_FALSE(item.value(u"createdAt"_s).toString().isEmpty());
    EXPECT_EQ(
        inbox(a, u"/sent"_s).first().toObject().value(u"card"_s).toObject().value(u"userNo"_s).toString(),
        b.userNo);
    // A's received list stays empty; sent requests appear only under "/sent".
    EXPECT_TRUE(inbox(a).isEmpty());

    const Reply accepted = act(b, requestId, u"accept"_s);
    ASSERT_EQ(accepted.code(), 0) << accepted.raw.toStdString();
    // Accepting returns the new shared space and its group conversation, which both users' space
    // cards must then reference.
    const QString spaceNo = accepted.obj().value(u"spaceNo"_s).toString();
    const QString groupId = accepted.obj().value(u"conversationId"_s).toString();
    ASSERT_FALSE(spaceNo.isEmpty());
    // Both users must see the same space as MATCHED, with the same group chat, a direct-AI
    // conversation of their own, exactly one partner and a named agent.
    for (const Session* who : {&a, &b}) {
        const QJsonObject card = cardOf(
            http->get(u"/api/spaces?avatarScope=global"_s, who->accessToken).data().toArray(), spaceNo);
        EXPECT_EQ(card.value(u"status"_s).toString(), u"MATCHED"_s) << who->userNo.toStdString();
        EXPECT_EQ(card.value(u"group"_s).toObject().value(u"conversationId"_s).toString(), groupId);
        EXPECT_FALSE(card.value(u"directAi"_s).toObject().value(u"conversationId"_s).toString().isEmpty());
        EXPECT_EQ(card.value(u"partners"_s).toArray().size(), 1);
        EXPECT_FALSE(card.value(u"agent"_s).toObject().value(u"name"_s).toString().isEmpty());
    }
    // Both hear of the new chats and of the answered request, so both lists refresh on their own.
    ASSERT_TRUE(waitUntil([&] {
        // A needs at least one update, the answer. B needs two: the original request and the
        // answer.
        return hasCreated(wsA, groupId) && hasCreated(wsB, groupId) &&
               !signalsOf(wsA, u"friend.request.updated"_s).isEmpty() &&
               signalsOf(wsB, u"friend.request.updated"_s).size() == 2;
    }));
    EXPECT_EQ(signalsOf(wsA, u"friend.request.updated"_s).last().toObject().value(u"status"_s).toString(),
              u"ACCEPTED"_s);

    // Once they are friends, searches in both directions return this same relation, with the
    // shared space and group. A plain-digits phone search now yields PHONE_FRIEND instead of
    // PHONE_CARD.
    const QJsonObject relation{
        {u"type"_s, u"FRIENDS"_s}, {u"spaceNo"_s, spaceNo}, {u"conversationId"_s, groupId}};
    const QJsonObject friendByPhone =
        http->post(u"/api/friend/search"_s, {{u"input"_s, u"13900000202"_s}}, a.accessToken).obj();
    EXPECT_EQ(friendByPhone.value(u"resultType"_s).toString(), u"PHONE_FRIEND"_s);
    EXPECT_EQ(friendByPhone.value(u"relation"_s).toObject(), relation);
    EXPECT_EQ(http->post(u"/api/friend/search"_s, {{u"input"_s, numberA}}, b.accessToken)
                  .obj()
                  .value(u"relation"_s)
                  .toObject(),
              relation);
    // B's received list keeps the answered request as ACCEPTED, with the group id attached. The
    // count endpoint reports 0 pending and drops latestPendingId altogether.
    EXPECT_EQ(inbox(b).first().toObject().value(u"status"_s).toString(), u"ACCEPTED"_s);
    EXPECT_EQ(inbox(b).first().toObject().value(u"conversationId"_s).toString(), groupId);
    EXPECT_EQ(http->get(u"/api/friend/requests/count"_s, b.accessToken).obj(),
              (QJsonObject{{u"pending"_s, 0}}));
    // Asking an existing friend is refused with 44003, the code the refusal table lists under
    // "already friends".
    EXPECT_EQ(ask(a, {{u"phone"_s, u"13900000202"_s}}).code(), 44003);
}

TEST_F(E2eFriends, IgnoredDismissedAndExpiredRequestsLeaveTheLists) {
    const Session a = signIn(*http, u"13900000211"_s);
    const Session b = signIn(*http, u"13900000212"_s);
    const qint64 first = ask(a, {{u"phone"_s, u"13900000212"_s}}).obj().value(u"requestId"_s).toInteger();
    ASSERT_GT(first, 0);
    // Asking by phone records the PHONE channel on the sender's row.
    EXPECT_EQ(inbox(a, u"/sent"_s).first().toObject().value(u"channel"_s).toString(), u"PHONE"_s);

    // Ignored: gone from B's inbox and badge; A sees how it ended until A hides the row.
    ASSERT_EQ(act(b, first, u"ignore"_s).code(), 0);
    EXPECT_TRUE(inbox(b).isEmpty());
    EXPECT_EQ(http->get(u"/api/friend/requests/count"_s, b.accessToken).obj().value(u"pending"_s).toInt(), 0);
    // Answering an already answered request is refused with 44005. The same code comes back below
    // for accepting a dismissed request and an expired one.
    EXPECT_EQ(act(b, first, u"ignore"_s).code(), 44005);
    EXPECT_EQ(inbox(a, u"/sent"_s).first().toObject().value(u"status"_s).toString(), u"IGNORED"_s);
    // The sender's dismiss hides the row only from the sender's own sent list.
    ASSERT_EQ(act(a, first, u"dismiss"_s).code(), 0);
    EXPECT_TRUE(inbox(a, u"/sent"_s).isEmpty());

    // A new request may follow; B hides it unanswered, which also frees both sides.
    const qint64 second = ask(a, {{u"phone"_s, u"13900000212"_s}}).obj().value(u"requestId"_s).toInteger();
    // A new row with a higher id, not a reuse of the ignored one.
    EXPECT_GT(second, first);
    ASSERT_EQ(act(b, second, u"dismiss"_s).code(), 0);
    EXPECT_TRUE(inbox(b).isEmpty());
    EXPECT_EQ(act(b, second, u"accept"_s).code(), 44005);
    // A receiver's dismiss shows to the sender as IGNORED, just like an explicit ignore.
    EXPECT_EQ(inbox(a, u"/sent"_s).first().toObject().value(u"status"_s).toString(), u"IGNORED"_s);

    // Unanswered for seven days: expired for both, and A may ask again.
    const Reply third = ask(b, {{u"phone"_s, u"13900000211"_s}});
    ASSERT_EQ(third.code(), 0) << third.raw.toStdString();
    const qint64 thirdId = third.obj().value(u"requestId"_s).toInteger();
    // 604800000 ms plus one second, which pushes the clock just past the seven-day lifetime.
    advanceClock(7LL * 24 * 3600 * 1000 + 1000);
    EXPECT_EQ(inbox(a).first().toObject().value(u"status"_s).toString(), u"EXPIRED"_s);
    EXPECT_EQ(inbox(b, u"/sent"_s).first().toObject().value(u"status"_s).toString(), u"EXPIRED"_s);
    // Expired requests no longer count as pending.
    EXPECT_EQ(http->get(u"/api/friend/requests/count"_s, a.accessToken).obj().value(u"pending"_s).toInt(), 0);
    EXPECT_EQ(act(a, thirdId, u"accept"_s).code(), 44005);
    const Reply fresh = ask(b, {{u"phone"_s, u"13900000211"_s}});
    EXPECT_EQ(fresh.code(), 0);
    // The new request is not treated as a duplicate of the expired one.
    EXPECT_FALSE(fresh.obj().value(u"duplicate"_s).toBool());
}

TEST_F(E2eFriends, ShareTokenResolvesToItsOwnerUntilReset) {
    const Session a = signIn(*http, u"13900000221"_s);
    const Session b = signIn(*http, u"13900000222"_s);
    const QJsonObject share = http->get(u"/api/friend/share-token"_s, a.accessToken).obj();
    const QString token = share.value(u"token"_s).toString();
    // Tokens are 20 characters drawn from the digits 2–9 and letters other than I, L, O, i, l and
    // o.
    static const QRegularExpression alphabet(u"^[2-9A-HJKMNP-Za-hjkmnp-z]{20}$"_s);
    EXPECT_TRUE(alphabet.match(token).hasMatch()) << token.toStdString();
    // The link is the --share-base argument followed by "f/" and the token.
    EXPECT_EQ(share.value(u"link"_s).toString(), u"https://kiwa.example/f/"_s + token);
    EXPECT_TRUE(share.value(u"command"_s).toString().contains(share.value(u"link"_s).toString()));
    // A repeated GET returns an identical object: the token stays the same until it is reset.
    EXPECT_EQ(http->get(u"/api/friend/share-token"_s, a.accessToken).obj(), share);

    auto resolve = [&](const Session& who, const QString& t) {
        return http->post(u"/api/friend/token/resolve"_s, {{u"token"_s, t}}, who.accessToken).obj();
    };
    const QJsonObject byB = resolve(b, token);
    EXPECT_EQ(byB.value(u"resultType"_s).toString(), u"CARD"_s);
    EXPECT_EQ(byB.value(u"card"_s).toObject().value(u"userNo"_s).toString(), a.userNo);
    // Resolving one's own token yields SELF, not a card.
    EXPECT_EQ(resolve(a, token).value(u"resultType"_s).toString(), u"SELF"_s);
    // Three invalid inputs: one too short, one with its letters' case flipped (upper case when the
    // token is already all lower case), and one whose first character is replaced by 0, which lies
    // outside the alphabet.
    for (const QString& bad : {u"nope"_s, token.toLower() == token ? token.toUpper() : token.toLower(),
                               QString(token).replace(0, 1, u"0"_s)})
        EXPECT_EQ(resolve(b, bad).value(u"resultType"_s).toString(), u"TOKEN_INVALID"_s) << bad.toStdString();

    // A reset issues a new token and retires the old one. Resolving the old token then gives
    // TOKEN_INVALID, and asking with it is refused with 44007.
    const QString renewed =
        http->post(u"/api/friend/share-token/reset"_s, {}, a.accessToken).obj().value(u"token"_s).toString();
    EXPECT_NE(renewed, token);
    EXPECT_TRUE(alphabet.match(renewed).hasMatch());
    EXPECT_EQ(http->get(u"/api/friend/share-token"_s, a.accessToken).obj().value(u"token"_s).toString(),
              renewed);
    EXPECT_EQ(resolve(b, token).value(u"resultType"_s).toString(), u"TOKEN_INVALID"_s);
    EXPECT_EQ(ask(b, {{u"token"_s, token}, {u"channel"_s, u"QR"_s}}).code(), 44007);

    // A request through the renewed token carries channel QR and the share attribution "qw". The
    // refusal table rejects an attribution containing a space.
    const Reply asked = ask(b, {{u"token"_s, renewed}, {u"channel"_s, u"QR"_s}, {u"share"_s, u"qw"_s}});
    ASSERT_EQ(asked.code(), 0) << asked.raw.toStdString();
    EXPECT_EQ(inbox(a).first().toObject().value(u"channel"_s).toString(), u"QR"_s);
    ASSERT_EQ(act(a, asked.obj().value(u"requestId"_s).toInteger(), u"accept"_s).code(), 0);
    // After the accept, resolving the same token reports ALREADY_FRIENDS together with the
    // relation.
    const QJsonObject friends = resolve(b, renewed);
    EXPECT_EQ(friends.value(u"resultType"_s).toString(), u"ALREADY_FRIENDS"_s);
    EXPECT_EQ(friends.value(u"relation"_s).toObject().value(u"type"_s).toString(), u"FRIENDS"_s);
}

TEST_F(E2eFriends, RefusalsCarryTheFriendCodesInTheEnvelope) {
    const Session a = signIn(*http, u"13900000231"_s);
    const Session b = signIn(*http, u"13900000232"_s);
    const Session c = signIn(*http, u"13900000233"_s);
    const Session d = signIn(*http, u"13900000234"_s);
    // A and D are paired first; the "already friends" case depends on it.
    pair(*http, a, d);
    // This pending request from A to B drives three cases: "they asked first" (B asking A),
    // "accepted by its sender" and "dismissed by a stranger".
    const qint64 toB = ask(a, {{u"kiwaNo"_s, kiwaNoOf(*http, b)}}).obj().value(u"requestId"_s).toInteger();
    // Three requests to C within a day, each ignored.
    for (int i = 0; i < 3; ++i) {
        // Three ignored requests to C use up the daily allowance for that pair, so the "fourth in
        // a day" case gets 44002.
        const qint64 id = ask(a, {{u"kiwaNo"_s, kiwaNoOf(*http, c)}}).obj().value(u"requestId"_s).toInteger();
        ASSERT_EQ(act(c, id, u"ignore"_s).code(), 0) << i;
    }
    const QStringList taken{kiwaNoOf(*http, a), kiwaNoOf(*http, b), kiwaNoOf(*http, c), kiwaNoOf(*http, d)};
    // Finds the lowest six-digit number held by none of the four users; for example, if 100000 is
    // taken it tries 100001. Asking for it must give 404.
    QString unused = u"100000"_s;
    while (taken.contains(unused))
        unused = QString::number(unused.toInt() + 1);

    struct Case {
        const char* name;
        // A reference to one of the Session locals above, all of which outlive the array.
        const Session& who;
        QByteArray method;
        QString path;
        QJsonObject body;
        int status;
        int code;
    };
    const QString requests = u"/api/friend/requests"_s;
    // `status` is the HTTP status and `code` is the envelope code. Business refusals come as HTTP
    // 200 with a 44xxx code, malformed input as 400/400, and unknown suggestions as 404/404.
    const Case cases[] = {
        {"self", a, "POST", requests, {{u"kiwaNo"_s, kiwaNoOf(*http, a)}}, 200, 44006},
        {"already friends", a, "POST", requests, {{u"phone"_s, u"13900000234"_s}}, 200, 44003},
        {"they asked first", b, "POST", requests, {{u"phone"_s, u"13900000231"_s}}, 200, 44004},
        {"fourth in a day", a, "POST", requests, {{u"kiwaNo"_s, kiwaNoOf(*http, c)}}, 200, 44002},
        {"unknown token",
         b,
         "POST",
         requests,
         {{u"token"_s, u"abcdefghjkmnpqrstuvw"_s}, {u"channel"_s, u"LINK"_s}},
         200,
         44007},
        {"malformed token",
         b,
         "POST",
         requests,
         {{u"token"_s, u"0000"_s}, {u"channel"_s, u"LINK"_s}},
         200,
         44007},
        {"nobody has the number", b, "POST", requests, {{u"kiwaNo"_s, unused}}, 200, 404},
        {"accepted by its sender", a, "POST", u"%1/%2/accept"_s.arg(requests).arg(toB), {}, 200, 44008},
        {"no such request", b, "POST", requests + u"/999999/accept"_s, {}, 200, 44008},
        {"dismissed by a stranger", c, "POST", u"%1/%2/dismiss"_s.arg(requests).arg(toB), {}, 200, 44008},
        {"two targets",
         b,
         "POST",
         requests,
         {{u"kiwaNo"_s, u"123456"_s}, {u"phone"_s, u"13900000231"_s}},
         400,
         400},
        {"no target", b, "POST", requests, {}, 400, 400},
        {"short number", b, "POST", requests, {{u"kiwaNo"_s, u"12345"_s}}, 400, 400},
        {"number as a number", b, "POST", requests, {{u"kiwaNo"_s, 123456}}, 400, 400},
        {"not a mobile", b, "POST", requests, {{u"phone"_s, u"12345"_s}}, 400, 400},
        {"token without channel", b, "POST", requests, {{u"token"_s, u"abcdefghjkmnpqrstuvw"_s}}, 400, 400},
        {"unknown channel",
         b,
         "POST",
         requests,
         {{u"token"_s, u"abcdefghjkmnpqrstuvw"_s}, {u"channel"_s, u"SMS"_s}},
         400,
         400},
        {"bad attribution",
         b,
         "POST",
         requests,
         {{u"token"_s, u"abcdefghjkmnpqrstuvw"_s}, {u"channel"_s, u"LINK"_s}, {u"share"_s, u"a b"_s}},
         400,
         400},
        {"request id not a number", b, "POST", requests + u"/abc/accept"_s, {}, 400, 400},
        {"request id zero", b, "POST", requests + u"/0/ignore"_s, {}, 400, 400},
        {"search without input", b, "POST", u"/api/friend/search"_s, {}, 400, 400},
        {"search input not text", b, "POST", u"/api/friend/search"_s, {{u"input"_s, 810001}}, 400, 400},
        {"resolve without token", b, "POST", u"/api/friend/token/resolve"_s, {{u"token"_s, true}}, 400, 400},
        {"suggestion status unknown",
         b,
         "PATCH",
         u"/api/friend/recommendations/1/status"_s,
         {{u"status"_s, u"NOPE"_s}},
         400,
         400},
        {"suggestion nobody has",
         b,
         "PATCH",
         u"/api/friend/recommendations/77/status"_s,
         {{u"status"_s, u"INVITING"_s}},
         404,
         404},
        {"setting not a boolean",
         b,
         "PUT",
         u"/api/me/friend-recommend-setting"_s,
         {{u"enabled"_s, u"yes"_s}},
         400,
         400},
    };
    // Every case, success or not, must answer with an envelope that has a non-empty message and a
    // data key.
    for (const Case& cs : cases) {
        // Serialises each body compactly, so the cases with no body send "{}".
        const Reply r = http->request(
            cs.method, cs.path, QJsonDocument(cs.body).toJson(QJsonDocument::Compact), cs.who.accessToken);
        EXPECT_EQ(r.status, cs.status) << cs.name << " " << r.raw.toStdString();
        EXPECT_TRUE(r.isEnvelope()) << cs.name;
        EXPECT_EQ(r.code(), cs.code) << cs.name << " " << r.raw.toStdString();
        EXPECT_FALSE(r.message().isEmpty()) << cs.name;
        EXPECT_TRUE(r.json.contains(u"data"_s)) << cs.name;
    }
    // None of the refusals left a request behind.
    EXPECT_EQ(inbox(a, u"/sent"_s).size(), 4);
    EXPECT_EQ(inbox(b, u"/sent"_s).size(), 0);
    // B still has exactly one pending request, the one from A.
    EXPECT_EQ(http->get(u"/api/friend/requests/count"_s, b.accessToken).obj().value(u"pending"_s).toInt(), 1);
    // A day after the first of them, C may be asked again.
    advanceClock(24LL * 3600 * 1000 + 1000);
    EXPECT_EQ(ask(a, {{u"kiwaNo"_s, kiwaNoOf(*http, c)}}).code(), 0);
}

class E2eFriendsRateLimited : public E2eFriends {
    // Allows three searches and two requests per user per minute. This list replaces the base
    // arguments, so this fixture runs without --share-base and --access-ttl-s.
    QStringList extraArgs() const override {
        return {u"--friend-searches-per-minute"_s, u"3"_s, u"--friend-requests-per-minute"_s, u"2"_s};
    }
};

TEST_F(E2eFriendsRateLimited, SearchesAndRequestsBeyondTheMinutesBudgetWaitTheirTurn) {
    const Session a = signIn(*http, u"13900000241"_s);
    const Session b = signIn(*http, u"13900000242"_s);
    auto search = [&](const Session& who) {
        return http->post(u"/api/friend/search"_s, {{u"input"_s, u"13900000242"_s}}, who.accessToken);
    };
    // Three searches use up the budget, so the fourth is refused with 44001 under HTTP 200.
    // retryAfterSeconds must lie between 1 and 60.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(search(a).code(), 0) << i;
    const Reply limited = search(a);
    EXPECT_EQ(limited.status, 200);
    EXPECT_EQ(limited.code(), 44001);
    const int retryAfter = limited.obj().value(u"retryAfterSeconds"_s).toInt();
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 60);
    // Budgets are kept per user.
    EXPECT_EQ(search(b).code(), 0); // another user's budget is untouched

    // Attempts count, whatever their outcome.
    EXPECT_EQ(ask(a, {{u"phone"_s, u"13900000242"_s}}).code(), 0);
    // The malformed request still counts against the budget of 2, so the third attempt is refused
    // with 44001 even though only one request was made.
    EXPECT_EQ(ask(a, {{u"kiwaNo"_s, u"12"_s}}).code(), 400);
    const Reply tooMany = ask(a, {{u"phone"_s, u"13900000242"_s}});
    EXPECT_EQ(tooMany.code(), 44001);
    EXPECT_TRUE(tooMany.obj().value(u"retryAfterSeconds"_s).isDouble());

    // After 61 seconds the minute has passed and both budgets are available again. The repeated
    // ask matches the request still pending from before and reports duplicate.
    advanceClock(61 * 1000);
    EXPECT_EQ(search(a).obj().value(u"resultType"_s).toString(), u"PHONE_CARD"_s);
    EXPECT_TRUE(ask(a, {{u"phone"_s, u"13900000242"_s}}).obj().value(u"duplicate"_s).toBool());
}

TEST_F(E2eFriends, SuggestionsPageChangeStatusAndFollowTheSwitch) {
    const Session a = signIn(*http, u"13900000251"_s);
    const Session b = signIn(*http, u"13900000252"_s);
    const QString setting = u"/api/me/friend-recommend-setting"_s;
    // The recommend setting defaults to enabled, and an empty list still carries a null
    // nextCursor.
    EXPECT_EQ(http->get(setting, a.accessToken).obj(), (QJsonObject{{u"enabled"_s, true}}));
    EXPECT_EQ(http->get(u"/api/friend/recommendations"_s, a.accessToken).obj(),
              (QJsonObject{{u"items"_s, QJsonArray()}, {u"nextCursor"_s, QJsonValue::Null}}));
    QList<qint64> ids;
    // Adds three suggestions for A through a test-only endpoint, each with two mentions and one
    // source conversation, and keeps their ids in insertion order.
    for (const QString& name : {u"Nora"_s, u"Kai"_s, u"Lee"_s}) {
        const Reply added =
            http->post(u"/__test/friend-suggestion"_s, {{u"userNo"_s, a.userNo},
                                                        {u"personName"_s, name},
                                                        {u"mentionCount"_s, 2},
                                                        {u"sources"_s, QJsonArray{u"Reef"_s}}});
        ASSERT_EQ(added.code(), 0) << added.raw.toStdString();
        ids.append(added.obj().value(u"id"_s).toInteger());
    }

    // Pages follow insertion order: the first page holds two items and a cursor, and the cursor's
    // page holds the last item with a null cursor.
    const QJsonObject first = http->get(u"/api/friend/recommendations?limit=2"_s, a.accessToken).obj();
    ASSERT_EQ(first.value(u"items"_s).toArray().size(), 2);
    const QJsonObject nora = first.value(u"items"_s).toArray().first().toObject();
    EXPECT_EQ(nora.value(u"personName"_s).toString(), u"Nora"_s);
    EXPECT_EQ(nora.value(u"status"_s).toString(), u"RECOMMENDED"_s);
    EXPECT_EQ(nora.value(u"mentionCount"_s).toInt(), 2);
    EXPECT_EQ(nora.value(u"sourceConversationNames"_s).toArray(), QJsonArray{u"Reef"_s});
    const QString cursor = first.value(u"nextCursor"_s).toString();
    ASSERT_FALSE(cursor.isEmpty());
    const QJsonObject rest =
        http->get(u"/api/friend/recommendations?limit=2&cursor="_s + cursor, a.accessToken).obj();
    ASSERT_EQ(rest.value(u"items"_s).toArray().size(), 1);
    EXPECT_EQ(rest.value(u"items"_s).toArray().first().toObject().value(u"personName"_s).toString(),
              u"Lee"_s);
    EXPECT_TRUE(rest.value(u"nextCursor"_s).isNull());

    auto setStatus = [&](const Session& who, qint64 id, const QString& status) {
        return http
            ->request("PATCH", u"/api/friend/recommendations/%1/status"_s.arg(id),
                      QJsonDocument(QJsonObject{{u"status"_s, status}}).toJson(), who.accessToken)
            .code();
    };
    // Another user's suggestion is answered with 404, exactly like one that does not exist.
    EXPECT_EQ(setStatus(b, ids[0], u"INVITING"_s), 404); // not B's
    EXPECT_EQ(setStatus(a, ids[0], u"INVITING"_s), 0);
    EXPECT_EQ(setStatus(a, ids[1], u"DISMISSED"_s), 0);
    // DISMISSED is final: later changes get 404.
    EXPECT_EQ(setStatus(a, ids[1], u"INVITING"_s), 404); // dismissed for good
    // The dismissed suggestion drops out of the list. The INVITING one keeps its first place,
    // followed by the third.
    const QJsonArray now =
        http->get(u"/api/friend/recommendations"_s, a.accessToken).obj().value(u"items"_s).toArray();
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(now[0].toObject().value(u"status"_s).toString(), u"INVITING"_s);
    EXPECT_EQ(now[1].toObject().value(u"personName"_s).toString(), u"Lee"_s);

    // The PUT echoes the new value, and only A's setting changes. While it is off, A's list is
    // empty; switching it back on brings back the same two items, so the switch hides suggestions
    // rather than deleting them.
    ASSERT_EQ(http->put(setting, {{u"enabled"_s, false}}, a.accessToken).obj(),
              (QJsonObject{{u"enabled"_s, false}}));
    EXPECT_EQ(http->get(setting, a.accessToken).obj(), (QJsonObject{{u"enabled"_s, false}}));
    EXPECT_EQ(http->get(setting, b.accessToken).obj(), (QJsonObject{{u"enabled"_s, true}}));
    EXPECT_TRUE(http->get(u"/api/friend/recommendations"_s, a.accessToken)
                    .obj()
                    .value(u"items"_s)
                    .toArray()
                    .isEmpty());
    ASSERT_EQ(http->put(setting, {{u"enabled"_s, true}}, a.accessToken).code(), 0);
    EXPECT_EQ(
        http->get(u"/api/friend/recommendations"_s, a.accessToken).obj().value(u"items"_s).toArray().size(),
        2);
}

class E2eFriendsDemo : public E2eFriends {
    // Seeds demo data. The list replaces the base arguments, so --share-base and --access-ttl-s
    // are not passed here.
    QStringList extraArgs() const override { return {u"--seed"_s, u"demo"_s}; }
};

TEST_F(E2eFriendsDemo, DemoPeopleHaveSixDigitNumbersAndMikaHasARequestWaiting) {
    const Session mika = signIn(*http, u"13800138000"_s);
    // The demo seed gives this user the number 810001, and 810002 belongs to someone who is
    // already a friend.
    EXPECT_EQ(kiwaNoOf(*http, mika), u"810001"_s);
    const QJsonObject juno =
        http->post(u"/api/friend/search"_s, {{u"input"_s, u"810002"_s}}, mika.accessToken).obj();
    EXPECT_EQ(juno.value(u"resultType"_s).toString(), u"KIWA_CARD"_s);
    EXPECT_EQ(juno.value(u"card"_s).toObject().value(u"nickname"_s).toString(), u"Juno"_s);
    EXPECT_EQ(juno.value(u"relation"_s).toObject().value(u"type"_s).toString(), u"FRIENDS"_s);
    // A nine-digit input gets KIWA_NO_HINT back, rather than a card or a 400.
    EXPECT_EQ(http->post(u"/api/friend/search"_s, {{u"input"_s, u"810000002"_s}}, mika.accessToken)
                  .obj()
                  .value(u"resultType"_s)
                  .toString(),
              u"KIWA_NO_HINT"_s);

    // The seed leaves exactly one pending request for this user.
    const QJsonArray waiting = inbox(mika);
    ASSERT_EQ(waiting.size(), 1);
    EXPECT_EQ(waiting.first().toObject().value(u"card"_s).toObject().value(u"nickname"_s).toString(),
              u"Pip"_s);
    const Reply accepted =
        act(mika, waiting.first().toObject().value(u"requestId"_s).toInteger(), u"accept"_s);
    ASSERT_EQ(accepted.code(), 0) << accepted.raw.toStdString();
    // After the accept, this user's space list holds four entries and the recommendations list two
    // items, both counts coming from the seeded data.
    EXPECT_EQ(http->get(u"/api/spaces"_s, mika.accessToken).data().toArray().size(), 4);
    EXPECT_EQ(http->get(u"/api/friend/recommendations"_s, mika.accessToken)
                  .obj()
                  .value(u"items"_s)
                  .toArray()
                  .size(),
              2);
}

} // namespace
