// Unread totals and labels, preview localisation, the time label, the card order with local bumps,
// conversation kinds, navigation targets and "locate unread".

#include "messaging/conversations/conversation_navigation.h"
#include "messaging/conversations/conversation_rules.h"
#include "messaging/conversations/message_time.h"
#include "support.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using namespace kiwa::messaging::testing;

TEST(Unread, TotalCountsEveryGroupAndPrivateChat) {
    EXPECT_EQ(computeTotalUnread({}), 0);
    const QList<ConversationGroup> groups{
        withDm(entry(QStringLiteral("a"), std::nullopt, 4), 1),
        entry(QStringLiteral("b"), std::nullopt, 0),
        withDm(archivedEntry(QStringLiteral("c")), 2), // archived entries count too
        entry(QStringLiteral("d"), std::nullopt, 95),
    };
    EXPECT_EQ(computeTotalUnread(groups), 4 + 1 + 2 + 95);
}

TEST(Unread, BadgeAndPillLabels) {
    struct Case {
        qint64 count;
        const char* badge;
        const char* pill;
    };
    const Case cases[] = {{-3, "", ""},     {0, "", ""},         {1, "1", "1"},
                          {99, "99", "99"}, {100, "...", "99+"}, {12345, "...", "99+"}};
    for (const Case& c : cases) {
        EXPECT_EQ(unreadBadgeLabel(c.count), QString::fromLatin1(c.badge)) << c.count;
        EXPECT_EQ(unreadPillLabel(c.count), QString::fromLatin1(c.pill)) << c.count;
    }
}

TEST(Previews, PlaceholdersAreLocalisedOthersKept) {
    struct Case {
        std::optional<QString> preview;
        const char* shown;
    };
    const Case cases[] = {
        {QStringLiteral("[image]"), "[Photo]"},
        {QStringLiteral("[voice]"), "[Voice message]"},
        {QStringLiteral("[sticker]"), "[Sticker]"},
        {QStringLiteral("[card]"), "[Card]"},
        {QStringLiteral("see you at 8"), "see you at 8"},
        {QStringLiteral("[Voice]"), "[Voice]"},   // only the exact placeholders
        {QStringLiteral(" [voice]"), " [voice]"}, // no trimming either
        {QString(), ""},                          // an empty text is a preview, not an absent one
        {std::nullopt, "Say something to get started"},
    };
    const kiwa::core::TextLookup translate = englishText;
    for (const Case& c : cases) {
        EXPECT_EQ(localizePreview(c.preview, translate, QStringLiteral("conversations.groupSubtitle")),
                  QString::fromUtf8(c.shown))
            << c.preview.value_or(QStringLiteral("<null>")).toStdString();
    }
}

TEST(Previews, TypePlaceholderOnlyForMediaAndCards) {
    struct Case {
        const char* type;
        const char* text;
        bool placeholder;
    };
    const Case cases[] = {{"IMAGE", "[image]", true},     {"VOICE", "[voice]", true},
                          {"STICKER", "[sticker]", true}, {"CARD", "[card]", true},
                          {"CARD", "[image]", true},      {"TEXT", "[image]", false},
                          {"IMAGE", "a photo", false},    {"SYSTEM_EVENT", "[card]", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isTypePlaceholderPreview(QString::fromLatin1(c.type), QString::fromLatin1(c.text)),
                  c.placeholder)
            << c.type << " " << c.text;
    }
    EXPECT_TRUE(isPreviewPlaceholder(QStringLiteral("[card]")));
    EXPECT_FALSE(isPreviewPlaceholder(QStringLiteral("[file]")));
}

