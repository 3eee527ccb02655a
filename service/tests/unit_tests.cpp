// Pure logic of the service: tokens, HTTP parsing, multipart forms, the agent's rules, media encoding.

#include "agent.h"
#include "clock.h"
#include "common.h"
#include "database.h"
#include "friend_rules.h"
#include "http_message.h"
#include "im_store.h"
#include "media.h"
#include "realtime_hub.h"
#include "tokens.h"
#include "user_store.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kiwa::service;

// The 61 000 ms clock advance below makes the token fail, so the test treats 60 as the
// access-token lifetime in seconds.
TEST(Tokens, AccessTokenCarriesTheUserAndExpires) {
    Database db(u":memory:"_s);
    Clock clock;
    TokenService tokens(db, clock, 60, 3600);
    const QString token = tokens.issueAccessToken(u"10000042"_s);
    EXPECT_EQ(tokens.verifyAccessToken(token).value_or(QString()), u"10000042"_s);
    // The middle dot-separated segment is base64url JSON whose sub claim is the user number,
    // readable without any key.
    const QByteArray payload = *fromBase64Url(token.split(u'.')[1].toLatin1());
    EXPECT_EQ(QJsonDocument::fromJson(payload).object().value(u"sub"_s).toString(), u"10000042"_s);

    QString tampered = token;
    // Changes the third character after the first dot, inside the payload segment, to x, or to y
    // if it already was x, so the character always differs from the original.
    tampered[token.indexOf(u'.') + 3] = tampered[token.indexOf(u'.') + 3] == u'x' ? u'y' : u'x';
    EXPECT_FALSE(tokens.verifyAccessToken(tampered));
    // Extra characters appended after the signature must also be rejected.
    EXPECT_FALSE(tokens.verifyAccessToken(token + u"x"_s));
    // Now 61 s after issue, one second past the lifetime.
    clock.advance(61 * 1000);
    EXPECT_FALSE(tokens.verifyAccessToken(token));

    // Another database has another secret.
    Database other(u":memory:"_s);
    TokenService foreign(other, clock, 60, 3600);
    EXPECT_FALSE(foreign.verifyAccessToken(tokens.issueAccessToken(u"1"_s)));
}

TEST(Tokens, RefreshTokensAreSpentOnce) {
    Database db(u":memory:"_s);
    Clock clock;
    // The user row for 7 is inserted directly, with only the columns shown, before its refresh
    // token is issued.
    db.exec(u"INSERT INTO users (user_no, login_key, kiwa_no, created_at) VALUES ('7', 'k', '87', 0)"_s);
    TokenService tokens(db, clock, 60, 3600);
    const QString refresh = tokens.issueRefreshToken(u"7"_s);
    EXPECT_EQ(tokens.spendRefreshToken(refresh), u"7"_s);
    // The second spend must throw ApiError with code 400; if it returns normally, execution
    // reaches FAIL.
    try {
        tokens.spendRefreshToken(refresh);
        FAIL() << "a spent refresh token was accepted";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code, 400);
    }
}

