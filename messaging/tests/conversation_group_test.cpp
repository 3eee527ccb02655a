// Island entries built from space cards: members in order, counters, membership predicates.

#include "messaging/conversations/conversation_group.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kiwa::messaging;
using kiwa::core::SpaceCard;

namespace {

// Checks buildConversationGroups against parsed space cards, then the membership predicates and
// unread sanitizing on hand-built cases. card() runs text through spaceCardSchema, and ids()
// flattens each member into one string, so a single list comparison checks member order and every
// shown field at once. The cards show that a card without a group chat yields no entry, that
// unclaimed partners are not members but lend the pending-partner avatar, and that an entry
// survives a round trip through groupSummarySchema.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

SpaceCard card(const char* text) {
    auto parsed = kiwa::core::spaceCardSchema.parse(json(text));
    EXPECT_TRUE(parsed.ok()) << parsed.error().toString().toStdString();
    // The expectation above already records a parse failure; the default card lets the test run on
    // and report further mismatches.
    return parsed.ok() ? *parsed : SpaceCard{};
}

QStringList ids(const ConversationGroup& g) {
    QStringList out;
    // Missing names and avatars print as "-".
    for (const auto& m : g.members)
        out << m.participantId + QLatin1Char('/') + m.participantType + QLatin1Char('/') +
                   m.displayName.value_or(QStringLiteral("-")) + QLatin1Char('/') +
                   m.avatar.value_or(QStringLiteral("-"));
    return out;
}

} // namespace

TEST(ConversationGroups, BuiltFromCardsWithMembersInOrder) {
    const QList<SpaceCard> cards{
        card(R"({"spaceNo":"S1","status":"MATCHED","createdAt":"2026-01-02T10:00:00",
                 "myPerson":{"personNo":"P0","nickname":"Mika","avatarId":"octo:violet","claimed":true},
                 "partners":[{"personNo":"P9","nickname":"Ghost","avatarId":"octo:grey","claimed":false},
                             {"personNo":"P1","nickname":"Juno","avatarId":"octo:coral","claimed":true},
                             {"personNo":"P2","nickname":"Rin","claimed":true}],
                 "group":{"conversationId":"g1","title":"Our place","unreadCount":4,
                          "lastMessagePreview":"[voice]","lastMessageAt":"2026-01-03T09:00:00"},
                 "directAi":{"conversationId":"d1"},
                 "agent":{"name":"Dezo","avatar":"octo:sun","replyMode":"MENTION_ONLY"}})"),
        // No group chat: not an entry.
        card(R"({"spaceNo":"S2","status":"PENDING","myPerson":{"claimed":true},"partners":[]})"),
        // Only an unclaimed partner, no agent summary, no title, an archived island.
        card(R"({"spaceNo":"S3","status":"PENDING","archived":true,
                 "myPerson":{"nickname":"Mika","claimed":true},
                 "partners":[{"avatarId":"octo:mint","claimed":false},{"avatarId":"octo:red","claimed":false}],
                 "group":{"conversationId":"g3","unreadCount":-2}})"),
    };
    const QList<ConversationGroup> groups = buildConversationGroups(cards);
    // Three cards but two entries: S2 has no group chat.
    ASSERT_EQ(groups.size(), 2);

    const ConversationGroup& one = groups[0];
    EXPECT_EQ(one.spaceNo, QStringLiteral("S1"));
    EXPECT_EQ(one.conversationId, QStringLiteral("g1"));
    EXPECT_EQ(one.displayName, QStringLiteral("Our place"));
    EXPECT_EQ(one.unreadCount, 4);
    EXPECT_EQ(one.lastMessagePreview, QStringLiteral("[voice]"));
    EXPECT_EQ(one.createdAt, QStringLiteral("2026-01-02T10:00:00"));
    EXPECT_EQ(one.status, QStringLiteral("MATCHED"));
    EXPECT_EQ(one.agentReplyMode, QStringLiteral("MENTION_ONLY"));
    // This is the first unclaimed partner's avatar, taken even though that partner is left out of
    // members.
    EXPECT_EQ(one.pendingPartnerAvatar, QStringLiteral("octo:grey"));
    // Order is self, claimed partners, agent; partner ids count claimed partners only, so Juno,
    // second in the array after unclaimed Ghost, is partner-0.
    EXPECT_EQ(ids(one), (QStringList{QStringLiteral("S1:self/USER/Mika/octo:violet"),
                                     QStringLiteral("S1:partner-0/USER/Juno/octo:coral"),
                                     QStringLiteral("S1:partner-1/USER/Rin/-"),
                                     QStringLiteral("S1:ai/AI_AGENT/Dezo/octo:sun")}));
    EXPECT_EQ(one.members[0].personNo, QStringLiteral("P0"));
    EXPECT_FALSE(one.members[3].personNo.has_value());
    for (const auto& m : one.members)
        EXPECT_FALSE(m.role.has_value());
    ASSERT_TRUE(one.directAi.has_value());
    EXPECT_EQ(one.directAi->conversationId, QStringLiteral("d1"));
    // The card's directAi gives no counter, which reads as 0.
    EXPECT_EQ(one.directAi->unreadCount, 0);
    EXPECT_FALSE(isSoloIsland(one));
    EXPECT_FALSE(hasPartnerLeft(one));

    const ConversationGroup& three = groups[1];
    // Without a title, the display name stays empty rather than being built from members.
    EXPECT_EQ(three.displayName, QString());
    EXPECT_EQ(three.unreadCount, 0); // a negative counter from the service reads as none
    EXPECT_EQ(three.pendingPartnerAvatar, QStringLiteral("octo:mint"));
    // Both partners are unclaimed, so only self and an agent member remain; the agent entry exists
    // even with no agent summary, with no name or avatar.
    EXPECT_EQ(ids(three),
              (QStringList{QStringLiteral("S3:self/USER/Mika/-"), QStringLiteral("S3:ai/AI_AGENT/-/-")}));
    EXPECT_FALSE(three.directAi.has_value());
    EXPECT_TRUE(three.isArchived());
    EXPECT_TRUE(isSoloIsland(three));
    EXPECT_FALSE(hasPartnerLeft(three)); // still pending: nobody left

    // The entry is a record in its own right: it survives a round trip through its schema.
    const auto again = groupSummarySchema.parse(one.toJson());
    ASSERT_TRUE(again.ok()) << again.error().toString().toStdString();
    EXPECT_TRUE(*again == one);
}

