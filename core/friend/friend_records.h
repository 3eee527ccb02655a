/*
 * Declares the friend records, the words they carry and the service's friend failure codes. Each
 * record is a plain struct whose members mirror the keys of one answer, with std::optional for
 * keys that may be missing. Each is paired with an extern schema, defined in friend_records.cpp,
 * that validates it and writes it back through toJson. The string constants name the words those
 * schemas accept, so callers compare against them instead of literals.
 */
#pragma once

// Records of the friend calls: public profile cards, search outcomes, requests and their inbox, the
// share token and its resolution, friend suggestions and their setting.

#include "schema.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::core {

// Search result types.
inline constexpr QLatin1String FRIEND_SEARCH_KIWA_CARD{"KIWA_CARD"};
// The search words must match the oneOf list in friendSearchOutcomeSchema; a word added here but
// not there would make answers carrying it fail validation.
inline constexpr QLatin1String FRIEND_SEARCH_KIWA_NOT_FOUND{"KIWA_NOT_FOUND"};
inline constexpr QLatin1String FRIEND_SEARCH_KIWA_NO_HINT{"KIWA_NO_HINT"};
inline constexpr QLatin1String FRIEND_SEARCH_PHONE_CARD{"PHONE_CARD"};
inline constexpr QLatin1String FRIEND_SEARCH_PHONE_NOT_FOUND{"PHONE_NOT_FOUND"};
inline constexpr QLatin1String FRIEND_SEARCH_PHONE_FRIEND{"PHONE_FRIEND"};
inline constexpr QLatin1String FRIEND_SEARCH_SELF{"SELF"};
inline constexpr QLatin1String FRIEND_SEARCH_INVALID_INPUT{"INVALID_INPUT"};

// Request statuses and channels.
inline constexpr QLatin1String FRIEND_REQUEST_PENDING{"PENDING"};
// FriendCreateOutcome and FriendInboxItem keep status as any non-empty text, so a status outside
// these four still validates.
inline constexpr QLatin1String FRIEND_REQUEST_ACCEPTED{"ACCEPTED"};
inline constexpr QLatin1String FRIEND_REQUEST_IGNORED{"IGNORED"};
inline constexpr QLatin1String FRIEND_REQUEST_EXPIRED{"EXPIRED"};
inline constexpr QLatin1String FRIEND_CHANNEL_KIWA_NO{"KIWA_NO"};
inline constexpr QLatin1String FRIEND_CHANNEL_PHONE{"PHONE"};
inline constexpr QLatin1String FRIEND_CHANNEL_QR{"QR"};
// LINK is the channel targetBody sends with a token when the caller gives none.
inline constexpr QLatin1String FRIEND_CHANNEL_LINK{"LINK"};
inline constexpr QLatin1String FRIEND_CHANNEL_COMMAND{"COMMAND"};

// Token resolution types.
inline constexpr QLatin1String FRIEND_TOKEN_CARD{"CARD"};
// These must match the oneOf list in friendResolveOutcomeSchema; SELF shares its text with
// FRIEND_SEARCH_SELF.
inline constexpr QLatin1String FRIEND_TOKEN_SELF{"SELF"};
inline constexpr QLatin1String FRIEND_TOKEN_ALREADY_FRIENDS{"ALREADY_FRIENDS"};
inline constexpr QLatin1String FRIEND_TOKEN_INVALID{"TOKEN_INVALID"};

// The service's failure codes of the friend calls.
namespace friend_error {
// No schema checks these; they only name codes a failed friend call may carry, numbered 44001
// through 44008.
inline constexpr int RATE_LIMITED = 44001; // data may carry retryAfterSeconds
inline constexpr int REQUEST_LIMIT_REACHED = 44002;
inline constexpr int ALREADY_FRIENDS = 44003;
inline constexpr int REVERSE_PENDING_EXISTS = 44004;
inline constexpr int REQUEST_NOT_PENDING = 44005;
inline constexpr int SELF_TARGET = 44006;
inline constexpr int TOKEN_INVALID = 44007;
inline constexpr int REQUEST_NOT_FOUND = 44008;
} // namespace friend_error

