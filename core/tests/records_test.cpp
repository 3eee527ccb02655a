/*
 * Checks the JSON schemas and payload accessors for chat messages, cards, stickers, uploads,
 * profiles and spaces. Each test parses hand-written JSON, then asserts either the parsed fields
 * or the Validation error's message and dotted path. The local helpers turn literal text into a
 * QJsonValue, parse an ImMessage, and read the "path" that errors carry in their data. Parsed
 * messages are then passed to accessors such as messageText, messageVoice and
 * parseCardMessagePayload, and several tests serialise with toJson to check which fields survive.
 */
#include "message_payload.h"
#include "records.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kiwa::core;

namespace {

// A parse error is recorded as a non-fatal failure so the test keeps running. Any document that is
// not an object takes the array branch, which yields an empty array after a failed parse.
QJsonValue json(const char* text) {
    QJsonParseError e;
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(text), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << text;
    return d.isObject() ? QJsonValue(d.object()) : QJsonValue(d.array());
}

// On failure this records the error and returns a default ImMessage, so later assertions fail
// instead of reading from an error result.
ImMessage message(const char* text) {
    auto r = imMessageSchema.parse(json(text));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : qPrintable(r.error().toString()));
    return r.ok() ? *r : ImMessage();
}

// Errors report where they occurred as a dotted string in data.path, for example
// "items.1.conversationSeq" for the second item's field.
QString path(const Error& e) {
    return e.data.toObject().value(QStringLiteral("path")).toString();
}

} // namespace

// Numeric epoch seconds become UTC ISO text with milliseconds: 1700000000 becomes
// "2023-11-14T22:13:20.000Z". String timestamps pass through unchanged, and null leaves an
// optional timestamp empty.
TEST(Records, EpochSecondsBecomeIsoTextAndInvalidOnesFail) {
    const ImMessage m =
        message(R"({"messageId":"m1","conversationId":"c1","conversationSeq":1,"messageType":"TEXT",
                                    "serverReceivedAt":1700000000,"editedAt":"2025-03-01T08:00","recalledAt":null})");
    EXPECT_EQ(m.serverReceivedAt, QStringLiteral("2023-11-14T22:13:20.000Z"));
    EXPECT_EQ(m.editedAt, QStringLiteral("2025-03-01T08:00")); // texts are used unchanged
    EXPECT_FALSE(m.recalledAt.has_value());
    // 1e16 seconds is rejected as an invalid epoch, and the error path names the field.
    const auto bad =
        imMessageSchema.parse(json(R"({"messageId":"m1","conversationId":"c1","conversationSeq":1,
                                                   "messageType":"TEXT","editedAt":1e16})"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind, ErrorKind::Validation);
    EXPECT_EQ(bad.error().message, QStringLiteral("Invalid epoch timestamp"));
    EXPECT_EQ(path(bad.error()), QStringLiteral("editedAt"));
}

// A single bad item fails the whole page, and the path uses the item's zero-based array index.
TEST(Records, AMessageWithoutConversationSeqFailsItsPage) {
    const auto page = imMessagePageSchema.parse(json(R"({"items":[
        {"messageId":"m1","conversationId":"c1","conversationSeq":1,"messageType":"TEXT"},
        {"messageId":"m2","conversationId":"c1","messageType":"TEXT"}],"hasMore":false})"));
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().message, QStringLiteral("Required"));
    EXPECT_EQ(path(page.error()), QStringLiteral("items.1.conversationSeq"));
    // The batch response is a bare array, and it rejects an item without conversationSeq in the
    // same way.
    EXPECT_FALSE(imMessageBatchResponseSchema
                     .parse(json(R"([{"messageId":"m2","conversationId":"c1","messageType":"TEXT"}])"))
                     .ok());
}

