/*
 * Checks the desktop rules and the badge overlay against fixed inputs: whether a host is a desktop
 * shell, the OS read from a user agent, badge labels, the tray preview's order, cut-off and
 * labels, unread snapshots and the increases found between two snapshots, toast routes, and the
 * pixels of the drawn badge. The helpers build conversation groups with names and DM summaries
 * derived from short ids. They also supply simple lookup functions whose output shows which key
 * and count they were given, so each assertion can be traced back to its inputs.
 */
#include "app_frame.h"
#include "badge_overlay.h"
#include "desktop_rules.h"

#include <QJsonArray>
#include <QObject>
#include <gtest/gtest.h>

using namespace kiwa::frame;
using namespace Qt::StringLiterals;
using kiwa::messaging::ConversationGroup;
using kiwa::messaging::DirectAiSummary;

namespace {

// The space number and display name both derive from `id`, which is why later assertions expect
// titles such as "Island c6".
ConversationGroup entry(const QString& id, qint64 unread, std::optional<QString> at,
                        std::optional<QString> preview = std::nullopt) {
    ConversationGroup g;
    g.spaceNo = QStringLiteral("S-") + id;
    g.conversationId = id;
    g.displayName = QStringLiteral("Island ") + id;
    g.unreadCount = unread;
    g.lastMessageAt = std::move(at);
    g.lastMessagePreview = std::move(preview);
    return g;
}

// Every DM summary built here has the preview "[voice]", which is the preview the tests later
// expect for direct items and DM increases.
ConversationGroup withDm(ConversationGroup g, const QString& id, qint64 unread, std::optional<QString> at) {
    g.directAi = DirectAiSummary{id, unread, QStringLiteral("[voice]"), std::move(at)};
    return g;
}

// The preview lookup handed to `buildTrayPreview`: it returns the preview text unchanged, or
// "(none)" when there is none.
QString localize(const std::optional<QString>& preview) {
    return preview.value_or(QStringLiteral("(none)"));
}

// With no values it returns the bare key; otherwise it returns "key:count". For example, an
// overflow of 2 produces "desktopNotify.trayMore:2", so the expected text shows which count was
// passed.
QString translate(const QString& key, const QVariantMap& values) {
    return values.isEmpty() ? key : key + QLatin1Char(':') + values.value(QStringLiteral("count")).toString();
}

// The items' conversation ids in payload order, so one comparison checks both which items were
// kept and their sort order.
QStringList ids(const TrayPreviewPayload& payload) {
    QStringList out;
    for (const TrayPreviewItem& item : payload.items)
        out << item.conversationId;
    return out;
}

// A default host is not a shell; it becomes one only once `bridge` points at an object.
TEST(DesktopRules, ShellPresenceAndDesktopKind) {
    DesktopHost host;
    EXPECT_FALSE(isDesktopShell(host));
    QObject bridge;
    host.bridge = &bridge;
    EXPECT_TRUE(isDesktopShell(host));

    // "windows" is matched case-insensitively. Any other agent, including Linux and the empty
    // string, resolves to "mac".
    const std::pair<const char*, const char*> cases[] = {
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"},
        {"mozilla/5.0 (WINDOWS nt 6.1)", "windows"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2)", "mac"},
        {"Mozilla/5.0 (X11; Linux x86_64)", "mac"},
        {"", "mac"},
    };
    for (const auto& [agent, os] : cases)
        EXPECT_EQ(resolveDesktopOs(QString::fromLatin1(agent)), QLatin1String(os)) << agent;
}

// Totals up to 99 print as digits; 100 and above collapse to "99+".
TEST(DesktopRules, BadgeLabel) {
    const std::pair<qint64, const char*> cases[] = {
        {1, "1"}, {7, "7"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
    for (const auto& [total, label] : cases)
        EXPECT_EQ(formatBadgeLabel(total), QLatin1String(label)) << total;
}

// c0…c6 carry 1…7 unread messages on 1–7 March. The newest five, c6 down to c2, are kept and 7 − 5
// = 2 overflow. The fully read entry is left out even though it is the newest. c6 has 1 + 6 = 7
// unread.
TEST(DesktopRules, SevenUnreadConversationsKeepTheNewestFiveAndCountTheRest) {
    QList<ConversationGroup> entries;
    for (int i = 0; i < 7; ++i)
        entries << entry(QStringLiteral("c%1").arg(i), 1 + i,
                         QStringLiteral("2026-03-0%1T10:00:00+08:00").arg(i + 1));
    entries << entry(QStringLiteral("read"), 0, QStringLiteral("2026-04-01T10:00:00+08:00"));

    const TrayPreviewPayload payload =
        withTrayLabels(buildTrayPreview(entries, QStringLiteral("dm"), localize), translate);
    EXPECT_EQ(ids(payload), (QStringList{u"c6"_s, u"c5"_s, u"c4"_s, u"c3"_s, u"c2"_s}));
    EXPECT_EQ(payload.overflow, 2);
    EXPECT_EQ(payload.labels.more, QStringLiteral("desktopNotify.trayMore:2"));
    EXPECT_EQ(payload.labels.ignoreAll, QStringLiteral("desktopNotify.trayIgnoreAll"));

    const QJsonObject json = payload.toJson();
    EXPECT_EQ(json.value(QStringLiteral("items")).toArray().size(), 5);
    EXPECT_EQ(json.value(QStringLiteral("overflow")).toInt(), 2);
    const QJsonObject first = json.value(QStringLiteral("items")).toArray().first().toObject();
    EXPECT_EQ(first.value(QStringLiteral("conversationType")).toString(), QStringLiteral("GROUP"));
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("Island c6"));
    EXPECT_EQ(first.value(QStringLiteral("unreadCount")).toInt(), 7);
}

// With a single item the overflow is 0, and `withTrayLabels` then leaves the "more" label empty
// instead of translating it with a count of 0.
TEST(DesktopRules, NothingOverflowingLeavesTheMoreLabelEmpty) {
    const TrayPreviewPayload payload = withTrayLabels(
        buildTrayPreview({entry(QStringLiteral("a"), 2, std::nullopt)}, QStringLiteral("dm"), localize),
        translate);
    EXPECT_EQ(payload.overflow, 0);
    EXPECT_TRUE(payload.labels.more.isEmpty());
}

// dm2 has its own time, 3 March, and sorts first, even though its island g2 has no unread messages
// and is not listed. dm1 has no time, so it takes g1's time of 1 March and follows g1. g3 has no
// time and comes last. Direct items take the passed title and the DM's own preview.
TEST(DesktopRules, PrivateChatsSortByTheirOwnTimeElseTheirIslands) {
    const QList<ConversationGroup> entries{
        withDm(entry(QStringLiteral("g1"), 1, QStringLiteral("2026-03-01T09:00:00Z")), QStringLiteral("dm1"),
               3,
               std::nullopt), // no time of its own: sorts with g1
        withDm(entry(QStringLiteral("g2"), 0, QStringLiteral("2026-03-02T09:00:00Z")), QStringLiteral("dm2"),
               1, QStringLiteral("2026-03-03T09:00:00Z")),
        entry(QStringLiteral("g3"), 2, std::nullopt, QStringLiteral("hi")), // no time: last
    };
    const TrayPreviewPayload payload = buildTrayPreview(entries, QStringLiteral("Private chat"), localize);
    EXPECT_EQ(ids(payload), (QStringList{u"dm2"_s, u"g1"_s, u"dm1"_s, u"g3"_s}));
    EXPECT_EQ(payload.items[0].conversationType, QStringLiteral("DIRECT_AI"));
    EXPECT_EQ(payload.items[0].title, QStringLiteral("Private chat"));
    EXPECT_EQ(payload.items[0].preview, QStringLiteral("[voice]"));
    EXPECT_EQ(payload.items[3].preview, QStringLiteral("hi"));
    EXPECT_EQ(payload.items[3].title, QStringLiteral("Island g3"));
}

// The snapshot lists each group id followed by its DM id. In the comparison, g1 goes from 2 to 3,
// d1 from 0 to 1, g2 falls from 4 to 1 and is skipped, and g3 is new and counted from 0. That
// gives three increases in list order; the DM increase carries no group name.
TEST(DesktopRules, SnapshotAndIncreases) {
    const QList<ConversationGroup> before{
        withDm(entry(QStringLiteral("g1"), 2, std::nullopt), QStringLiteral("d1"), 0, std::nullopt),
        entry(QStringLiteral("g2"), 4, std::nullopt)};
    const UnreadSnapshot snapshot = snapshotUnread(before);
    EXPECT_EQ(snapshot, (UnreadSnapshot{{u"g1"_s, 2}, {u"d1"_s, 0}, {u"g2"_s, 4}}));

    QList<ConversationGroup> after = before;
    after[0].unreadCount = 3;           // grew
    after[0].directAi->unreadCount = 1; // grew from 0
    after[1].unreadCount = 1;           // fell: not an increase
    after << entry(QStringLiteral("g3"), 1, std::nullopt, QStringLiteral("new island")); // absent counts 0
    const QList<UnreadIncrease> increases = collectUnreadIncreases(snapshot, after);
    ASSERT_EQ(increases.size(), 3);
    EXPECT_EQ(increases[0].conversationId, QStringLiteral("g1"));
    EXPECT_EQ(increases[0].groupDisplayName, QStringLiteral("Island g1"));
    EXPECT_EQ(increases[1].conversationId, QStringLiteral("d1"));
    EXPECT_FALSE(increases[1].groupDisplayName);
    EXPECT_EQ(increases[1].preview, QStringLiteral("[voice]"));
    EXPECT_EQ(increases[2].preview, QStringLiteral("new island"));

    EXPECT_EQ(toastRouteOf(increases[0]).conversationType, QStringLiteral("GROUP"));
    EXPECT_EQ(toastRouteOf(increases[1]).conversationType, QStringLiteral("DIRECT_AI"));
    EXPECT_EQ(toastRouteOf(increases[1]).conversationId, QStringLiteral("d1"));
}

// The bounding box of the white label pixels.
QRect whiteInk(const QImage& image) {
    // Grows the box one pixel at a time; it stays empty when no pixel qualifies, which the
    // assertions below rule out.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The red channel alone cannot separate the label from the disc, whose red is 0xFA =
            // 250. Green and blue above 200 can, because the disc has 0x51 = 81 in both. Only
            // fully opaque pixels count, so faint antialiased edges stay out.
            if (c.alpha() == 255 && c.red() > 230 && c.green() > 200 && c.blue() > 200)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Three-character labels are drawn at 14 px and shorter ones at 18 px. Zero or negative totals
// give a null image.
TEST(BadgeOverlay, DrawsTheLabelOnARedDisc) {
    EXPECT_EQ(badgeLabelPixelSize(QStringLiteral("99+")), 14);
    EXPECT_EQ(badgeLabelPixelSize(QStringLiteral("7")), 18);
    EXPECT_EQ(badgeLabelPixelSize(QStringLiteral("42")), 18);
    EXPECT_TRUE(renderBadgeOverlay(0).isNull());
    EXPECT_TRUE(renderBadgeOverlay(-3).isNull());

    const QImage seven = renderBadgeOverlay(7);
    const QImage many = renderBadgeOverlay(100);
    for (const QImage* image : {&seven, &many}) {
        ASSERT_EQ(image->size(), QSize(32, 32));
        EXPECT_EQ(image->pixelColor(0, 0).alpha(), 0); // outside the disc
        EXPECT_EQ(image->pixelColor(31, 31).alpha(), 0);
        for (const QPoint inside : {QPoint(16, 2), QPoint(16, 30), QPoint(8, 8)}) // off the label
            EXPECT_EQ(image->pixelColor(inside), QColor(0xFA, 0x51, 0x51)) << inside.x() << "," << inside.y();
    }

    // "7" in 18 px bold stands about 13 px tall; "99+" in 14 px about 10 px, and is much wider.
    const QRect sevenInk = whiteInk(seven);
    const QRect manyInk = whiteInk(many);
    ASSERT_FALSE(sevenInk.isEmpty());
    ASSERT_FALSE(manyInk.isEmpty());
    EXPECT_GE(sevenInk.height(), 12);
    EXPECT_LE(sevenInk.height(), 14);
    EXPECT_GE(manyInk.height(), 9);
    EXPECT_LE(manyInk.height(), 11);
    // "99+" has three glyphs at a smaller size, yet its ink must still be more than twice as wide
    // as the ink of "7".
    EXPECT_GT(manyInk.width(), 2 * sevenInk.width());
    // Centred on (16, 17), within a pixel of rounding.
    for (const QRect& ink : {sevenInk, manyInk}) {
        // QRect's right and bottom edges are inclusive, hence the +1. For example, ink from x = 10
        // to 21 has its centre at (10 + 21 + 1) / 2 = 16.
        EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, 16.0, 1.5);
        EXPECT_NEAR((ink.top() + ink.bottom() + 1) / 2.0, 17.0, 1.0);
    }
}

} // namespace
