#pragma once

// Records of the pairing and personality-insight calls. The space card itself and its parts are core
// records (records.h).

#include "schema.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace kiwa::core {

// A space card's status while its invitation is open, and once a partner has joined.
inline constexpr QLatin1String SPACE_STATUS_PENDING{"PENDING"};
inline constexpr QLatin1String SPACE_STATUS_MATCHED{"MATCHED"};

// Shells each side earns for a friend added (a new island); the client only advertises it, the
// service decides who receives it.
inline constexpr int PAIR_REWARD_SHELLS = 50;

// The pairing status reports a paired space as completed; every other status passes through.
inline constexpr QLatin1String PAIR_STATUS_COMPLETED{"COMPLETED"};

struct PairCreateResult {
    QString spaceNo, inviteCode, status;
    std::optional<QString> conversationId, establishedAt;
    QJsonObject toJson() const;
};
extern const Schema<PairCreateResult> pairCreateResultSchema;

struct PairPreviewResult {
    std::optional<QString> inviterDisplayName, inviterAvatarId;
    QJsonObject toJson() const;
};
extern const Schema<PairPreviewResult> pairPreviewResultSchema;

struct PairJoinResult {
    std::optional<QString> spaceNo, conversationId, avatarId, displayName;
    QJsonObject toJson() const;
};
extern const Schema<PairJoinResult> pairJoinResultSchema;

// Built by callKiwaPairStatus from one space card.
struct PairStatus {
    QString status; // "PENDING", "COMPLETED" or whatever else the service said
    QString spaceNo;
    std::optional<QString> inviteCode, conversationId, myNickname, myAvatarId;
    bool operator==(const PairStatus&) const = default;
};

// The personality reading of a space. Absent or null texts read as "".
struct NbtiObj {
    QString nbti_type;
    QString reasoning, nbti_description, roast_execution, octopus_alias, octopus_declaration;
    std::optional<QString> image_url;
    QJsonObject toJson() const;
};
extern const Schema<NbtiObj> nbtiObjSchema;

struct OnboardingInsightResult {
    QString status;
    std::optional<NbtiObj> nbti;
    std::optional<QString> error;
    QJsonObject toJson() const;
};
extern const Schema<OnboardingInsightResult> onboardingInsightResultSchema;

} // namespace kiwa::core
