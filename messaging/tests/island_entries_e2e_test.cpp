// The island entries of the conversation list against a real kiwa-service on loopback, signed in to
// the demo world as Mika: as the service lists them, with archived islands on request, as pairing and
// the per-space settings change them, and a broken answer failing the call.

#include "http_client.h"
#include "local_service.h"
#include "messaging/conversations/conversation_group.h"
#include "signed_in_http.h"
#include "space/space_api.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <memory>

using namespace kiwa::core;
using namespace kiwa::messaging;
using kiwa::testing::ServiceFixture;

namespace {

// Demo accounts: Mika signs in for every test, Juno only for pairing.
const QString MIKA_PHONE = QStringLiteral("13800138000");
const QString JUNO_PHONE = QStringLiteral("13800138001");

// Records a failed result with its error text and returns a default T, so the test goes on and its
// later checks fail.
template <typename T> T ok(Result<T> result) {
    EXPECT_TRUE(result.ok()) << result.error().toString().toStdString();
    return result.ok() ? *result : T{};
}

// The space listing read as conversation groups, active ones only unless archived ones are asked
// for.
QList<ConversationGroup> groupsOf(HttpClient& http, bool includeArchived = false) {
    SpacesAsGroupsOptions options;
    options.includeArchived = includeArchived;
    return ok(QCoro::waitFor(callKiwaSpacesAsGroups(http, options)));
}

// One line per member, participant id then display name, empty when the name is absent, so order
// and names are checked together.
QStringList memberIds(const ConversationGroup& g) {
    QStringList out;
    for (const auto& m : g.members)
        out << m.participantId + QLatin1Char(' ') + m.displayName.value_or(QString());
    return out;
}

// Returns a pointer into the given list, valid only while that list lives; nullptr when no entry
// has the space.
const ConversationGroup* bySpace(const QList<ConversationGroup>& groups, const QString& spaceNo) {
    for (const ConversationGroup& g : groups) {
        if (g.spaceNo == spaceNo)
            return &g;
    }
    return nullptr;
}

class IslandEntriesE2E : public ::testing::Test {
protected:
    // A fresh service for each test, so each one starts from the demo world; a failed start or
    // sign-in stops the test in SetUp.
    void SetUp() override {
        service = std::make_unique<ServiceFixture>();
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        // The raw token is kept for direct service calls alongside the signed-in client.
        token = service->signIn(MIKA_PHONE);
        ASSERT_FALSE(token.isEmpty());
        mikaNo = service->userNo();
        mika = kiwa::testing::signedInHttp(service->baseUrl(), token);
    }

    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<HttpClient> mika;
    QString token;
    QString mikaNo;
};

} // namespace

TEST_F(IslandEntriesE2E, DemoWorldAsGroupEntries) {
    const QList<ConversationGroup> groups = groupsOf(*mika);
    ASSERT_EQ(groups.size(), 3);
    // The service's own counters, card by card.
    const QJsonArray cards =
        service->call("GET", QStringLiteral("/api/spaces?avatarScope=global"), {}, token).data().toArray();
    // The raw listing must have the same three cards, in the same order as the parsed entries.
    ASSERT_EQ(cards.size(), 3);
    // Reads the unreadCount of the named chat object on card i; JSON numbers arrive as doubles and
    // are cast back to whole counts.
    auto unreadOf = [&cards](int i, const char* chat) {
        return qint64(cards[i]
                          .toObject()
                          .value(QLatin1String(chat))
                          .toObject()
                          .value(QStringLiteral("unreadCount"))
                          .toDouble());
    };
    // Each entry's space number and both of its unread counts match its card.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(groups[i].spaceNo, cards[i].toObject().value(QStringLiteral("spaceNo")).toString());
        EXPECT_EQ(groups[i].unreadCount, unreadOf(i, "group"));
        ASSERT_TRUE(groups[i].directAi.has_value());
        EXPECT_EQ(groups[i].directAi->unreadCount, unreadOf(i, "directAi"));
    }

    QStringList titles;
    for (const ConversationGroup& g : groups)
        titles << g.displayName;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Mika & Juno"), QStringLiteral("Rin's Reef"),
                                   QStringLiteral("Sunday Crew")}));

    const ConversationGroup& one = groups[0];
    // Members come as self, partner and ai, with participant ids made of the space number plus a
    // role suffix.
    EXPECT_EQ(memberIds(one), (QStringList{one.spaceNo + QStringLiteral(":self Mika"),
                                           one.spaceNo + QStringLiteral(":partner-0 Juno"),
                                           one.spaceNo + QStringLiteral(":ai Dezo")}));
    EXPECT_EQ(one.status, QStringLiteral("MATCHED"));
    EXPECT_EQ(one.unreadCount, 4);
    ASSERT_TRUE(one.directAi.has_value());
    EXPECT_EQ(one.directAi->unreadCount, 1);
    EXPECT_TRUE(one.directAi->lastMessagePreview.has_value());
    EXPECT_TRUE(one.lastMessageAt.has_value());
    // A matched island has no pending partner avatar.
    EXPECT_FALSE(one.pendingPartnerAvatar.has_value());

    // The second demo island's agent replies only when mentioned, and the island has no group
    // unreads.
    EXPECT_EQ(groups[1].agentReplyMode, QStringLiteral("MENTION_ONLY"));
    EXPECT_EQ(groups[1].unreadCount, 0);

    // Mika joined the crew of three: Tao created it, Lumi came after her.
    const ConversationGroup& three = groups[2];
    EXPECT_EQ(memberIds(three), (QStringList{three.spaceNo + QStringLiteral(":self Mika"),
                                             three.spaceNo + QStringLiteral(":partner-0 Tao"),
                                             three.spaceNo + QStringLiteral(":partner-1 Lumi"),
                                             three.spaceNo + QStringLiteral(":ai Inky")}));
    EXPECT_GT(three.unreadCount, 0);
    ASSERT_TRUE(three.directAi.has_value());
    // The private chat is its own conversation, apart from the group.
    EXPECT_NE(three.directAi->conversationId, three.conversationId);
    for (const ConversationGroup& g : groups)
        EXPECT_FALSE(g.isArchived());
}