TEST(MessageTime, LabelsByDayDistanceAndLocale) {
    // Wednesday 4 March 2026, ten past midnight, local time.
    const QDateTime now(QDate(2026, 3, 4), QTime(0, 10));
    struct Case {
        QDateTime at;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 4), QTime(0, 5)), "00:05", "00:05"},
        {QDateTime(QDate(2026, 3, 4), QTime(9, 5)), "09:05", "09:05"}, // later today
        {QDateTime(QDate(2026, 3, 3), QTime(23, 50)), "Yesterday 23:50", "昨天 23:50"},
        {QDateTime(QDate(2026, 3, 2), QTime(9, 5)), "Monday 09:05", "星期一 09:05"},
        {QDateTime(QDate(2026, 3, 1), QTime(7, 0)), "Sunday 07:00", "星期日 07:00"},
        {QDateTime(QDate(2026, 2, 26), QTime(18, 30)), "Thursday 18:30", "星期四 18:30"},
        {QDateTime(QDate(2026, 2, 25), QTime(18, 30)), "Feb 25 18:30", "2月25日 18:30"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), "Jan 1 00:00", "1月1日 00:00"},
        {QDateTime(QDate(2025, 12, 31), QTime(18, 0)), "Dec 31, 2025 18:00", "2025年12月31日 18:00"},
        {QDateTime(QDate(2026, 3, 5), QTime(8, 0)), "Mar 5 08:00", "3月5日 08:00"}, // tomorrow: a date
        {QDateTime(QDate(2027, 1, 2), QTime(8, 0)), "Jan 2, 2027 08:00", "2027年1月2日 08:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMessageTime(c.at, now, QStringLiteral("en-US")), QString::fromUtf8(c.en));
        EXPECT_EQ(formatMessageTime(c.at, now, QStringLiteral("zh-CN")), QString::fromUtf8(c.zh));
        EXPECT_EQ(formatMessageTime(c.at, now), QString::fromUtf8(c.zh)); // the default locale
        EXPECT_EQ(formatMessageTime(c.at, now, QStringLiteral("fr-FR")), QString::fromUtf8(c.zh));
    }
}

TEST(MessageTime, ServerTimestampsAbsentOrUnreadableShowNothing) {
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0));
    const QDateTime at(QDate(2026, 3, 4), QTime(8, 7));
    const QString iso = at.toUTC().toString(Qt::ISODateWithMs); // "...Z"
    EXPECT_EQ(messageTimeLabel(iso, now.toMSecsSinceEpoch(), QStringLiteral("en-US")),
              QStringLiteral("08:07"));
    EXPECT_EQ(messageTimeLabel(std::nullopt, now.toMSecsSinceEpoch()), QString());
    EXPECT_EQ(messageTimeLabel(QString(), now.toMSecsSinceEpoch()), QString());
    EXPECT_EQ(messageTimeLabel(QStringLiteral("yesterday-ish"), now.toMSecsSinceEpoch()), QString());
}