// ImMessage drops unknown top-level fields such as futureField when written back. The card
// payload, the card and each choice item keep unknown keys in extra and write them back out.
TEST(Records, ClosedRecordsDropUnknownFieldsOpenOnesKeepThem) {
    const ImMessage m =
        message(R"({"messageId":"m1","conversationId":"c1","conversationSeq":3,"messageType":"CARD",
        "futureField":1,"displayPayload":{"schema":"kiwa.card.message.v1","fallbackText":"fb","extraTop":true,
        "card":{"type":"onboarding.choice_list","extraCard":[1],"data":{"title":"Pick","items":[
          {"id":"a","title":"A","action":{"type":"say","payload":{"text":" hi "}},"badgeColor":"red"}]}}}})");
    EXPECT_FALSE(m.toJson().contains(QStringLiteral("futureField")));
    const auto card = parseCardMessagePayload(m);
    ASSERT_TRUE(card.has_value());
    EXPECT_TRUE(card->extra.value(QStringLiteral("extraTop")).toBool());
    EXPECT_EQ(card->card.extra.value(QStringLiteral("extraCard")).toArray().size(), 1);
    const QJsonObject written = card->toJson();
    EXPECT_TRUE(written.value(QStringLiteral("extraTop")).toBool());
    EXPECT_TRUE(written.value(QStringLiteral("card")).toObject().contains(QStringLiteral("extraCard")));

    const auto list = parseChoiceListCard(*card);
    ASSERT_TRUE(list.has_value());
    ASSERT_TRUE(list->items.has_value());
    EXPECT_EQ(list->items->at(0).extra.value(QStringLiteral("badgeColor")).toString(), QStringLiteral("red"));
    // The "say" action's text " hi " is trimmed to "hi".
    const auto action = resolveCardAction(*list->items->at(0).action);
    ASSERT_TRUE(action.has_value());
    EXPECT_EQ(action->kind, CardKnownAction::Kind::Say);
    EXPECT_EQ(action->value, QStringLiteral("hi"));
    // A choice-list card must not also parse as a reminder recommendation.
    EXPECT_FALSE(parseReminderRecommendationCard(*card).has_value());
}

// durationMs given as the text "1500" becomes the number 1500. The URL is trimmed, and an
// all-blank transcript counts as absent.
TEST(Records, VoiceDurationTextIsConverted) {
    const ImMessage m =
        message(R"({"messageId":"m1","conversationId":"c1","conversationSeq":1,"messageType":"VOICE",
        "displayPayload":{"audio":{"url":" https://x/a.m4a ","durationMs":"1500","transcript":"   "}}})");
    const auto voice = messageVoice(m);
    ASSERT_TRUE(voice.has_value());
    EXPECT_EQ(voice->durationMs, 1500.0);
    EXPECT_EQ(voice->url, QStringLiteral("https://x/a.m4a"));
    EXPECT_FALSE(voice->transcript.has_value());
    // Non-numeric text and a duration of 0 are both rejected.
    EXPECT_FALSE(imVoicePayloadSchema.parse(json(R"({"url":"u","durationMs":"soon"})")).ok());
    EXPECT_FALSE(imVoicePayloadSchema.parse(json(R"({"url":"u","durationMs":0})")).ok());
    EXPECT_FALSE(messageImage(m).has_value());
}

// %1 and %2 are filled with the message type and the payload JSON through QString::arg.
TEST(Records, MessageTextFallsBackToThePreview) {
    const char* base = R"({"messageId":"m","conversationId":"c","conversationSeq":1,"messageType":"%1",
                           "displayTextPreview":"preview","displayPayload":%2})";
    auto text = [&](const char* type, const char* payload) {
        return messageText(message(
            QString::fromLatin1(base).arg(QLatin1String(type), QLatin1String(payload)).toUtf8().constData()));
    };
    // For a CARD, an empty fallbackText falls back to displayTextPreview, and the payload's "text"
    // is not used.
    EXPECT_EQ(text("CARD", R"({"fallbackText":"","text":"ignored"})"), QStringLiteral("preview"));
    EXPECT_EQ(text("CARD", R"({"fallbackText":"fb"})"), QStringLiteral("fb"));
    EXPECT_EQ(text("TEXT", R"({"text":"hello"})"), QStringLiteral("hello"));
    // For TEXT, a non-string text also falls back to the preview.
    EXPECT_EQ(text("TEXT", R"({"text":42})"), QStringLiteral("preview"));
    // With neither a payload nor a preview, the result is a null QString.
    EXPECT_EQ(messageText(message(
                  R"({"messageId":"m","conversationId":"c","conversationSeq":1,"messageType":"TEXT"})")),
              QString());
}