// Archiving goes through a test hook; only the listing with includeArchived returns the archived
// island.
TEST_F(IslandEntriesE2E, ArchivedIslandsOnlyWhenAsked) {
    const QList<ConversationGroup> before = groupsOf(*mika);
    ASSERT_EQ(before.size(), 3);
    const QString archivedSpace = before[1].spaceNo;
    const auto hook =
        service->call("POST", QStringLiteral("/__test/archive-space"),
                      {{QStringLiteral("spaceNo"), archivedSpace}, {QStringLiteral("userNo"), mikaNo}});
    ASSERT_EQ(hook.status, 200) << QJsonDocument(hook.body).toJson().toStdString();

    const QList<ConversationGroup> active = groupsOf(*mika, false);
    ASSERT_EQ(active.size(), 2);
    // The default listing leaves the archived entry out.
    EXPECT_EQ(bySpace(active, archivedSpace), nullptr);

    const QList<ConversationGroup> all = groupsOf(*mika, true);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1].spaceNo, archivedSpace); // server order is kept
    EXPECT_TRUE(all[1].isArchived());
    EXPECT_FALSE(all[0].isArchived());
    EXPECT_FALSE(all[2].isArchived());
}

// Follows one island through create, pending status, join, completed status, a refused second join
// and a cancel by the partner.
TEST_F(IslandEntriesE2E, PairingFromCreateToJoinAndLeave) {
    const PairCreateResult created = ok(QCoro::waitFor(
        callKiwaPairCreate(*mika, QStringLiteral("Mika"), QStringLiteral("Pal"), std::nullopt)));
    // A new pair starts pending, with an invite code and a conversation.
    EXPECT_EQ(created.status, QStringLiteral("PENDING"));
    EXPECT_FALSE(created.inviteCode.isEmpty());
    ASSERT_TRUE(created.conversationId.has_value());

    // A pending island is preferred over the earlier paired ones; its entry has no partner yet.
    const auto pending = ok(QCoro::waitFor(callKiwaPairStatus(*mika)));
    // Pair status without arguments returns Mika's pending island, with the same code and
    // conversation as the create answer.
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->spaceNo, created.spaceNo);
    EXPECT_EQ(pending->status, QStringLiteral("PENDING"));
    EXPECT_EQ(pending->inviteCode, created.inviteCode);
    EXPECT_EQ(pending->conversationId, created.conversationId);
    const QList<ConversationGroup> withPending = groupsOf(*mika);
    const ConversationGroup* entry = bySpace(withPending, created.spaceNo);
    ASSERT_NE(entry, nullptr);
    // Two members and no partner: a solo island, not one whose partner has left.
    EXPECT_EQ(entry->members.size(), 2);
    EXPECT_TRUE(isSoloIsland(*entry));
    EXPECT_FALSE(hasPartnerLeft(*entry));

    // Juno previews and joins with the code.
    const QString junoToken = service->signIn(JUNO_PHONE);
    // Juno gets her own signed-in client; Mika's client is not touched.
    auto juno = kiwa::testing::signedInHttp(service->baseUrl(), junoToken);
    const PairPreviewResult preview = ok(QCoro::waitFor(callKiwaPairPreview(*juno, created.inviteCode)));
    EXPECT_EQ(preview.inviterDisplayName, QStringLiteral("Mika"));
    const PairJoinResult joined =
        ok(QCoro::waitFor(callKiwaJoin(*juno, created.inviteCode, QStringLiteral("Pal"))));
    EXPECT_EQ(joined.spaceNo, created.spaceNo);
    EXPECT_EQ(joined.conversationId, created.conversationId);

    // Status can be looked up by space number or by conversation id; both find the same island,
    // now completed.
    const auto completed = ok(QCoro::waitFor(callKiwaPairStatus(*mika, created.spaceNo)));
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(completed->status, QStringLiteral("COMPLETED"));
    const auto byChat = ok(QCoro::waitFor(callKiwaPairStatus(*mika, std::nullopt, created.conversationId)));
    EXPECT_EQ(byChat->spaceNo, created.spaceNo);

    // A second join with a used code is refused with the service's error.
    const auto again = QCoro::waitFor(callKiwaJoin(*juno, created.inviteCode, std::nullopt));
    ASSERT_FALSE(again.ok());
    // The refusal is the service's own error answer, not a transport failure.
    EXPECT_TRUE(again.error().isApiResponseError());

    // Juno leaves: Mika's island is paired but alone.
    const Result<void> left = QCoro::waitFor(callKiwaPairCancel(*juno, created.spaceNo));
    ASSERT_TRUE(left.ok()) << left.error().toString().toStdString();
    const QList<ConversationGroup> after = groupsOf(*mika);
    // The pointer is moved to the new listing before it is read.
    entry = bySpace(after, created.spaceNo);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(hasPartnerLeft(*entry));
    // Juno's own listing no longer has the island.
    EXPECT_EQ(bySpace(groupsOf(*juno), created.spaceNo), nullptr);
}