TEST(ConversationGroups, MembershipPredicates) {
    struct Case {
        const char* status;
        int users;
        bool knownMembers;
        bool solo;
        bool partnerLeft;
    };
    // The rows show that solo means exactly one USER member whatever the status, and that a
    // partner has left only when a MATCHED island is solo; with no members known, neither holds.
    const Case cases[] = {
        {"MATCHED", 1, true, true, true},  {"MATCHED", 2, true, false, false},
        {"PENDING", 1, true, true, false}, {"MATCHED", 0, false, false, false},
        {"ENDED", 1, true, true, false},
    };
    for (const Case& c : cases) {
        ConversationGroup g;
        g.status = QString::fromLatin1(c.status);
        if (c.knownMembers) {
            for (int i = 0; i < c.users; ++i) {
                kiwa::core::ImParticipantItem user;
                user.participantType = QStringLiteral("USER");
                g.members.append(user);
            }
            kiwa::core::ImParticipantItem agent;
            agent.participantType = QStringLiteral("AI_AGENT");
            // Every built group also gets an AI agent member, so userMembers must filter by type
            // rather than count all members.
            g.members.append(agent);
        }
        EXPECT_EQ(userMembers(g).size(), c.knownMembers ? c.users : 0);
        EXPECT_EQ(isSoloIsland(g), c.solo) << c.status << " " << c.users;
        EXPECT_EQ(hasPartnerLeft(g), c.partnerLeft) << c.status << " " << c.users;
    }
}

TEST(ConversationGroups, UnreadCountersAreSanitized) {
    // Missing input, negatives and NaN give 0, fractions truncate (2.9 to 2), and 1e300 clamps to
    // 2147483647, the largest 32-bit int.
    const std::pair<std::optional<double>, qint64> cases[] = {
        {std::nullopt, 0}, {0.0, 0}, {7.0, 7}, {2.9, 2}, {-3.0, 0}, {std::nan(""), 0}, {1e300, 2147483647},
    };
    // A missing input prints as -1 in the failure message.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sanitizeUnreadCount(in), out) << (in ? *in : -1);
}