// Every case uses the same two limits, 4096 and 1024. Incomplete means more bytes are needed;
// Error cases also fix the status: 413 for an oversized Content-Length, 411 for chunked encoding,
// and 400 for a malformed line, a negative length, a missing Host or an absolute-form target.
TEST(HttpParsing, RequestsAndTheirFailures) {
    struct Case {
        const char* name;
        QByteArray bytes;
        ParseResult::Kind kind;
        int status;
    };
    const Case cases[] = {
        {"complete", "POST /api/x?a=1&b=%20c HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}", ParseResult::Complete, 0},
        {"body still coming", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 10\r\n\r\n{}", ParseResult::Incomplete, 0},
        {"header still coming", "GET /a HTTP/1.1\r\nHost:", ParseResult::Incomplete, 0},
        {"too large", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: 999999\r\n\r\n", ParseResult::Error, 413},
        {"chunked", "POST /a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", ParseResult::Error, 411},
        {"bad request line", "HELLO\r\n\r\n", ParseResult::Error, 400},
        {"bad length", "POST /a HTTP/1.1\r\nHost: h\r\nContent-Length: -4\r\n\r\n", ParseResult::Error, 400},
        {"no host", "GET /a HTTP/1.1\r\n\r\n", ParseResult::Error, 400},
        {"absolute form", "GET http://x/a HTTP/1.1\r\nHost: h\r\n\r\n", ParseResult::Error, 400},
    };
    for (const Case& c : cases) {
        const ParseResult r = parseHttpRequest(c.bytes, 4096, 1024);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        if (c.kind == ParseResult::Error) {
            EXPECT_EQ(r.errorStatus, c.status) << c.name;
        }
    }
    // The bytes of a following request are appended. consumed must equal only the first request's
    // length, and %20 in the query decodes to a leading space.
    const ParseResult ok = parseHttpRequest(cases[0].bytes + "GET /next", 4096, 1024);
    EXPECT_EQ(ok.request.path, u"/api/x"_s);
    EXPECT_EQ(ok.request.queryValue(u"b"_s), u" c"_s);
    EXPECT_EQ(ok.request.body, QByteArray("{}"));
    EXPECT_EQ(ok.consumed, cases[0].bytes.size());
}

TEST(HttpParsing, MultipartForm) {
    // The file body itself contains a CRLF (\x01\x02\r\n\x03), which must survive because only
    // CRLF followed by the boundary ends a part.
    const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\na/b.png\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"b.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n\x01\x02\r\n\x03\r\n--XyZ--\r\n";
    const auto parts = parseMultipart(body, "multipart/form-data; boundary=XyZ");
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ(parts->at(0).data, QByteArray("a/b.png"));
    EXPECT_EQ(parts->at(1).fileName, u"b.png"_s);
    EXPECT_EQ(parts->at(1).data, QByteArray("\x01\x02\r\n\x03"));
    // Cut to 40 bytes, the body has no closing boundary; a non-multipart content type offers no
    // boundary. Both give an empty result.
    EXPECT_FALSE(parseMultipart(body.left(40), "multipart/form-data; boundary=XyZ"));
    EXPECT_FALSE(parseMultipart(body, "application/json"));
}

TEST(AgentRules, RepliesAreDeterministicAndFollowKeywords) {
    const auto text = [](const QString& t) { return QJsonObject{{u"text"_s, t}}; };
    // Two identical calls must give equal payloads. A plain message is echoed, an @-mention asking
    // for a card returns a CARD of type onboarding.choice_list, help returns markdown with a list
    // item and a link, and an IMAGE is answered with TEXT.
    EXPECT_EQ(composeAgentReply(u"TEXT"_s, text(u"hello there"_s), u"Dezo"_s).payload,
              composeAgentReply(u"TEXT"_s, text(u"hello there"_s), u"Dezo"_s).payload);
    EXPECT_TRUE(composeAgentReply(u"TEXT"_s, text(u"hello there"_s), u"Dezo"_s).payload.value(u"text"_s).toString().contains(u"hello there"_s));
    const AgentReply card = composeAgentReply(u"TEXT"_s, text(u"@Dezo show me a card"_s), u"Dezo"_s);
    EXPECT_EQ(card.messageType, u"CARD"_s);
    EXPECT_EQ(card.payload.value(u"card"_s).toObject().value(u"type"_s).toString(), u"onboarding.choice_list"_s);
    const QString md = composeAgentReply(u"TEXT"_s, text(u"help"_s), u"Dezo"_s).payload.value(u"text"_s).toString();
    EXPECT_TRUE(md.contains(u"\n- "_s));
    EXPECT_TRUE(md.contains(u"](https://"_s));
    EXPECT_EQ(composeAgentReply(u"IMAGE"_s, {}, u"Dezo"_s).messageType, u"TEXT"_s);
    // Mentions match without regard to case and also with the full-width ＠; the bare name without
    // an at-sign does not count.
    EXPECT_TRUE(mentionsAgent(u"hey @dezo look"_s, u"Dezo"_s));
    EXPECT_TRUE(mentionsAgent(u"＠Dezo 你好"_s, u"Dezo"_s));
    EXPECT_FALSE(mentionsAgent(u"Dezo without at-sign"_s, u"Dezo"_s));
}

TEST(Common, NicknameWeightAndEmail) {
    // Expected weights: three ASCII letters 3, three CJK characters 6, and one emoji 2.
    EXPECT_EQ(nicknameWeight(u"abc"_s), 3);
    EXPECT_EQ(nicknameWeight(u"小章鱼"_s), 6);
    EXPECT_EQ(nicknameWeight(u"🐙"_s), 2);
    // Surrounding spaces are trimmed and the address is lowercased; a string with no at-sign gives
    // an empty result.
    EXPECT_EQ(normalizeEmail(u"  Mika@Example.COM "_s), u"mika@example.com"_s);
    EXPECT_TRUE(normalizeEmail(u"no-at-sign"_s).isEmpty());
}

TEST(Common, JsonKeepsAByteOrderMarkAtTheStartOfStrings) {
    const QString bom(QChar(0xFEFF));
    const QJsonObject original{{u"text"_s, bom + u"hi"_s}, {u"only"_s, bom}};
    // The written bytes must not contain the raw UTF-8 mark, yet both Qt's parser and parseJson
    // must read back the same object.
    const QByteArray written = compactJson(QJsonDocument(original));
    EXPECT_FALSE(written.contains("\xEF\xBB\xBF"));
    EXPECT_EQ(QJsonDocument::fromJson(written).object(), original); // what a Qt-based client reads
    EXPECT_EQ(parseJson(written).object(), original);
    // Raw marks, as Qt-based clients write them; one before the document is a byte-order mark.
    const QByteArray raw = "\xEF\xBB\xBF{\"text\":\"\xEF\xBB\xBFhi\",\"only\":\"\xEF\xBB\xBF\"}";
    QJsonParseError error{};
    // parseJson accepts a leading mark and raw marks inside strings, reporting NoError.
    EXPECT_EQ(parseJson(raw, &error).object(), original);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    // Outside a string it stays invalid JSON.
    parseJson("{\"a\":1,\xEF\xBB\xBF\"b\":2}", &error);
    EXPECT_NE(error.error, QJsonParseError::NoError);

    // Stored and read back unchanged.
    Database db(u":memory:"_s);
    // Keys and values that begin with marks, even two in a row, come back unchanged from the meta
    // table.
    db.exec(u"INSERT INTO meta (key, value) VALUES (?, ?)"_s, {bom + u"k"_s, bom + bom + u"v"_s});
    EXPECT_EQ(db.meta(bom + u"k"_s), bom + bom + u"v"_s);
}

TEST(ImSearch, MessagesStoredBeforeSearchTextsExistGetThemOnStart) {
    Database db(u":memory:"_s);
    // Rows go straight into messages without search_text, so only the store's startup can fill it
    // in.
    db.exec(u"INSERT INTO messages (message_id, conversation_id, seq, message_type, payload, preview, "
            u"received_at) "
            u"VALUES ('m1', 'c1', 1, 'TEXT', ?, 'short', 0), ('m2', 'c1', 2, 'CARD', ?, '[card]', 0)"_s,
            {jsonText(QJsonObject{{u"text"_s, u"a  long\ntext"_s}}),
             jsonText(QJsonObject{{u"fallbackText"_s, u"Plan"_s},
                                  {u"card"_s, QJsonObject{{u"title"_s, u"Reef"_s}}}})});
    Clock clock;
    // The hub's callback returns an empty string for any argument.
    RealtimeHub hub(clock, {}, [](const QString&) { return QString(); });
    // Constructing ImStore is all it takes: m1's double space and newline collapse to single
    // spaces, and m2's text includes both fallbackText and the card title.
    ImStore store(db, clock, hub);
    EXPECT_EQ(db.one(u"SELECT search_text FROM messages WHERE message_id = 'm1'"_s)->value(0).toString(),
              u"a long text"_s);
    const QString card =
        db.one(u"SELECT search_text FROM messages WHERE message_id = 'm2'"_s)->value(0).toString();
    EXPECT_TRUE(card.contains(u"Plan"_s) && card.contains(u"Reef"_s)) << card.toStdString();
}

TEST(Media, GifAndWavHeaders) {
    const QByteArray gif = stickerGif(1, 32);
    EXPECT_TRUE(gif.startsWith("GIF89a"));
    EXPECT_TRUE(gif.endsWith(';'));
    // Bytes 6 and 7 of a GIF hold the logical screen width, little-endian, so stickerGif(1, 32)
    // must report 32.
    EXPECT_EQ(quint8(gif[6]) | quint8(gif[7]) << 8, 32);
    const QByteArray wav = toneWav(500);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    // toneWav(500) must put exactly 16000 bytes after the 44-byte header.
    EXPECT_EQ(wav.size(), 44 + 16000);
}

TEST(FriendRules, SearchInputIsANumberAPhoneOrNeither) {
    using Kind = FriendInput::Kind;
    struct Case {
        QString input;
        Kind kind;
        QString value;
    };
    // Spaces are dropped anywhere in the input. Exactly six digits give KiwaNo, other digit runs
    // that are not mobile numbers give KiwaNoHint, and 11-digit mobile numbers, with or without
    // +86 and separators, normalise to bare digits. Letters, other country codes, full-width
    // digits and blank input are Invalid with an empty value.
    const Case cases[] = {
        {u"810001"_s, Kind::KiwaNo, u"810001"_s},
        {u" 810 001 "_s, Kind::KiwaNo, u"810001"_s},
        {u"81000"_s, Kind::KiwaNoHint, u"81000"_s},
        {u"8100011"_s, Kind::KiwaNoHint, u"8100011"_s},
        {u"810000001"_s, Kind::KiwaNoHint, u"810000001"_s},
        {u"23800138000"_s, Kind::KiwaNoHint, u"23800138000"_s}, // eleven digits, but no mobile number
        {u"13800138000"_s, Kind::Phone, u"13800138000"_s},
        {u"+86 138-0013-8000"_s, Kind::Phone, u"13800138000"_s},
        {u"+8613800138000"_s, Kind::Phone, u"13800138000"_s},
        {u"+86810001"_s, Kind::Invalid, {}},
        {u"+4413800138000"_s, Kind::Invalid, {}},
        {u"mika"_s, Kind::Invalid, {}},
        {u"81000a"_s, Kind::Invalid, {}},
        {u"８１０００１"_s, Kind::Invalid, {}}, // full-width digits are not a number here
        {u"   "_s, Kind::Invalid, {}},
    };
    for (const Case& c : cases) {
        const FriendInput in = classifyFriendInput(c.input);
        EXPECT_EQ(in.kind, c.kind) << c.input.toStdString();
        EXPECT_EQ(in.value, c.value) << c.input.toStdString();
    }
}

TEST(FriendRules, ShareTokensUseTheUnambiguousAlphabet) {
    QSet<QString> seen;
    QSet<QChar> used;
    // 200 generated tokens must all be distinct, have kShareTokenLength characters and pass
    // isShareToken.
    for (int i = 0; i < 200; ++i) {
        const QString token = newShareToken();
        ASSERT_EQ(token.size(), kShareTokenLength);
        ASSERT_TRUE(isShareToken(token)) << token.toStdString();
        seen.insert(token);
        for (QChar c : token)
            used.insert(c);
    }
    EXPECT_EQ(seen.size(), 200);
    // None of 0, 1, I, i, L or l, O or o may appear, while more than 40 distinct characters across
    // the run show that both cases are drawn.
    for (QChar c : u"01IiLlOo"_s)
        EXPECT_FALSE(used.contains(c)) << char(c.unicode());
    EXPECT_GT(used.size(), 40); // draws from the whole alphabet, both cases

    struct Case {
        QString text;
        bool token;
    };
    // 16 and 32 characters are accepted while 15 and 33 are refused. A single 0, l, hyphen or ß in
    // an otherwise valid token rejects it.
    const Case cases[] = {{u"abcdefghjkmnpqrs"_s, true},  {QString(32, u'Z'), true},
                          {u"abcdefghjkmnpqr"_s, false},  {QString(33, u'Z'), false},
                          {u"abcdefghjkmnpqr0"_s, false}, {u"abcdefghjkmnpqrl"_s, false},
                          {u"abcdefghjkmnpq-r"_s, false}, {u"abcdefghjkmnpqrß"_s, false}};
    for (const Case& c : cases)
        EXPECT_EQ(isShareToken(c.text), c.token) << c.text.toStdString();
    // Attributions are accepted from 1 to 64 characters of letters, digits, dot, underscore and
    // hyphen. Empty input, 65 characters, a space, a slash or a question mark are refused.
    for (const QString& share : {u"hw"_s, u"rs.42"_s, u"a_b-C.9"_s, QString(64, u'x')})
        EXPECT_TRUE(isShareAttribution(share)) << share.toStdString();
    for (const QString& share : {QString(), QString(65, u'x'), u"a b"_s, u"a/b"_s, u"a?b"_s})
        EXPECT_FALSE(isShareAttribution(share)) << share.toStdString();
}

TEST(FriendRules, RateLimiterAllowsSoManyCallsInAnySlidingMinute) {
    RateLimiter limiter(3, 60000);
    const QString mika = u"mika"_s;
    // take returns nothing when the call is allowed, and otherwise the whole seconds to wait.
    // Calls at 0, 10 000 and 20 000 fill the budget of 3 per 60 000 ms.
    EXPECT_FALSE(limiter.take(mika, 0));
    EXPECT_FALSE(limiter.take(mika, 10000));
    EXPECT_FALSE(limiter.take(mika, 20000));
    EXPECT_EQ(limiter.take(mika, 30000), 30);     // the first call leaves the window at 60 s
    // At 59 001 ms only 999 ms remain, which rounds up to 1.
    EXPECT_EQ(limiter.take(mika, 59001), 1);      // rounded up, never 0
    EXPECT_FALSE(limiter.take(u"juno"_s, 30000)); // each user has a budget of their own
    // The call at 0 has left the window at 60 000, so this call fits.
    EXPECT_FALSE(limiter.take(mika, 60000));      // refused calls were not counted
    // The window now holds 10 000, 20 000 and 60 000; the oldest leaves at 70 000, so the wait is
    // 10 s.
    EXPECT_EQ(limiter.take(mika, 60000), 10);
}

TEST(UserNumbers, OldKiwaNumbersAreReplacedBySixDigitOnes) {
    Database db(u":memory:"_s);
    Clock clock;
    UserStore users(db, clock);
    // The two nine-digit numbers must become distinct six-digit numbers of at least 100000 that do
    // not clash with the existing 123456.
    db.exec(
        u"INSERT INTO users (user_no, login_key, kiwa_no, created_at) VALUES "
        u"('10000001', 'a', '810000001', 0), ('10000002', 'b', '810000002', 0), ('10000003', 'c', '123456', 0)"_s);
    users.renumberOldKiwaNumbers();
    QSet<QString> numbers;
    for (const Row& r : db.select(u"SELECT kiwa_no FROM users ORDER BY user_no"_s)) {
        const QString number = r.value(0).toString();
        EXPECT_EQ(number.size(), 6) << number.toStdString();
        EXPECT_TRUE(number.toInt() >= 100000) << number.toStdString();
        numbers.insert(number);
    }
    EXPECT_EQ(numbers.size(), 3);
    EXPECT_TRUE(numbers.contains(u"123456"_s)); // a number that already fits is kept
    // The profile lookup relies on the next user number following 10000003; the new user must also
    // get a six-digit kiwaNo.
    EXPECT_EQ(users.findOrCreate(u"d"_s).size(), 8);
    EXPECT_EQ(users.profile(u"10000004"_s).value(u"kiwaNo"_s).toString().size(), 6);
}