// Three per-space edits through the API, then one listing to see them all in the entry.
TEST_F(IslandEntriesE2E, PerSpaceSettingsShowInTheEntries) {
    const QList<ConversationGroup> before = groupsOf(*mika);
    ASSERT_FALSE(before.isEmpty());
    // A copy of the first entry, kept to compare the members and the private chat id after the
    // edits.
    const ConversationGroup first = before[0];
    const QString space = first.spaceNo;

    ASSERT_TRUE(
        QCoro::waitFor(callKiwaUpdateMyProfile(*mika, space, QStringLiteral("Mikaela"), std::nullopt)).ok());
    ASSERT_TRUE(QCoro::waitFor(callKiwaUpdateAgentProfile(*mika, space, QStringLiteral("Octavia"),
                                                          QStringLiteral("preset:octopus-brown")))
                    .ok());
    ASSERT_TRUE(
        QCoro::waitFor(callKiwaUpdateAgentReplyMode(*mika, space, QStringLiteral("MENTION_ONLY"))).ok());

    const QList<ConversationGroup> updated = groupsOf(*mika);
    const ConversationGroup* after = bySpace(updated, space);
    ASSERT_NE(after, nullptr);
    // The first member is Mika and the last is the agent, so the two profile edits land at the two
    // ends of the member list.
    EXPECT_EQ(after->members.first().displayName, QStringLiteral("Mikaela"));
    EXPECT_EQ(after->members.first().avatar, first.members.first().avatar); // avatar sent as null: kept
    EXPECT_EQ(after->members.last().displayName, QStringLiteral("Octavia"));
    EXPECT_EQ(after->members.last().avatar, QStringLiteral("preset:octopus-brown"));
    EXPECT_EQ(after->agentReplyMode, QStringLiteral("MENTION_ONLY"));

    // The service's refusals come back as errors with its code.
    const Result<void> badMode =
        QCoro::waitFor(callKiwaUpdateAgentReplyMode(*mika, space, QStringLiteral("LOUD")));
    ASSERT_FALSE(badMode.ok());
    // An unknown reply mode is refused with code 400.
    EXPECT_EQ(badMode.error().code, 400);
    const Result<void> notMine = QCoro::waitFor(
        callKiwaUpdateMyProfile(*mika, QStringLiteral("S999999"), QStringLiteral("X"), std::nullopt));
    // An edit for a space Mika is not in is refused too.
    EXPECT_FALSE(notMine.ok());

    // The private chat already exists: its id comes back.
    const QString direct = ok(QCoro::waitFor(callKiwaCreateDirectAi(*mika, space)));
    // Creating the private chat again returns the id of the one already listed.
    ASSERT_TRUE(first.directAi.has_value());
    EXPECT_EQ(direct, first.directAi->conversationId);
}

// Each case arms the test hook to break an /api/spaces answer in one way and checks the error kind
// it maps to: unreadable body, business error code, HTTP status.
TEST_F(IslandEntriesE2E, BrokenAnswersFailTheCall) {
    struct Case {
        QJsonObject failure;
        kiwa::core::ErrorKind kind;
    };
    const Case cases[] = {
        {{{QStringLiteral("malformed"), true}}, kiwa::core::ErrorKind::Malformed},
        {{{QStringLiteral("code"), 50001}, {QStringLiteral("message"), QStringLiteral("busy")}},
         kiwa::core::ErrorKind::Biz},
        {{{QStringLiteral("httpStatus"), 503}}, kiwa::core::ErrorKind::Http},
    };
    for (const Case& c : cases) {
        QJsonObject failure = c.failure;
        // The hook targets only the listing path.
        failure.insert(QStringLiteral("path"), QStringLiteral("/api/spaces"));
        ASSERT_EQ(service->call("POST", QStringLiteral("/__test/fail"), failure).status, 200);
        const auto result = QCoro::waitFor(callKiwaSpacesAsGroups(*mika));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.kind) << result.error().toString().toStdString();
    }
    // And the next answer is fine again.
    EXPECT_EQ(groupsOf(*mika).size(), 3);
}
