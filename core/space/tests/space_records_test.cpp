// The pairing-status choice among space cards and the records of the pairing and insight calls.

#include "space/space_api.h"
#include "space/space_records.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kiwa::core;

namespace {

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

SpaceCard card(const char* text) {
    auto parsed = spaceCardSchema.parse(json(text));
    EXPECT_TRUE(parsed.ok()) << parsed.error().toString().toStdString();
    return parsed.ok() ? *parsed : SpaceCard{};
}

} // namespace

TEST(PairStatus, PreferenceOrderAndCompletedStatus) {
    const QList<SpaceCard> cards{
        card(
            R"({"spaceNo":"A","status":"MATCHED","myPerson":{"nickname":"Mika","avatarId":"octo:a","claimed":true},
                 "partners":[],"group":{"conversationId":"ga"}})"),
        card(
            R"({"spaceNo":"B","status":"PENDING","inviteCode":"K3Y","myPerson":{"claimed":true},"partners":[],
                 "group":{"conversationId":"gb"}})"),
        card(R"({"spaceNo":"C","status":"FROZEN","myPerson":{"claimed":true},"partners":[],
                 "group":{"conversationId":"gc"}})"),
    };
    struct Case {
        std::optional<QString> spaceNo, conversationId;
        const char* expectedSpace;
        const char* expectedStatus;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "B", "PENDING"},                     // the first pending card
        {QStringLiteral("A"), std::nullopt, "A", "COMPLETED"},            // by space number
        {QStringLiteral("C"), QStringLiteral("ga"), "C", "FROZEN"},       // space number wins
        {QStringLiteral("nope"), QStringLiteral("ga"), "A", "COMPLETED"}, // then the group chat
        {std::nullopt, QStringLiteral("nope"), "B", "PENDING"},
    };
    for (const Case& c : cases) {
        const auto status = selectPairStatus(cards, c.spaceNo, c.conversationId);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->spaceNo, QString::fromLatin1(c.expectedSpace));
        EXPECT_EQ(status->status, QString::fromLatin1(c.expectedStatus));
    }
    const auto a = selectPairStatus(cards, QStringLiteral("A"), std::nullopt);
    EXPECT_EQ(a->conversationId, QStringLiteral("ga"));
    EXPECT_EQ(a->myNickname, QStringLiteral("Mika"));
    EXPECT_EQ(a->myAvatarId, QStringLiteral("octo:a"));
    EXPECT_EQ(selectPairStatus({cards[2]}, std::nullopt, std::nullopt)->spaceNo, QStringLiteral("C"));
    EXPECT_EQ(selectPairStatus(cards.mid(1, 1), std::nullopt, std::nullopt)->inviteCode,
              QStringLiteral("K3Y"));
    EXPECT_FALSE(selectPairStatus({}, QStringLiteral("A"), std::nullopt).has_value());
}

TEST(SpaceRecords, InsightDefaultsAndRequiredFields) {
    const auto full = onboardingInsightResultSchema.parse(json(
        R"({"status":"DONE","nbti":{"nbti_type":"INFP","reasoning":null,"image_url":"https://x/y.png"}})"));
    ASSERT_TRUE(full.ok());
    ASSERT_TRUE(full->nbti.has_value());
    EXPECT_EQ(full->nbti->nbti_type, QStringLiteral("INFP"));
    EXPECT_EQ(full->nbti->reasoning, QString());
    EXPECT_EQ(full->nbti->octopus_alias, QString());
    EXPECT_EQ(full->nbti->image_url, QStringLiteral("https://x/y.png"));

    const auto noImage = nbtiObjSchema.parse(json(R"({"nbti_type":"ESTJ"})"));
    ASSERT_TRUE(noImage.ok());
    EXPECT_FALSE(noImage->image_url.has_value());

    EXPECT_FALSE(onboardingInsightResultSchema.parse(json(R"({"nbti":null})")).ok());
    EXPECT_FALSE(nbtiObjSchema.parse(json(R"({"reasoning":"x"})")).ok());
    EXPECT_FALSE(pairCreateResultSchema.parse(json(R"({"spaceNo":"S1","status":"PENDING"})")).ok());
    EXPECT_TRUE(pairJoinResultSchema.parse(json(R"({})")).ok());
}