TEST(Records, LinkPreviewIsShownOnlyWhenOk) {
    const char* base = R"({"messageId":"m","conversationId":"c","conversationSeq":1,"messageType":"TEXT",
        "displayPayload":{"text":"see","linkPreview":{"url":"https://a.b","host":"a.b","status":"%1","title":"  ","description":" d "}}})";
    // Any status other than "OK" hides the preview.
    EXPECT_FALSE(messageLinkPreview(
        message(QString::fromLatin1(base).arg(QLatin1String("FAILED")).toUtf8().constData())));
    const auto ok =
        messageLinkPreview(message(QString::fromLatin1(base).arg(QLatin1String("OK")).toUtf8().constData()));
    ASSERT_TRUE(ok.has_value());
    // An all-blank title counts as absent, and the description is trimmed.
    EXPECT_FALSE(ok->title.has_value());
    EXPECT_EQ(ok->description, QStringLiteral("d"));
}

TEST(Records, StickerPayloadRules) {
    const ImMessage m =
        message(R"({"messageId":"m","conversationId":"c","conversationSeq":1,"messageType":"STICKER",
        "displayPayload":{"sticker":{"source":"PRESET","memeId":7,"filename":"a.webp","url":"https://s/a.webp",
        "description":"wave","mediaKind":"MOTION"}}})");
    const auto sticker = messageSticker(m);
    ASSERT_TRUE(sticker.has_value());
    // mediaKind is kept as given, and mediaType is absent when not sent.
    EXPECT_EQ(sticker->memeId, 7);
    EXPECT_EQ(sticker->mediaKind, QStringLiteral("MOTION"));
    EXPECT_FALSE(sticker->mediaType.has_value());
    // Each of these must fail: memeId 0, a fractional memeId, an unknown source, and a blank
    // filename.
    for (const char* bad : {R"({"source":"PRESET","memeId":0,"filename":"a","url":"u"})",
                            R"({"source":"PRESET","memeId":1.5,"filename":"a","url":"u"})",
                            R"({"source":"OTHER","memeId":1,"filename":"a","url":"u"})",
                            R"({"source":"PRESET","memeId":1,"filename":"  ","url":"u"})"})
        EXPECT_FALSE(imStickerPayloadSchema.parse(json(bad)).ok()) << bad;
}

TEST(Records, CustomStickerUploadRequestIsValidatedBeforeSending) {
    // Builds the request, writes it with toJson and parses it back through
    // uploadSessionRequestSchema, which is the validation applied before sending.
    auto request = [](int width, const char* sha, const QString& id) {
        UploadSessionRequest r;
        r.clientRequestId = id;
        r.mediaKind = QStringLiteral("STATIC_IMAGE");
        r.media.contentType = QStringLiteral("image/webp");
        r.media.size = 1024;
        r.media.sha256 = QString::fromLatin1(sha);
        r.media.width = width;
        r.media.height = 64;
        return uploadSessionRequestSchema.parse(r.toJson());
    };
    const char* sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // A width of 512 passes, while 513 fails with the path media.width, and 0 fails as well.
    EXPECT_TRUE(request(512, sha, QStringLiteral("req-1")).ok());
    const auto wide = request(513, sha, QStringLiteral("req-1"));
    ASSERT_FALSE(wide.ok());
    EXPECT_EQ(path(wide.error()), QStringLiteral("media.width"));
    EXPECT_FALSE(request(0, sha, QStringLiteral("req-1")).ok());
    // The same digest with some letters in upper case fails, as does a short one; a
    // clientRequestId of 129 characters fails.
    EXPECT_FALSE(
        request(64, "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", QStringLiteral("r"))
            .ok());
    EXPECT_FALSE(request(64, "abc", QStringLiteral("r")).ok());
    EXPECT_FALSE(request(64, sha, QString(129, QLatin1Char('x'))).ok());
}