// userNo is the one member the schema requires to be non-empty; kiwaNo and avatar may be missing.
struct PublicProfileCard {
    QString userNo;
    std::optional<QString> kiwaNo;
    QString nickname;
    std::optional<QString> avatar;
    bool operator==(const PublicProfileCard&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<PublicProfileCard> publicProfileCardSchema;

// Both ids stay optional whatever type says.
struct FriendRelation {
    QString type; // "NONE" or "FRIENDS"
    std::optional<QString> spaceNo, conversationId;
    bool operator==(const FriendRelation&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<FriendRelation> friendRelationSchema;

// Has no operator==, unlike the card and relation it holds.
struct FriendSearchOutcome {
    QString resultType;
    std::optional<PublicProfileCard> card;
    std::optional<FriendRelation> relation;
    QJsonObject toJson() const;
};
extern const Schema<FriendSearchOutcome> friendSearchOutcomeSchema;

struct FriendCreateOutcome {
    // Kept as a double but held to a positive whole number by its rule.
    double requestId = 0;
    QString status;
    std::optional<QString> expiresAt;
    // Holds false when the key is absent.
    bool duplicate = false;
    QJsonObject toJson() const;
};
extern const Schema<FriendCreateOutcome> friendCreateOutcomeSchema;

struct FriendInboxItem {
    double requestId = 0;
    PublicProfileCard card;
    // channel is a plain QString though its key is optional in the schema.
    QString status, channel, createdAt;
    std::optional<QString> expiresAt, conversationId;
    // Compares every member, the nested card included.
    bool operator==(const FriendInboxItem&) const = default;
    QJsonObject toJson() const;
};
extern const Schema<FriendInboxItem> friendInboxItemSchema;

struct FriendPendingBadge {
    // A non-negative whole number held in a double.
    double pending = 0;
    std::optional<double> latestPendingId;
    QJsonObject toJson() const;
};
extern const Schema<FriendPendingBadge> friendPendingBadgeSchema;

struct FriendAcceptOutcome {
    QString spaceNo, conversationId;
    QJsonObject toJson() const;
};
extern const Schema<FriendAcceptOutcome> friendAcceptOutcomeSchema;

struct FriendResolveOutcome {
    QString resultType;
    std::optional<PublicProfileCard> card;
    std::optional<FriendRelation> relation;
    QJsonObject toJson() const;
};
extern const Schema<FriendResolveOutcome> friendResolveOutcomeSchema;

// The schema requires all three to be non-empty.
struct ShareTokenView {
    QString token, link, command;
    QJsonObject toJson() const;
};
extern const Schema<ShareTokenView> shareTokenViewSchema;

struct FriendRecommendSetting {
    bool enabled = false;
    QJsonObject toJson() const;
};
extern const Schema<FriendRecommendSetting> friendRecommendSettingSchema;

// Suggestion statuses.
inline constexpr QLatin1String FRIEND_RECO_RECOMMENDED{"RECOMMENDED"};
// DISMISSED is only sent through callFriendRecommendationStatus; items in a page carry RECOMMENDED
// or INVITING.
inline constexpr QLatin1String FRIEND_RECO_INVITING{"INVITING"};
inline constexpr QLatin1String FRIEND_RECO_DISMISSED{"DISMISSED"};

// Someone the user talks about in their chats who is not on Kiwa yet.
struct FriendRecommendationItem {
    // A positive whole number; callers pass it as the qint64 id in the status call's path.
    double id = 0;
    QString personName;
    QString status; // RECOMMENDED or INVITING
    double mentionCount = 0;
    // Carries no rule, so any number, negative included, passes.
    double recommendationScore = 0;
    QString message; // the one-line reason
    QStringList sourceConversationNames;
    QString lastMinedDate; // "" when absent
    QJsonObject toJson() const;
};
extern const Schema<FriendRecommendationItem> friendRecommendationItemSchema;

struct FriendRecommendationPage {
    QList<FriendRecommendationItem> items;
    std::optional<QString> nextCursor;
    QJsonObject toJson() const;
};
extern const Schema<FriendRecommendationPage> friendRecommendationPageSchema;

} // namespace kiwa::core
