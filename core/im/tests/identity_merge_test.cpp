/*
 * Tests mergeMessages and its in-place form, which join two message lists by messageId and order
 * the result by conversation sequence, along with maxSeq. It also checks how client message ids
 * are formatted as version-4 UUID strings, and that the install id is kept in a KvStore. Helpers
 * build minimal messages and render a list as id@seq:text strings, so a whole result is compared
 * at once.
 */
#include "im/client_identity.h"
#include "im/merge_messages.h"
#include "kv_store.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::core;

namespace {

// Every message is a TEXT in conversation c1, so only the id, sequence and preview vary between
// cases.
ImMessage message(const QString& id, double seq, const QString& text = QString()) {
    ImMessage m;
    m.messageId = id;
    m.conversationId = QStringLiteral("c1");
    m.conversationSeq = seq;
    m.messageType = QStringLiteral("TEXT");
    m.displayTextPreview = text;
    return m;
}

QStringList view(const QList<ImMessage>& list) {
    QStringList out;
    for (const ImMessage& m : list)
        out.append(m.messageId + QLatin1Char('@') + QString::number(m.conversationSeq) + QLatin1Char(':') +
                   m.displayTextPreview.value_or(QString()));
    return out;
}

// C is in both lists and takes the incoming text; B is new and lands between A and C by its
// sequence 2.
TEST(MergeMessages, IncomingReplacesInPlaceAndTheResultIsOrderedBySequence) {
    const QList<ImMessage> existing{message(QStringLiteral("A"), 1, QStringLiteral("a")),
                                    message(QStringLiteral("C"), 3, QStringLiteral("old"))};
    const QList<ImMessage> incoming{message(QStringLiteral("B"), 2, QStringLiteral("b")),
                                    message(QStringLiteral("C"), 3, QStringLiteral("new"))};
    EXPECT_EQ(view(mergeMessages(existing, incoming)),
              (QStringList{QStringLiteral("A@1:a"), QStringLiteral("B@2:b"), QStringLiteral("C@3:new")}));
}

// Among the seq-5 ties, X and Y keep their existing order and X is replaced without moving. Z
// comes after them, and W with seq 4 moves to the front.
TEST(MergeMessages, EqualSequencesKeepFirstInsertionOrder) {
    const QList<ImMessage> existing{message(QStringLiteral("X"), 5), message(QStringLiteral("Y"), 5)};
    const QList<ImMessage> incoming{message(QStringLiteral("Z"), 5),
                                    message(QStringLiteral("X"), 5, QStringLiteral("x2")),
                                    message(QStringLiteral("W"), 4)};
    EXPECT_EQ(view(mergeMessages(existing, incoming)),
              (QStringList{QStringLiteral("W@4:"), QStringLiteral("X@5:x2"), QStringLiteral("Y@5:"),
                           QStringLiteral("Z@5:")}));
    EXPECT_EQ(mergeMessages({}, {}).size(), 0);
}

TEST(MergeMessages, InPlaceMergeAgreesWithTheFullMerge) {
    auto m = [](const char* id, double seq, const char* text = "") {
        return message(QString::fromLatin1(id), seq, QString::fromLatin1(text));
    };
    struct Case {
        QList<ImMessage> existing, incoming;
    } cases[] = {
        {{m("A", 1), m("B", 2)}, {m("C", 3), m("D", 4)}},           // a push: appended
        {{m("A", 1), m("B", 2)}, {m("B", 2, "edited"), m("C", 3)}}, // overlaps the window
        {{m("A", 1), m("C", 3)}, {m("B", 2)}},                      // fills a hole
        {{m("A", 1), m("B", 2)}, {m("D", 4), m("C", 3)}},           // newer but out of order
        {{m("B", 2), m("A", 1)}, {m("C", 3)}},                      // an unordered window is sorted
        {{}, {m("B", 2), m("A", 1)}},
        {{m("A", 1)}, {}},
        {{m("A", 0)}, {m("B", 0)}}, // unknown sequences take the full merge
    };
    for (Case& c : cases) {
        QList<ImMessage> inPlace = c.existing;
        // A copy is merged in place, so the case's own existing list stays intact for the full
        // merge.
        mergeMessagesInto(inPlace, c.incoming);
        EXPECT_EQ(view(inPlace), view(mergeMessages(c.existing, c.incoming)));
    }
}

TEST(MergeMessages, MaxSeq) {
    // An empty list gives 0, and the largest value wins even when it is not last.
    EXPECT_EQ(maxSeq({}), 0);
    EXPECT_EQ(maxSeq({message(QStringLiteral("a"), 7), message(QStringLiteral("b"), 12),
                      message(QStringLiteral("c"), 9)}),
              12);
}

// Byte 6 gets 4 as its high nibble and byte 8 gets 10 as its top two bits, whatever they held:
// all-ones gives 4fff and bfff, all-zeros 4000 and 8000. In the counting case 0x66 becomes 0x46,
// while 0x88 already starts with 10 and stays.
TEST(ClientMessageId, VersionAndVariantBitsAreForcedOnAnyBytes) {
    std::array<quint8, 16> ones{};
    ones.fill(0xff);
    EXPECT_EQ(formatClientMessageId(ones), QStringLiteral("ffffffff-ffff-4fff-bfff-ffffffffffff"));
    EXPECT_EQ(formatClientMessageId({}), QStringLiteral("00000000-0000-4000-8000-000000000000"));
    std::array<quint8, 16> counting{};
    for (int i = 0; i < 16; ++i)
        counting[i] = quint8(i * 17);
    EXPECT_EQ(formatClientMessageId(counting), QStringLiteral("00112233-4455-4677-8899-aabbccddeeff"));
}

TEST(ClientMessageId, FreshIdsAreVersion4AndDistinct) {
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    QSet<QChar> variants;
    for (int i = 0; i < 500; ++i) {
        const QString id = newClientMessageId();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
        // Index 19 is the variant digit, which the shape limits to 8, 9, a or b.
        variants.insert(id.at(19));
    }
    EXPECT_EQ(seen.size(), 500);
    EXPECT_EQ(variants.size(), 4) << "all four variant digits show up over 500 random ids";
}

TEST(InstallId, CreatedOnceAndKeptUnderItsKey) {
    QTemporaryDir dir;
    KvStore store(dir.filePath(QStringLiteral("kv.sqlite")));
    const Result<QString> first = getOrCreateInstallId(store);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(first->startsWith(QStringLiteral("app-")));
    // "app-" plus a 36-character UUID string gives 40 characters.
    EXPECT_EQ(first->size(), 4 + 36);
    EXPECT_EQ(store.getItemOrIgnore(QStringLiteral("kiwa.im.installId")), *first);
    const Result<QString> second = getOrCreateInstallId(store);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, *first);

    // Apart from the install id, the device info is fixed.
    const EndpointDeviceInfo info = endpointDeviceInfo(*first);
    EXPECT_EQ(info.toJson(),
              (QJsonObject{{QStringLiteral("clientType"), QStringLiteral("WEB")},
                           {QStringLiteral("installId"), *first},
                           {QStringLiteral("deviceFingerprint"), QStringLiteral("web-0.0.0")}}));
}

TEST(InstallId, AStoreThatCannotBeOpenedFailsTheRegistration) {
    QTemporaryDir dir;
    // A directory where the database file should be: the store cannot open it.
    KvStore store(dir.path());
    // Registration fails when the store cannot hold the id.
    EXPECT_FALSE(getOrCreateInstallId(store).ok());
}

} // namespace