TEST(Records, PresenceRules) {
    // absent-ok: may be absent, never null.
    EXPECT_TRUE(imLinkCheckRequestSchema.parse(json(R"({"url":"u"})")).ok());
    EXPECT_FALSE(imLinkCheckRequestSchema.parse(json(R"({"url":"u","messageId":null})")).ok());
    // opt: absent or null.
    EXPECT_TRUE(
        meProfileSchema.parse(json(R"({"userNo":"1","nickname":null,"nicknameConfirmed":true})")).ok());
    // req: present and not null; the right type.
    EXPECT_FALSE(meProfileSchema.parse(json(R"({"userNo":null,"nicknameConfirmed":true})")).ok());
    // A wrong type fails with a message that names both the expected and the received type.
    const auto wrongType = meProfileSchema.parse(json(R"({"userNo":"1","nicknameConfirmed":"yes"})"));
    ASSERT_FALSE(wrongType.ok());
    EXPECT_EQ(wrongType.error().message, QStringLiteral("Expected boolean, received string"));
    // A top-level value that is not an object is rejected.
    EXPECT_FALSE(meProfileSchema.parse(QJsonValue(QStringLiteral("x"))).ok());
    // memberCount: an integer >= 0.
    EXPECT_TRUE(invitePreviewSchema.parse(json(R"({"inviteCode":"k","memberCount":0})")).ok());
    EXPECT_FALSE(invitePreviewSchema.parse(json(R"({"inviteCode":"k","memberCount":-1})")).ok());
}

// toJson of the parsed card must equal the input exactly, so no field is added, dropped or
// reformatted. A field that is absent, such as directAi, stays absent.
TEST(Records, SpaceCardsAndCataloguesRoundTrip) {
    const QJsonValue input =
        json(R"({"spaceNo":"S1","status":"MATCHED","myPerson":{"nickname":"me","claimed":true},
        "partners":[{"personNo":"p2","claimed":false}],"group":{"conversationId":"g1","unreadCount":2},
        "agent":{"name":"Octo"},"archived":false})");
    const auto card = spaceCardSchema.parse(input);
    ASSERT_TRUE(card.ok()) << qPrintable(card.error().toString());
    EXPECT_EQ(card->partners.size(), 1);
    EXPECT_EQ(card->group->unreadCount, 2.0);
    EXPECT_FALSE(card->directAi.has_value());
    EXPECT_EQ(QJsonValue(card->toJson()), input);
    // This shorter card must be rejected.
    EXPECT_FALSE(
        spaceCardSchema.parse(json(R"({"spaceNo":"S1","status":"PENDING","myPerson":{"claimed":true}})"))
            .ok());

    // The custom meme with a mediaType and cacheKey parses; the second catalogue, whose meme has
    // neither, must be rejected.
    const auto catalogue = memeCatalogSchema.parse(json(R"([{"id":1,"name":"Mine","custom":true,"memes":[
        {"id":5,"filename":"f.gif","url":"u","source":"CUSTOM","mediaType":"image/gif","cacheKey":"k"}]}])"));
    ASSERT_TRUE(catalogue.ok()) << qPrintable(catalogue.error().toString());
    EXPECT_EQ(catalogue->at(0).memes.at(0).cacheKey, QStringLiteral("k"));
    EXPECT_FALSE(
        memeCatalogSchema
            .parse(json(
                R"([{"id":1,"name":"x","memes":[{"id":5,"filename":"f","url":"u","source":"PRESET"}]}])"))
            .ok());

    // The signature's headers are read as a string map.
    const auto session =
        uploadSessionResponseSchema.parse(json(R"({"sessionId":"s","expiresAt":"2025-01-01T00:00:00Z",
        "signatures":{"original":{"url":"https://up","method":"PUT","headers":{"x-oss":"1"}}}})"));
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->signatures.value(QStringLiteral("original")).headers.value(QStringLiteral("x-oss")),
              QStringLiteral("1"));
    // A signature method of POST is rejected, and the error path points at that method.
    const auto post = uploadSessionResponseSchema.parse(json(R"({"sessionId":"s","expiresAt":"e",
        "signatures":{"original":{"url":"https://up","method":"POST","headers":{}}}})"));
    ASSERT_FALSE(post.ok());
    EXPECT_EQ(path(post.error()), QStringLiteral("signatures.original.method"));
}

