// The chat's row model: what a row says (names, recall notices, quotes, pending marks) and how each
// session change reaches the list view: single-row inserts, removes and dataChanged, never a reset; and
// which messages the row menu may offer to unsend.

#include "chat_cache_support.h"
#include "messaging/chat/chat_message_list_model.h"
#include "messaging/chat/chat_screen.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::messaging;
using namespace kiwa::messaging::testing;
using kiwa::core::ImMessage;
using kiwa::core::ImParticipantItem;
using Role = ChatMessageListModel::Role;
using namespace Qt::StringLiterals;

namespace {

// A conversation id and three participants; ME becomes context.myParticipantId, so its messages
// count as the user's own.
const QString CONV = QStringLiteral("c1");
const QString ME = QStringLiteral("p-me");
const QString PARTNER = QStringLiteral("p-juno");
const QString AGENT = QStringLiteral("p-ai");

// Renders a text key as "<key>", followed by each parameter as name=value with no separator. For
// example, chat.recalledByOther with name Juno gives "<chat.recalledByOther>name=Juno", so
// assertions can see which key and which parameters the model picked.
QString fakeText(const QString& key, const QVariantMap& params) {
    QString out = QStringLiteral("<") + key + QStringLiteral(">");
    for (auto it = params.begin(); it != params.end(); ++it)
        out += it.key() + QStringLiteral("=") + it.value().toString();
    return out;
}

// The model reads participantType to treat "AI_AGENT" senders differently, and it reads
// displayName for sender and quote names.
ImParticipantItem participant(const QString& id, const QString& type, std::optional<QString> name) {
    ImParticipantItem p;
    p.participantId = id;
    p.participantType = type;
    p.displayName = std::move(name);
    return p;
}

// Takes the message by value and returns a copy with the sender replaced.
ImMessage from(ImMessage m, const QString& sender) {
    m.senderParticipantId = sender;
    return m;
}

// A pending text row; its clientMessageId becomes the row key, as "cm-1" shows in the row tests.
PendingItem pendingText(const QString& clientId, const QString& text) {
    PendingItem item;
    item.kind = QString(PENDING_TEXT);
    item.clientMessageId = clientId;
    item.text = text;
    return item;
}

// Records the five structural signals, so a test can assert exactly which notifications one update
// emitted and that no reset or layout change happened.
struct ModelSignals {
    explicit ModelSignals(QAbstractItemModel* model)
        : dataChanged(model, &QAbstractItemModel::dataChanged)
        , inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , reset(model, &QAbstractItemModel::modelReset)
        , layout(model, &QAbstractItemModel::layoutChanged) {}
    // Called between steps, so each assertion sees only the signals of the latest update.
    void clear() {
        for (QSignalSpy* s : {&dataChanged, &inserted, &removed, &reset, &layout})
            s->clear();
    }
    // "first-last" per signal.
    static QStringList ranges(const QSignalSpy& spy, bool indexArgs) {
        QStringList out;
        for (const QList<QVariant>& args : spy) {
            // dataChanged carries (topLeft, bottomRight) as indexes, while rowsInserted and
            // rowsRemoved carry (parent, first, last); that is why the rows come from different
            // argument positions.
            const int first = indexArgs ? args[0].toModelIndex().row() : args[1].toInt();
            const int last = indexArgs ? args[1].toModelIndex().row() : args[2].toInt();
            out << QStringLiteral("%1-%2").arg(first).arg(last);
        }
        return out;
    }
    QStringList changed() const { return ranges(dataChanged, true); }
    QStringList inserts() const { return ranges(inserted, false); }
    QStringList removes() const { return ranges(removed, false); }
    QSignalSpy dataChanged, inserted, removed, reset, layout;
};

class ChatRows : public ::testing::Test {
protected:
    void SetUp() override {
        // The partner's name has surrounding spaces to check trimming, and the agent is typed
        // AI_AGENT to check the agent flag.
        context.participants = {participant(ME, QStringLiteral("USER"), QStringLiteral("Mika")),
                                participant(PARTNER, QStringLiteral("USER"), QStringLiteral(" Juno ")),
                                participant(AGENT, QStringLiteral("AI_AGENT"), QStringLiteral("Octo"))};
        context.myParticipantId = ME;
        // A fixed now makes the time labels and recall ages the same on every run.
        context.nowMs = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        context.locale = QStringLiteral("en-US");
        // The model gets fakeText as its text function, so every localized string shows up as its
        // key.
        model = std::make_unique<ChatMessageListModel>(fakeText);
        // In Fatal mode the tester aborts on any inconsistent begin/end signal pairing or row
        // count. Every update in these tests is checked for that as well.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        spies = std::make_unique<ModelSignals>(model.get());
    }

