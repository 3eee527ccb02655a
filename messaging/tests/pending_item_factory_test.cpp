// Every pending row of a chat comes from one factory: whatever the kind, it gets a fresh random
// client id, the clock's time and the local quote the same way; only the state it starts in differs.
// Rows the journal kept from before a quit come back failed, with their own id and quote.

#include "clock.h"
#include "im/outbox_journal.h"
#include "messaging/chat/pending_item_factory.h"

#include <QSet>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace kiwa::messaging;
using namespace Qt::Literals::StringLiterals;
using kiwa::core::ImMessage;
using kiwa::core::JournaledMessage;
using Quote = std::optional<ImMessage>;

// Builds the message the quoting cases reply to. Its messageId "m-42" is what every quoting row
// must carry as quotedMessageId, and its displayTextPreview is what the journal test expects back
// as the restored quote's contentPreview.
ImMessage repliedTo() {
    ImMessage m;
    m.messageId = u"m-42"_s;
    m.conversationSeq = 42;
    m.senderParticipantId = u"p-friend"_s;
    m.messageType = u"TEXT"_s;
    m.displayStatus = u"NORMAL"_s;
    m.displayTextPreview = u"see you at noon"_s;
    return m;
}

// One table row: the kind the factory must stamp, the upload state expected right after building
// (an empty QLatin1String for text and sticker), and a builder that calls the matching factory
// method with a given quote.
struct KindCase {
    QLatin1String kind;
    QLatin1String startsIn; // the upload state a picture or voice message starts in
    std::function<PendingItem(const PendingItemFactory&, const Quote&)> build;
};

TEST(PendingItemFactory, EveryKindGetsAFreshIdTheClocksTimeAndTheLocalQuote) {
    kiwa::core::VirtualClock clock;
    // Moving the virtual clock off its start gives createdAt a nonzero value to compare with
    // clock.now().
    clock.advance(1234);
    const PendingItemFactory factory(clock);
    const ImMessage quoted = repliedTo();
    const ComposedImage picture{
        u"file:///tmp/a.png"_s, 40, 30, {u"http://127.0.0.1/a.png"_s, u"a.png"_s}, {}};
    const ChatSticker sticker{7, u"http://127.0.0.1/s.png"_s, u"PRESET"_s, {}};
    // The image and sticker builders capture picture and sticker by reference, so those locals
    // must outlive the loop; the text and voice builders capture nothing.
    const QList<KindCase> cases{
        {PENDING_TEXT, QLatin1String(), [](const auto& f, const Quote& q) { return f.text(u"hi"_s, q); }},
        {PENDING_IMAGE, UPLOAD_SENDING, [&](const auto& f, const Quote& q) { return f.image(picture, q); }},
        {PENDING_VOICE, UPLOAD_UPLOADING,
         [](const auto& f, const Quote& q) { return f.voice(u"file:///tmp/v.m4a"_s, 2500, q); }},
        {PENDING_STICKER, QLatin1String(),
         [&](const auto& f, const Quote& q) { return f.sticker(sticker, q); }},
    };
    // Gathers every client id made across all four kinds and both quote variants, eight ids in
    // all, so a repeat anywhere fails.
    QSet<QString> ids;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind.data());
        const PendingItem quoting = c.build(factory, quoted);
        // Each kind is built twice, with the quote and with std::nullopt, to show the quote is
        // filled in only when one is given.
        const PendingItem plain = c.build(factory, std::nullopt);
        EXPECT_EQ(quoting.kind, c.kind);
        EXPECT_EQ(quoting.createdAt, clock.now());
        EXPECT_EQ(quoting.uploadState, c.startsIn);
        EXPECT_FALSE(quoting.isFailed());
        for (const PendingItem& item : {quoting, plain}) {
            // A string that QUuid::fromString cannot parse gives the null uuid, whose version is
            // not Random, so malformed ids fail here as well.
            EXPECT_EQ(QUuid::fromString(item.clientMessageId).version(), QUuid::Random);
            EXPECT_FALSE(ids.contains(item.clientMessageId));
            ids.insert(item.clientMessageId);
        }
        EXPECT_EQ(quoting.quotedMessageId.value_or(QString()), quoted.messageId);
        ASSERT_TRUE(quoting.quotedMessage.has_value());
        // Compared through toJson because the row stores the converted form quoteOf(quoted), not
        // the ImMessage itself.
        EXPECT_EQ(quoting.quotedMessage->toJson(), quoteOf(quoted).toJson());
        EXPECT_FALSE(plain.quotedMessageId.has_value());
        EXPECT_FALSE(plain.quotedMessage.has_value());
    }
    // The composer names its pictures: that id is the message's client id.
    ComposedImage named = picture;
    named.clientMessageId = u"composer-picture-a"_s;
    // The same picture without a name got a random id in the loop above; with clientMessageId set,
    // the factory keeps that name.
    EXPECT_EQ(factory.image(named, std::nullopt).clientMessageId, u"composer-picture-a");
}