TEST(Records, DrawCards) {
    CardMessagePayload payload;
    payload.schema = QString(IM_CARD_PAYLOAD_SCHEMA);
    payload.card.type = QString(CARD_TYPE_METAPHYSICS_RANDOM_DRAW);
    // Items in the result array become qian fields. The poem "一二。三四\n五六。" splits on "。" and on
    // newlines into three lines, with the empty tail dropped.
    payload.card.data = json(R"({"input":{"type":"qian","question":"?"},"result":{"result":[
        {"number":8,"heading":"H","level":"上","poem":"一二。三四\n五六。","extra":1}]}})")
                            .toObject();
    const auto draw = parseMetaphysicsDrawCard(payload);
    ASSERT_TRUE(draw.has_value());
    EXPECT_EQ(draw->input.extra.value(QStringLiteral("question")).toString(), QStringLiteral("?"));
    const auto qian = qianFromDrawCard(*draw);
    ASSERT_TRUE(qian.has_value());
    // With no sections in the data, sections is empty.
    EXPECT_TRUE(qian->sections.isEmpty());
    EXPECT_EQ(qianPoemLines(qian->poem),
              (QStringList{QStringLiteral("一二"), QStringLiteral("三四"), QStringLiteral("五六")}));
    // A qian draw yields no tarot cards.
    EXPECT_FALSE(tarotFromDrawCard(*draw).has_value());

    payload.card.data = json(R"({"input":{"type":"tarot"},"result":{"result":[
        {"id":"t1","name":"The Fool","orientation":"Reversed"},{"name":"no id"},
        {"id":"t2","name":"Star","orientation":"正位","keywords":["hope"]}]}})")
                            .toObject();
    // The item with no id is dropped, leaving two cards, and missing keywords give an empty list.
    const auto tarot = tarotFromDrawCard(*parseMetaphysicsDrawCard(payload));
    ASSERT_TRUE(tarot.has_value());
    ASSERT_EQ(tarot->size(), 2);
    EXPECT_TRUE(tarot->at(0).keywords.isEmpty());
    // "Reversed" and "逆位" count as reversed, while "正位" does not.
    EXPECT_TRUE(tarotIsReversed(tarot->at(0).orientation));
    EXPECT_FALSE(tarotIsReversed(tarot->at(1).orientation));
    EXPECT_TRUE(tarotIsReversed(QStringLiteral("逆位")));
    // A draw card never parses as a choice list.
    EXPECT_FALSE(parseChoiceListCard(payload).has_value());
}

TEST(Records, KnownCardActions) {
    // newPage and showImage are recognised, and for showImage the action's value is imageUrl. A
    // blank link, an unknown type and a value that is not an object all yield nullopt.
    EXPECT_EQ(resolveCardAction(json(R"({"type":"newPage","payload":{"link":"/wallet"}})"))->kind,
              CardKnownAction::Kind::NewPage);
    EXPECT_EQ(resolveCardAction(json(R"({"type":"showImage","payload":{"imageUrl":"u"}})"))->value,
              QStringLiteral("u"));
    EXPECT_FALSE(resolveCardAction(json(R"({"type":"newPage","payload":{"link":" "}})")).has_value());
    EXPECT_FALSE(resolveCardAction(json(R"({"type":"dance","payload":{"text":"x"}})")).has_value());
    EXPECT_FALSE(resolveCardAction(QJsonValue(3)).has_value());
}

// Serialising a parsed message and parsing it again must give the same JSON, including the quoted
// message. An unknown quoteState such as "GONE" is rejected.
TEST(Records, MessagesRoundTripThroughToJson) {
    const ImMessage m =
        message(R"({"messageId":"m9","conversationId":"c","conversationSeq":9,"messageType":"IMAGE",
        "displayPayload":{"image":{"url":"https://i/1.png","width":640,"height":480}},
        "quotedMessageId":"m1","quotedMessage":{"messageId":"m1","quoteState":"RECALLED","sourceDisplayStatus":"RECALLED"}})");
    const auto again = imMessageSchema.parse(m.toJson());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->toJson(), m.toJson());
    const auto image = messageImage(*again);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 640.0);
    EXPECT_FALSE(image->objectKey.has_value());
    EXPECT_EQ(again->quotedMessage->quoteState, QStringLiteral("RECALLED"));
    EXPECT_FALSE(imQuotedMessageSchema.parse(json(R"({"messageId":"m1","quoteState":"GONE"})")).ok());
}