    // Seqs 1..n alternating partner / me / agent.
    QList<ImMessage> conversation(int n) const {
        QList<ImMessage> out;
        const QString senders[] = {PARTNER, ME, AGENT};
        for (int seq = 1; seq <= n; ++seq)
            out << from(msg(CONV, seq), senders[(seq - 1) % 3]);
        return out;
    }

    // Each call passes the whole message list, the pending list and the context. The model works
    // out the difference from its current rows itself.
    void show(const QList<ImMessage>& messages, const QList<PendingItem>& pending = {}) {
        model->update(messages, pending, context);
    }

    // Row keys in display order. As the expectations show, message rows use the message id,
    // divider rows use "div-" plus that id, and pending rows use the client id.
    QStringList keys() const {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->row(i).key;
        return out;
    }
    QVariant value(int row, Role role) const { return model->data(model->index(row), role); }

    ChatRowContext context;
    std::unique_ptr<ChatMessageListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<ModelSignals> spies;
};

} // namespace

TEST_F(ChatRows, RowsCarrySenderTextAndMarks) {
    QList<ImMessage> messages = conversation(3);
    // Two minutes before now; only the first message gets a time, so only it opens a divider.
    const QDateTime sentAt = QDateTime::fromMSecsSinceEpoch(context.nowMs - 120'000);
    messages[0].serverReceivedAt = sentAt.toUTC().toString(Qt::ISODateWithMs);
    ImMessage quoted = from(msg(CONV, 4, QStringLiteral("q"), QStringLiteral("sure")), PARTNER);
    kiwa::core::ImQuotedMessage quote;
    quote.messageId = QStringLiteral("m2");
    quote.senderParticipantId = ME;
    quote.messageType = QStringLiteral("IMAGE");
    quote.quoteState = QStringLiteral("AVAILABLE");
    quote.contentPreview = QStringLiteral("[image]");
    quoted.quotedMessage = quote;
    messages << quoted;
    // A sender who is not among the participants has no name to show.
    ImMessage unknown = from(msg(CONV, 5), QStringLiteral("p-gone"));
    messages << unknown;
    PendingItem failed = pendingText(QStringLiteral("cm-1"), QStringLiteral("still here"));
    failed.failed = true;
    show(messages, {failed});

    // Confirmed messages keep their list order, and the pending row always comes last.
    ASSERT_EQ(keys(), (QStringList{u"div-m1"_s, u"m1"_s, u"m2"_s, u"m3"_s, u"q"_s, u"m5"_s, u"cm-1"_s}));
    // The only dated message opens with its time divider.
    EXPECT_EQ(value(0, Role::RowKindRole).toString(), QStringLiteral("divider"));
    EXPECT_EQ(value(0, Role::TextRole).toString(), sentAt.toString(QStringLiteral("HH:mm")));
    // Partner: trimmed name, time label; me: no name; agent: its name and the agent flag.
    EXPECT_EQ(value(1, Role::SenderNameRole).toString(), QStringLiteral("Juno"));
    EXPECT_EQ(value(1, Role::TimeTextRole).toString(), sentAt.toString(QStringLiteral("HH:mm")));
    // The send time is exposed in milliseconds as a double.
    EXPECT_EQ(value(1, Role::SentAtMsRole).toDouble(), double(context.nowMs - 120'000));
    EXPECT_EQ(value(1, Role::TextRole).toString(), QStringLiteral("text 1"));
    EXPECT_TRUE(value(2, Role::IsMineRole).toBool());
    EXPECT_EQ(value(2, Role::SenderNameRole).toString(), QString());
    EXPECT_TRUE(value(3, Role::IsAgentRole).toBool());
    EXPECT_EQ(value(3, Role::SenderNameRole).toString(), QStringLiteral("Octo"));
    // A quote of an image whose preview is the type placeholder reads as the photo label.
    EXPECT_TRUE(value(4, Role::HasQuoteRole).toBool());
    EXPECT_EQ(value(4, Role::QuoteSenderNameRole).toString(), QStringLiteral("Mika"));
    // The quote preview is exactly the "[image]" placeholder, so it is replaced by the image label
    // key.
    EXPECT_EQ(value(4, Role::QuoteTextRole).toString(), QStringLiteral("<chat.quotePreviewImage>"));
    // The unknown sender gets the member fallback key, not an empty name.
    EXPECT_EQ(value(5, Role::SenderNameRole).toString(), QStringLiteral("<chat.memberFallback>"));
    // The pending row: the user's, pending, failed, its text.
    EXPECT_TRUE(value(6, Role::PendingRole).toBool());
    EXPECT_TRUE(value(6, Role::FailedRole).toBool());
    EXPECT_TRUE(value(6, Role::IsMineRole).toBool());
    EXPECT_EQ(value(6, Role::ClientMessageIdRole).toString(), QStringLiteral("cm-1"));
    EXPECT_EQ(value(6, Role::TextRole).toString(), QStringLiteral("still here"));

    // The conversation list's agent name wins over the participant's.
    context.agentName = QStringLiteral(" Dezo ");
    spies->clear();
    show(messages, {failed});
    EXPECT_EQ(value(3, Role::SenderNameRole).toString(), QStringLiteral("Dezo"));
    // Only the agent's row differs from before, so the update emits a single dataChanged for row 3
    // and leaves the other rows silent.
    EXPECT_EQ(spies->changed(), QStringList{u"3-3"_s});
}

TEST_F(ChatRows, HiddenMessagesAndTheirNotices) {
    QList<ImMessage> messages = conversation(3);
    // Both a SYSTEM_EVENT and an agent reply whose trimmed text is "[skip]" are left out of the
    // list.
    ImMessage event = from(msg(CONV, 4), AGENT);
    event.messageType = QStringLiteral("SYSTEM_EVENT");
    ImMessage skip = from(msg(CONV, 5, std::nullopt, QStringLiteral("  [skip] ")), AGENT);
    ImMessage recalledMine = from(msg(CONV, 6), ME);
    recalledMine.displayStatus = QStringLiteral("RECALLED");
    ImMessage recalledOther = from(msg(CONV, 7), PARTNER);
    recalledOther.displayStatus = QStringLiteral("RECALLED");
    messages << event << skip << recalledMine << recalledOther;
    show(messages);

    // m4 and m5 have no row. The recalled messages stay, but as system rows.
    EXPECT_EQ(keys(), (QStringList{u"m1"_s, u"m2"_s, u"m3"_s, u"m6"_s, u"m7"_s}));
    EXPECT_EQ(value(3, Role::RowKindRole).toString(), QStringLiteral("system"));
    EXPECT_EQ(value(3, Role::TextRole).toString(), QStringLiteral("<chat.recalledByMe>"));
    // The other side's recall notice carries the partner's trimmed name as its parameter.
    EXPECT_EQ(value(4, Role::TextRole).toString(), QStringLiteral("<chat.recalledByOther>name=Juno"));

    // The private agent chat shows only the user and the agent.
    context.privateChat = true;
    // In the private chat the partner's m1 is dropped, but the partner's m7 stays because it is a
    // recall notice.
    show(messages);
    EXPECT_EQ(keys(), (QStringList{u"m2"_s, u"m3"_s, u"m6"_s, u"m7"_s})); // a recall notice still shows
}

TEST_F(ChatRows, TimeDividersFollowTheDatedMessages) {
    const QDateTime ten(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
    // Sets the sender and a server time the given number of minutes after 10:00 UTC.
    auto at = [&](ImMessage m, qint64 minutes, const QString& sender = PARTNER) {
        m = from(std::move(m), sender);
        m.serverReceivedAt = ten.addSecs(minutes * 60).toString(Qt::ISODateWithMs);
        return m;
    };
    // Sent at 10:21, six minutes after m4 in the third case.
    ImMessage recalled = at(msg(CONV, 5), 21, ME);
    recalled.displayStatus = QStringLiteral("RECALLED");
    ImMessage undated = from(msg(CONV, 6), PARTNER);
    // This timestamp does not parse, so the message counts as undated.
    undated.serverReceivedAt = QStringLiteral("not a time");
    struct Case {
        const char* name;
        QList<ImMessage> messages;
        QStringList keys;
    };
    // First dated row opens a divider; a gap of exactly five minutes opens none, while six or more
    // do. Undated and hidden rows add no time of their own, so in the fourth case m3 at 10:09 is
    // compared against 10:00, and in the fifth case m7 at 10:03 is also compared against 10:00.
    const Case cases[] = {
        {"10:00, 10:04, 10:10",
         {at(msg(CONV, 1), 0), at(msg(CONV, 2), 4), at(msg(CONV, 3), 10)},
         {u"div-m1"_s, u"m1"_s, u"m2"_s, u"div-m3"_s, u"m3"_s}},
        {"exactly five minutes apart",
         {at(msg(CONV, 1), 0), at(msg(CONV, 2), 5)},
         {u"div-m1"_s, u"m1"_s, u"m2"_s}},
        {"a recall notice after six minutes",
         {at(msg(CONV, 4), 15), recalled},
         {u"div-m4"_s, u"m4"_s, u"div-m5"_s, u"m5"_s}},
        {"a skipped agent reply leaves no row and no divider",
         {at(msg(CONV, 1), 0), at(msg(CONV, 2, std::nullopt, u" [skip] "_s), 7, AGENT), at(msg(CONV, 3), 9)},
         {u"div-m1"_s, u"m1"_s, u"div-m3"_s, u"m3"_s}},
        {"an undated message keeps the last dated time",
         {at(msg(CONV, 1), 0), undated, at(msg(CONV, 7), 3)},
         {u"div-m1"_s, u"m1"_s, u"m6"_s, u"m7"_s}},
    };
    for (const Case& c : cases) {
        // Clearing first means each case fills an empty model and does not inherit rows from the
        // case before.
        model->clear();
        show(c.messages);
        EXPECT_EQ(keys(), c.keys) << c.name;
    }
    // The label is the message's time; the divider row carries no sender.
    EXPECT_EQ(value(0, Role::TextRole).toString(), QStringLiteral("10:00"));
    // A divider reports "divider" as its size bucket.
    EXPECT_EQ(value(0, Role::SizeBucketRole).toString(), QStringLiteral("divider"));
}

TEST_F(ChatRows, RowContentFromPayloads) {
    // Only img-local resolves to a file, which stands for an image this device sent.
    context.localImageUri = [](const QString& id) {
        return id == u"img-local" ? u"file:///tmp/sent.png"_s : QString();
    };
    // This marks the user's recalled message as one whose text is still kept.
    context.reeditableMessageIds = {u"m-recalled"_s};
    // Sets the message type and wraps the payload under the given field name.
    auto typed = [](ImMessage m, const char* type, const char* field, QJsonObject value) {
        m.messageType = QString::fromLatin1(type);
        m.displayPayload = QJsonObject{{QString::fromLatin1(field), value}};
        return m;
    };
    // A 4000 × 1000 source, four times wider than tall.
    const QJsonObject image{{u"url"_s, u"https://cdn.test/a.png"_s},
                            {u"objectKey"_s, u"obj/a"_s},
                            {u"width"_s, 4000},
                            {u"height"_s, 1000}};
    ImMessage remoteImage = typed(from(msg(CONV, 1, u"img-remote"_s), PARTNER), "IMAGE", "image", image);
    ImMessage localImage = typed(from(msg(CONV, 2, u"img-local"_s), ME), "IMAGE", "image", image);
    ImMessage voice = typed(from(msg(CONV, 3, u"voice"_s), PARTNER), "VOICE", "audio",
                            {{u"url"_s, u"https://cdn.test/v.m4a"_s},
                             {u"durationMs"_s, 30000},
                             {u"transcript"_s, u"  hello  "_s}});
    ImMessage sticker = typed(from(msg(CONV, 4, u"sticker"_s), PARTNER), "STICKER", "sticker",
                              {{u"source"_s, u"CUSTOM"_s},
                               {u"memeId"_s, 42},
                               {u"filename"_s, u"x.gif"_s},
                               {u"url"_s, u"https://cdn.test/x.gif"_s},
                               {u"mediaKind"_s, u"MOTION"_s}});
    // The text contains an @-mention of the agent's name and a bare domain without a scheme.
    ImMessage linked = from(msg(CONV, 5, u"linked"_s, u"@Octo see example.com/a"_s), PARTNER);
    linked.displayPayload = QJsonObject{{u"linkPreview"_s, QJsonObject{{u"url"_s, u"https://example.com/a"_s},
                                                                       {u"host"_s, u"example.com"_s},
                                                                       {u"status"_s, u"OK"_s},
                                                                       {u"title"_s, u" Example "_s}}}};
    // A copy with its own id and seq whose preview status is FAILED.
    ImMessage failedPreview = linked;
    failedPreview.messageId = u"failed-preview"_s;
    failedPreview.conversationSeq = 6;
    failedPreview.displayPayload =
        QJsonObject{{u"linkPreview"_s, QJsonObject{{u"url"_s, u"https://example.com/a"_s},
                                                   {u"host"_s, u"example.com"_s},
                                                   {u"status"_s, u"FAILED"_s}}}};
    ImMessage markdown = from(msg(CONV, 7, u"md"_s, u"- one\n- two"_s), AGENT);
    ImMessage recalled = from(msg(CONV, 8, u"m-recalled"_s), ME);
    recalled.displayStatus = QStringLiteral("RECALLED");
    ImMessage card = from(msg(CONV, 9, u"card"_s), AGENT);
    card.messageType = QStringLiteral("CARD");
    // The card has no text preview, so it falls back to the card key.
    card.displayTextPreview = QString();
    show({remoteImage, localImage, voice, sticker, linked, failedPreview, markdown, recalled, card});
    auto at = [&](const QString& key, Role role) { return value(model->indexOfKey(key), role); };

    // Images: the url and its object key, or the file this device sent; sized to 200 × 72.
    const QVariantMap remote = at(u"img-remote"_s, Role::ImageRole).toMap();
    EXPECT_EQ(remote.value(u"uri"_s).toString(), u"https://cdn.test/a.png"_s);
    EXPECT_EQ(remote.value(u"cacheKey"_s).toString(), u"obj/a"_s);
    EXPECT_EQ(remote.value(u"width"_s).toInt(), 200);
    EXPECT_EQ(remote.value(u"height"_s).toInt(), 72);
    const QVariantMap local = at(u"img-local"_s, Role::ImageRole).toMap();
    EXPECT_EQ(local.value(u"uri"_s).toString(), u"file:///tmp/sent.png"_s);
    EXPECT_TRUE(local.value(u"local"_s).toBool());
    // A local image carries the local flag and no cache key.
    EXPECT_EQ(local.value(u"cacheKey"_s).toString(), QString());
    EXPECT_EQ(at(u"img-local"_s, Role::TextRole).toString(), QString());
    // Voice: duration text, width, trimmed transcript.
    const QVariantMap v = at(u"voice"_s, Role::VoiceRole).toMap();
    // 30 000 ms gives "0:30" and a bubble 153 wide.
    EXPECT_EQ(v.value(u"durationText"_s).toString(), u"0:30"_s);
    EXPECT_EQ(v.value(u"width"_s).toInt(), 153);
    EXPECT_EQ(v.value(u"transcript"_s).toString(), u"hello"_s);
    EXPECT_EQ(at(u"voice"_s, Role::SizeBucketRole).toString(), u"voice"_s);
    // A custom motion sticker: cached by its meme id, animated.
    const QVariantMap st = at(u"sticker"_s, Role::StickerRole).toMap();
    // A CUSTOM sticker is cached by "custom-meme:" plus its memeId, and the MOTION media kind
    // makes it animated.
    EXPECT_EQ(st.value(u"cacheKey"_s).toString(), u"custom-meme:42"_s);
    EXPECT_TRUE(st.value(u"animated"_s).toBool());
    // Text: a link underlined to its normalised address and the mention bold; an OK preview only.
    const QString rich = at(u"linked"_s, Role::RichTextRole).toString();
    EXPECT_TRUE(rich.contains(u"<a href=\"https://example.com/a\""_s)) << rich.toStdString();
    EXPECT_TRUE(rich.contains(u"@Octo</b>"_s)) << rich.toStdString();
    EXPECT_EQ(at(u"linked"_s, Role::LinkPreviewRole).toMap().value(u"title"_s).toString(), u"Example"_s);
    // A FAILED preview gives no value at all rather than an empty map.
    EXPECT_FALSE(at(u"failed-preview"_s, Role::LinkPreviewRole).isValid());
    // The agent's markdown: blocks, and the full width for a list.
    EXPECT_FALSE(at(u"md"_s, Role::BlocksRole).toList().isEmpty());
    EXPECT_TRUE(at(u"md"_s, Role::FullWidthRole).toBool());
    EXPECT_EQ(at(u"md"_s, Role::RichTextRole).toString(), QString());
    // RoleRole is "ai" for the agent, "me" for the user and "them" for anyone else.
    EXPECT_EQ(at(u"md"_s, Role::RoleRole).toString(), u"ai"_s);
    EXPECT_EQ(at(u"img-local"_s, Role::RoleRole).toString(), u"me"_s);
    EXPECT_EQ(at(u"voice"_s, Role::RoleRole).toString(), u"them"_s);
    // The user's recall notice may be re-edited while its text is kept.
    EXPECT_TRUE(at(u"m-recalled"_s, Role::ReeditRole).toBool());
    // A card without text reads as the fallback.
    EXPECT_EQ(at(u"card"_s, Role::TextRole).toString(), u"<chat.card.fallback>"_s);

    // Links off: plain text and no preview card.
    context.linksEnabled = false;
    // Only the link message is shown here, so the other rows are removed and it becomes row 0.
    show({linked});
    EXPECT_FALSE(value(0, Role::RichTextRole).toString().contains(u"<a "_s));
    EXPECT_FALSE(value(0, Role::LinkPreviewRole).isValid());
}

// After the first fill, each change to the session must reach the view as the smallest set of row
// signals.
TEST_F(ChatRows, SessionChangesBecomeSingleRowSignals) {
    QList<ImMessage> messages = conversation(5);
    show(messages);
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_EQ(spies->inserts(), QStringList{u"0-4"_s}); // the first fill is one insert
    spies->clear();

    // A push appends one row.
    messages << from(msg(CONV, 6), PARTNER);
    show(messages);
    EXPECT_EQ(spies->inserts(), QStringList{u"5-5"_s});
    EXPECT_TRUE(spies->removes().isEmpty());
    EXPECT_TRUE(spies->changed().isEmpty());
    spies->clear();

    // Two texts typed: pending rows under the confirmed ones, in creation order.
    const QList<PendingItem> pending{pendingText(QStringLiteral("cm-a"), QStringLiteral("a")),
                                     pendingText(QStringLiteral("cm-b"), QStringLiteral("b"))};
    show(messages, pending);
    // The first six keys are the confirmed messages, so the pending rows start at row 6.
    EXPECT_EQ(keys().mid(6), (QStringList{u"cm-a"_s, u"cm-b"_s}));
    EXPECT_EQ(spies->inserts(), QStringList{u"6-7"_s});
    spies->clear();

    // The first is confirmed: its pending row goes, the message takes its place above the other.
    messages << from(msg(CONV, 7, QStringLiteral("srv-a"), QStringLiteral("a")), ME);
    // Once srv-a is confirmed, cm-a leaves the pending list. The model removes row 6 and inserts
    // the new message at the same row, with no dataChanged.
    show(messages, {pending[1]});
    EXPECT_EQ(keys().mid(6), (QStringList{u"srv-a"_s, u"cm-b"_s}));
    EXPECT_EQ(spies->removes(), QStringList{u"6-6"_s});
    EXPECT_EQ(spies->inserts(), QStringList{u"6-6"_s});
    EXPECT_TRUE(spies->changed().isEmpty());
    spies->clear();

    // A recall changes one row in place.
    messages[2].displayStatus = QStringLiteral("RECALLED");
    // Only the status of m3 changes, so its row changes in place and becomes a system row.
    show(messages, {pending[1]});
    EXPECT_EQ(spies->changed(), QStringList{u"2-2"_s});
    EXPECT_TRUE(spies->inserts().isEmpty());
    EXPECT_TRUE(spies->removes().isEmpty());
    EXPECT_EQ(value(2, Role::RowKindRole).toString(), QStringLiteral("system"));
    spies->clear();

    // An older page lands on top as one insert; the rows below keep their keys.
    QList<ImMessage> older;
    // Sequence numbers -2 to 0 form a page placed before m1.
    for (int seq = -2; seq <= 0; ++seq)
        older << from(msg(CONV, seq), PARTNER);
    const QStringList before = keys();
    // The three older rows enter as one insert at rows 0–2, and every existing key moves down
    // unchanged.
    show(older + messages, {pending[1]});
    EXPECT_EQ(spies->inserts(), QStringList{u"0-2"_s});
    EXPECT_EQ(keys().mid(3), before);
    spies->clear();

    // A deletion removes its row; a failed pending row changes in place.
    messages.removeAt(0);
    PendingItem failed = pending[1];
    failed.failed = true;
    show(older + messages, {failed});
    EXPECT_EQ(spies->removes(), QStringList{u"3-3"_s});
    // The failed pending row is still the last row and changes in place.
    EXPECT_EQ(spies->changed(), QStringList{u"%1-%1"_s.arg(model->rowCount() - 1)});

    // Nothing ever resets the list or reshuffles its layout.
    EXPECT_EQ(spies->reset.count(), 0);
    EXPECT_EQ(spies->layout.count(), 0);
}

TEST_F(ChatRows, OutOfOrderKeysSettleByRemoveAndInsert) {
    // Should the session ever reorder rows (a corrected sequence), the model still ends in the new
    // order through removes and inserts the tester accepts.
    QList<ImMessage> messages = conversation(6);
    show(messages);
    spies->clear();
    QList<ImMessage> reordered = messages;
    // m2 moves from index 1 to index 4.
    reordered.move(1, 4);
    show(reordered);
    EXPECT_EQ(keys(), (QStringList{u"m1"_s, u"m3"_s, u"m4"_s, u"m5"_s, u"m2"_s, u"m6"_s}));
    // Exactly one remove and one insert, meaning m2 is taken out and put back, while the other
    // rows emit nothing.
    EXPECT_EQ(spies->removes().size(), 1);
    EXPECT_EQ(spies->inserts().size(), 1);

    // clear() empties the model through row removal, not a modelReset.
    model->clear();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(spies->reset.count(), 0);
}

TEST(ChatRecallRule, OwnMessagesWithinTwoMinutes) {
    const qint64 now = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    auto sentAgo = [now](qint64 ms) {
        ImMessage m = from(msg(CONV, 1), ME);
        // The send time is written as a UTC ISO string the given number of milliseconds before
        // now.
        m.serverReceivedAt = QDateTime::fromMSecsSinceEpoch(now - ms, Qt::UTC).toString(Qt::ISODateWithMs);
        return m;
    };
    struct Case {
        const char* name;
        ImMessage message;
        QString me;
        bool allowed;
    };
    // Each variant was sent one second ago, so only the property under test decides the result.
    ImMessage other = sentAgo(1000);
    other.senderParticipantId = PARTNER;
    ImMessage recalled = sentAgo(1000);
    recalled.displayStatus = QStringLiteral("RECALLED");
    ImMessage edited = sentAgo(1000);
    edited.displayStatus = QStringLiteral("EDITED");
    ImMessage event = sentAgo(1000);
    event.messageType = QStringLiteral("SYSTEM_EVENT");
    ImMessage sticker = sentAgo(1000);
    sticker.messageType = QStringLiteral("STICKER");
    ImMessage undated = sentAgo(1000);
    undated.serverReceivedAt = QStringLiteral("not a time");
    // The limit includes 120 000 ms exactly. Edits and stickers stay recallable. Another sender,
    // an unknown own id, a message already recalled, a system event or an unreadable time all deny
    // the recall.
    const Case cases[] = {
        {"119 s ago", sentAgo(119'000), ME, true},
        {"exactly 2 min", sentAgo(120'000), ME, true},
        {"121 s ago", sentAgo(121'000), ME, false},
        {"someone else's", other, ME, false},
        {"own id unknown", sentAgo(1000), QString(), false},
        {"already recalled", recalled, ME, false},
        {"edited", edited, ME, true},
        {"a system event", event, ME, false},
        {"a sticker", sticker, ME, true},
        {"time unreadable", undated, ME, false},
    };
    // Recall depends on the message, the user's own participant id and the current time in ms.
    for (const Case& c : cases)
        EXPECT_EQ(canRecallMessage(c.message, c.me, now), c.allowed) << c.name;
}
