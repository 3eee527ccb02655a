/*
 * Defines the schemas that check each friend record field by field and write it back to JSON. Each
 * req or opt entry pairs a JSON key with a member; opt is used for keys that may be missing. A
 * Rule narrows a value to non-empty text, positive or non-negative integers, epoch-second times or
 * one of a fixed set of words. Nested records reuse the card and relation schemas, and each toJson
 * is generated from the same schema, so parsing and writing list the same keys.
 */
#include "friend_records.h"

namespace kiwa::core {

namespace {

// Used on ids, statuses and the share token's three fields, so an empty string fails validation.
const Rule FriendText{.nonEmpty = true};
const Rule FriendRequestIdRule{.integer = true, .gt = 0.0};
// Counts may be zero but not negative or fractional: 0 passes, -1 and 2.5 fail.
const Rule FriendCount{.integer = true, .ge = 0.0};

} // namespace

// Each record's toJson writes exactly the keys its schema lists, so a member missing from the
// schema never reaches the written JSON.
#define KIWA_TO_JSON(Type, schema)                                                                           \
    QJsonObject Type::toJson() const {                                                                       \
        return schema.toJson(*this);                                                                         \
    }

// userNo must be non-empty, but nickname has no rule and may be empty; kiwaNo and avatar may be
// missing.
const Schema<PublicProfileCard> publicProfileCardSchema{{
    req("userNo", &PublicProfileCard::userNo, FriendText),
    opt("kiwaNo", &PublicProfileCard::kiwaNo),
    req("nickname", &PublicProfileCard::nickname),
    opt("avatar", &PublicProfileCard::avatar),
}};
KIWA_TO_JSON(PublicProfileCard, publicProfileCardSchema)

const Schema<FriendRelation> friendRelationSchema{{
    req("type", &FriendRelation::type, Rule{.oneOf = "NONE|FRIENDS"}),
    opt("spaceNo", &FriendRelation::spaceNo),
    opt("conversationId", &FriendRelation::conversationId),
}};
KIWA_TO_JSON(FriendRelation, friendRelationSchema)

const Schema<FriendSearchOutcome> friendSearchOutcomeSchema{{
    req("resultType", &FriendSearchOutcome::resultType,
        Rule{.oneOf = "KIWA_CARD|KIWA_NOT_FOUND|KIWA_NO_HINT|PHONE_CARD|PHONE_NOT_FOUND|PHONE_FRIEND|SELF|"
                      "INVALID_INPUT"}),
    opt("card", &FriendSearchOutcome::card, publicProfileCardSchema),
    opt("relation", &FriendSearchOutcome::relation, friendRelationSchema),
}};
KIWA_TO_JSON(FriendSearchOutcome, friendSearchOutcomeSchema)

const Schema<FriendCreateOutcome> friendCreateOutcomeSchema{{
    req("requestId", &FriendCreateOutcome::requestId, FriendRequestIdRule),
    req("status", &FriendCreateOutcome::status, FriendText),
    opt("expiresAt", &FriendCreateOutcome::expiresAt, Rule{.epochSeconds = true}),
    opt("duplicate", &FriendCreateOutcome::duplicate),
}};
KIWA_TO_JSON(FriendCreateOutcome, friendCreateOutcomeSchema)

const Schema<FriendInboxItem> friendInboxItemSchema{{
    req("requestId", &FriendInboxItem::requestId, FriendRequestIdRule),
    req("card", &FriendInboxItem::card, publicProfileCardSchema),
    req("status", &FriendInboxItem::status, FriendText),
    opt("channel", &FriendInboxItem::channel),
    req("createdAt", &FriendInboxItem::createdAt, Rule{.epochSeconds = true}),
    opt("expiresAt", &FriendInboxItem::expiresAt, Rule{.epochSeconds = true}),
    opt("conversationId", &FriendInboxItem::conversationId),
}};
KIWA_TO_JSON(FriendInboxItem, friendInboxItemSchema)

const Schema<FriendPendingBadge> friendPendingBadgeSchema{{
    req("pending", &FriendPendingBadge::pending, FriendCount),
    opt("latestPendingId", &FriendPendingBadge::latestPendingId, FriendRequestIdRule),
}};
KIWA_TO_JSON(FriendPendingBadge, friendPendingBadgeSchema)

const Schema<FriendAcceptOutcome> friendAcceptOutcomeSchema{{
    req("spaceNo", &FriendAcceptOutcome::spaceNo, FriendText),
    req("conversationId", &FriendAcceptOutcome::conversationId, FriendText),
}};
KIWA_TO_JSON(FriendAcceptOutcome, friendAcceptOutcomeSchema)

const Schema<FriendResolveOutcome> friendResolveOutcomeSchema{{
    req("resultType", &FriendResolveOutcome::resultType,
        Rule{.oneOf = "CARD|SELF|ALREADY_FRIENDS|TOKEN_INVALID"}),
    opt("card", &FriendResolveOutcome::card, publicProfileCardSchema),
    opt("relation", &FriendResolveOutcome::relation, friendRelationSchema),
}};
KIWA_TO_JSON(FriendResolveOutcome, friendResolveOutcomeSchema)

const Schema<ShareTokenView> shareTokenViewSchema{{
    req("token", &ShareTokenView::token, FriendText),
    req("link", &ShareTokenView::link, FriendText),
    req("command", &ShareTokenView::command, FriendText),
}};
KIWA_TO_JSON(ShareTokenView, shareTokenViewSchema)

const Schema<FriendRecommendSetting> friendRecommendSettingSchema{{
    req("enabled", &FriendRecommendSetting::enabled),
}};
KIWA_TO_JSON(FriendRecommendSetting, friendRecommendSettingSchema)

const Schema<FriendRecommendationItem> friendRecommendationItemSchema{{
    req("id", &FriendRecommendationItem::id, FriendRequestIdRule),
    req("personName", &FriendRecommendationItem::personName, FriendText),
    req("status", &FriendRecommendationItem::status, Rule{.oneOf = "RECOMMENDED|INVITING"}),
    req("mentionCount", &FriendRecommendationItem::mentionCount, FriendCount),
    req("recommendationScore", &FriendRecommendationItem::recommendationScore),
    req("message", &FriendRecommendationItem::message),
    req("sourceConversationNames", &FriendRecommendationItem::sourceConversationNames),
    opt("lastMinedDate", &FriendRecommendationItem::lastMinedDate),
}};
KIWA_TO_JSON(FriendRecommendationItem, friendRecommendationItemSchema)

const Schema<FriendRecommendationPage> friendRecommendationPageSchema{{
    req("items", &FriendRecommendationPage::items, friendRecommendationItemSchema),
    opt("nextCursor", &FriendRecommendationPage::nextCursor),
}};
KIWA_TO_JSON(FriendRecommendationPage, friendRecommendationPageSchema)

} // namespace kiwa::core