TEST(PendingItemFactory, AJournaledMessageComesBackFailedWithItsIdTimeAndQuote) {
    JournaledMessage text;
    text.conversationId = u"c1"_s;
    text.clientMessageId = u"client-text"_s;
    text.text = u"left behind"_s;
    // This 1111 must become createdAt of every restored row in place of a clock's time.
    text.enqueuedAt = 1111;
    text.quotedMessageId = repliedTo().messageId;
    // Copies of text inherit conversationId, enqueuedAt and the loaded quote id. text itself
    // leaves kind at its default, which failedRow turns into PENDING_TEXT.
    JournaledMessage picture = text;
    picture.clientMessageId = u"client-picture"_s;
    picture.kind = QString(kiwa::core::JOURNAL_KIND_IMAGE);
    picture.filePath = u"/journal/files/client-picture.png"_s;
    picture.remoteUrl = u"http://127.0.0.1/p.png"_s;
    JournaledMessage voice = picture;
    voice.clientMessageId = u"client-voice"_s;
    voice.kind = QString(kiwa::core::JOURNAL_KIND_VOICE);
    voice.quotedMessageId = u"not-loaded"_s;

    // Only messages in this list can be resolved into a full quote. The voice row's "not-loaded"
    // id is absent, so it keeps just the id.
    const QList<ImMessage> loaded{repliedTo()};
    // failedRow is static and takes no clock: the time comes from the journal entry.
    const PendingItem textRow = PendingItemFactory::failedRow(text, loaded);
    EXPECT_EQ(textRow.kind, PENDING_TEXT);
    // Text marks failure through failed, while picture and voice are checked through
    // UPLOAD_FAILED; the isFailed() loop below covers all three.
    EXPECT_TRUE(textRow.failed);
    EXPECT_EQ(textRow.text, u"left behind");
    const PendingItem pictureRow = PendingItemFactory::failedRow(picture, loaded);
    EXPECT_EQ(pictureRow.kind, PENDING_IMAGE);
    EXPECT_EQ(pictureRow.uploadState, UPLOAD_FAILED);
    // The journal keeps a plain path while the row holds a URI, so converting back with
    // toLocalFile must give the same path.
    EXPECT_EQ(QUrl(pictureRow.localUri).toLocalFile(), picture.filePath);
    EXPECT_EQ(pictureRow.remoteUrl, picture.remoteUrl);
    const PendingItem voiceRow = PendingItemFactory::failedRow(voice, loaded);
    EXPECT_EQ(voiceRow.kind, PENDING_VOICE);
    EXPECT_EQ(voiceRow.uploadState, UPLOAD_FAILED);

    for (const PendingItem& row : {textRow, pictureRow, voiceRow}) {
        EXPECT_TRUE(row.isFailed());
        EXPECT_EQ(row.createdAt, 1111);
    }
    EXPECT_EQ(textRow.clientMessageId, u"client-text");
    EXPECT_EQ(voiceRow.clientMessageId, u"client-voice");
    // The quote shows when the message quoted is loaded; otherwise only its id is known.
    ASSERT_TRUE(pictureRow.quotedMessage.has_value());
    EXPECT_EQ(pictureRow.quotedMessage->contentPreview.value_or(QString()), u"see you at noon");
    EXPECT_EQ(voiceRow.quotedMessageId.value_or(QString()), u"not-loaded");
    EXPECT_FALSE(voiceRow.quotedMessage.has_value());
}

} // namespace