TEST(CardOrder, ActivityBumpsAndStability) {
    const QString t1 = QStringLiteral("2026-03-01T10:00:00Z");
    const QString t2 = QStringLiteral("2026-03-02T10:00:00Z");
    const QString t3 = QStringLiteral("2026-03-03T10:00:00Z");
    const qint64 t3ms = QDateTime::fromString(t3, Qt::ISODate).toMSecsSinceEpoch();

    // a: old messages; b: no messages, created later; c: its private chat is the newest thing;
    // d, e: the same time (keep server order); f: unreadable timestamp, reads as 0.
    const QList<ConversationGroup> groups{
        entry(QStringLiteral("a"), t1),
        entry(QStringLiteral("b"), std::nullopt, 0, t2),
        withDm(entry(QStringLiteral("c"), t1), 0, t3),
        entry(QStringLiteral("d"), t1),
        entry(QStringLiteral("e"), t1),
        entry(QStringLiteral("f"), QStringLiteral("not a time")),
    };
    auto order = [](const QList<ConversationGroup>& sorted) {
        QStringList ids;
        for (const auto& g : sorted)
            ids << g.conversationId;
        return ids.join(QLatin1Char(','));
    };
    EXPECT_EQ(order(sortGroupsForDisplay(groups, {})), QStringLiteral("c,b,a,d,e,f"));

    struct Case {
        LocalBumps bumps;
        const char* expected;
    };
    const Case cases[] = {
        {{{QStringLiteral("e"), t3ms + 1}}, "e,c,b,a,d,f"}, // a send from here lifts the card
        {{{QStringLiteral("dm-c"), 5}}, "c,b,a,d,e,f"},     // an old bump changes nothing
        {{{QStringLiteral("d"), t3ms}}, "c,d,b,a,e,f"},     // ties with c: server order
        {{{QStringLiteral("f"), t3ms + 5}, {QStringLiteral("a"), t3ms + 9}}, "a,f,c,b,d,e"},
        {{{QStringLiteral("unknown"), t3ms + 9}}, "c,b,a,d,e,f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(order(sortGroupsForDisplay(groups, c.bumps)), QString::fromLatin1(c.expected));
}

TEST(ConversationKinds, FeedbackAndPrivateChats) {
    const QList<ConversationGroup> entries{withDm(entry(QStringLiteral("g1"))), entry(QStringLiteral("g2"))};
    auto target = [](const char* id, const char* type) {
        QVariantMap t{{QStringLiteral("conversationId"), QString::fromLatin1(id)}};
        if (type)
            t.insert(QStringLiteral("conversationType"), QString::fromLatin1(type));
        return t;
    };
    EXPECT_TRUE(isFeedbackConversation(target("f1", "FEEDBACK")));
    EXPECT_FALSE(isFeedbackConversation(target("f1", nullptr)));
    struct Case {
        QVariantMap target;
        bool dm;
    };
    const Case cases[] = {
        {target("x", "DIRECT_AI"), true}, {target("dm-g1", "GROUP"), false},
        {target("dm-g1", nullptr), true}, {target("dm-g1", "DIRECT_USER"), true},
        {target("g1", nullptr), false},   {target("nope", nullptr), false},
    };
    for (const Case& c : cases) {
        const QString id = c.target.value(QStringLiteral("conversationId")).toString();
        EXPECT_EQ(isDmConversation(c.target, id, entries), c.dm) << id.toStdString();
    }
}

TEST(Navigation, WhereANotificationLeads) {
    const QList<ConversationGroup> entries{withDm(entry(QStringLiteral("g1")))};
    struct Case {
        QVariantMap target;
        const char* currentPath;
        const char* href; // nullptr: nothing happens
    };
    const Case cases[] = {
        {{{QStringLiteral("conversationId"), QStringLiteral("g1")}}, "/", "/chat/group/g1"},
        {{{QStringLiteral("conversationId"), QStringLiteral("dm-g1")}}, "/", "/chat/dm/dm-g1"},
        {{{QStringLiteral("conversationId"), QStringLiteral("x")},
          {QStringLiteral("conversationType"), QStringLiteral("DIRECT_AI")}},
         "/chat/group/y",
         "/chat/dm/x"},
        {{{QStringLiteral("conversationId"), QStringLiteral("g1")}}, "/chat/group/g1", nullptr},
        {{{QStringLiteral("conversationId"), QStringLiteral("dm-g1")}}, "/chat/dm/dm-g1", nullptr},
        {{{QStringLiteral("conversationId"), QStringLiteral("g1")}},
         "/chat/dm/g1",
         nullptr}, // either chat of that id
        {{{QStringLiteral("conversationId"), QStringLiteral("a/b c")}}, "/", "/chat/group/a%2Fb%20c"},
        {{{QStringLiteral("conversationId"), QStringLiteral("a/b c")}}, "/chat/group/a%2Fb%20c", nullptr},
        {{{QStringLiteral("conversationId"), QStringLiteral("f1")},
          {QStringLiteral("conversationType"), QStringLiteral("FEEDBACK")}},
         "/",
         "/feedback"},
        {{{QStringLiteral("conversationId"), QStringLiteral("f1")},
          {QStringLiteral("conversationType"), QStringLiteral("FEEDBACK")}},
         "/feedback/f1",
         nullptr},
        {{{QStringLiteral("conversationId"), 42}}, "/", nullptr},
        {{}, "/", nullptr},
    };
    for (const Case& c : cases) {
        const auto request = navigateToConversation(c.target, QString::fromLatin1(c.currentPath), entries);
        if (!c.href) {
            EXPECT_FALSE(request.has_value()) << request->href().toStdString();
            continue;
        }
        ASSERT_TRUE(request.has_value()) << c.href;
        EXPECT_EQ(request->href(), QString::fromLatin1(c.href));
    }
    const auto dm =
        navigateToConversation({{QStringLiteral("conversationId"), QStringLiteral("dm-g1")}}, {}, entries);
    EXPECT_EQ(dm->pathname, QStringLiteral("/chat/dm/[conversationId]"));
    EXPECT_EQ(dm->params.value(QStringLiteral("conversationId")).toString(), QStringLiteral("dm-g1"));
}

namespace {

// The router's part as the conversation list sees it: the requests it was asked, with the last one's
// path on screen.
class RecordingNavigator : public kiwa::core::Navigator {
public:
    QList<kiwa::core::NavigationRequest> requests;
    QString current;

    void navigate(const kiwa::core::NavigationRequest& request) override { record(request); }
    void push(const kiwa::core::NavigationRequest& request) override { record(request); }
    void replace(const kiwa::core::NavigationRequest& request) override { record(request); }
    bool back() override { return false; }
    void resetTo(const kiwa::core::NavigationRequest& request) override { record(request); }
    QString currentPathname() const override { return current; }
    bool hasScreen(const QString&) const override { return true; }

private:
    void record(const kiwa::core::NavigationRequest& request) {
        requests.append(request);
        current = request.href();
    }
};

} // namespace

TEST(Navigation, ConversationsOpenThroughTheNavigatorAndLocateUnreadReachesSubscribers) {
    RecordingNavigator router;
    router.current = QStringLiteral("/");
    EXPECT_TRUE(openConversation(router, {{QStringLiteral("conversationId"), QStringLiteral("c1")}}, {}));
    // That chat is on screen now: the same target leads nowhere.
    EXPECT_FALSE(openConversation(router, {{QStringLiteral("conversationId"), QStringLiteral("c1")}}, {}));
    EXPECT_TRUE(openConversation(router,
                                 {{QStringLiteral("conversationId"), QStringLiteral("d1")},
                                  {QStringLiteral("conversationType"), QStringLiteral("DIRECT_AI")}},
                                 {}));
    ASSERT_EQ(router.requests.size(), 2);
    const auto& group = router.requests[0];
    EXPECT_EQ((QStringList{group.pathname, group.params.keys().join(QLatin1Char(',')), group.href()}),
              (QStringList{QStringLiteral("/chat/group/[conversationId]"), QStringLiteral("conversationId"),
                           QStringLiteral("/chat/group/c1")}));
    EXPECT_EQ(router.requests[1].href(), QStringLiteral("/chat/dm/d1"));

    const auto archive = archiveRoute(QStringLiteral("S 1"));
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(
        (QStringList{archive->pathname, archive->params.keys().join(QLatin1Char(',')), archive->href()}),
        (QStringList{QStringLiteral("/archive/[spaceNo]"), QStringLiteral("spaceNo"),
                     QStringLiteral("/archive/S%201")}));
    EXPECT_FALSE(archiveRoute(QStringLiteral("  ")).has_value());

    ConversationNavigator navigator;
    int first = 0, second = 0, signal = 0;
    QObject::connect(&navigator, &ConversationNavigator::locateUnreadRequested, [&signal] { ++signal; });
    std::function<void()> unsubscribeFirst;
    unsubscribeFirst = navigator.subscribeLocateUnread([&] {
        ++first;
        unsubscribeFirst(); // a subscriber may leave while being called
    });
    auto unsubscribeSecond = navigator.subscribeLocateUnread([&second] { ++second; });
    navigator.emitLocateUnread();
    navigator.emitLocateUnread();
    unsubscribeSecond();
    navigator.emitLocateUnread();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(signal, 3);
}

TEST(LocateUnread, CyclesThroughUnreadCards) {
    const QStringList unread{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    struct Case {
        QStringList unread;
        std::optional<QString> last;
        std::optional<QString> next;
    };
    const Case cases[] = {
        {unread, std::nullopt, QStringLiteral("a")},
        {unread, QStringLiteral("a"), QStringLiteral("b")},
        {unread, QStringLiteral("c"), QStringLiteral("a")},    // wraps around
        {unread, QStringLiteral("gone"), QStringLiteral("a")}, // no longer unread
        {{}, QStringLiteral("a"), std::nullopt},               // nothing unread: top
        {{QStringLiteral("b")}, QStringLiteral("b"), QStringLiteral("b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextLocateUnreadTarget(c.unread, c.last), c.next);
}
