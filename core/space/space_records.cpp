/*
 * Defines the JSON schemas of the pairing and insight records, plus each record's toJson. toJson
 * writes through the same schema that validates incoming answers, so every key name lives in one
 * place. The api calls read the exported schemas through their header.
 * onboardingInsightResultSchema nests nbtiObjSchema for its nbti field. Keep nbtiObjSchema above
 * it, because namespace-scope objects in one file are initialized top to bottom.
 */
#include "space_records.h"

namespace kiwa::core {

const Schema<PairCreateResult> pairCreateResultSchema{{
    req("spaceNo", &PairCreateResult::spaceNo),
    req("inviteCode", &PairCreateResult::inviteCode),
    req("status", &PairCreateResult::status),
    opt("conversationId", &PairCreateResult::conversationId),
    opt("establishedAt", &PairCreateResult::establishedAt),
}};
QJsonObject PairCreateResult::toJson() const {
    return pairCreateResultSchema.toJson(*this);
}

const Schema<PairPreviewResult> pairPreviewResultSchema{{
    opt("inviterDisplayName", &PairPreviewResult::inviterDisplayName),
    opt("inviterAvatarId", &PairPreviewResult::inviterAvatarId),
}};
QJsonObject PairPreviewResult::toJson() const {
    return pairPreviewResultSchema.toJson(*this);
}

const Schema<PairJoinResult> pairJoinResultSchema{{
    opt("spaceNo", &PairJoinResult::spaceNo),
    opt("conversationId", &PairJoinResult::conversationId),
    opt("avatarId", &PairJoinResult::avatarId),
    opt("displayName", &PairJoinResult::displayName),
}};
QJsonObject PairJoinResult::toJson() const {
    return pairJoinResultSchema.toJson(*this);
}

// Apart from image_url, the optional texts map to plain QString members, so only image_url tells
// an absent key apart from an empty one.
const Schema<NbtiObj> nbtiObjSchema{{
    req("nbti_type", &NbtiObj::nbti_type),
    opt("reasoning", &NbtiObj::reasoning),
    opt("nbti_description", &NbtiObj::nbti_description),
    opt("roast_execution", &NbtiObj::roast_execution),
    opt("octopus_alias", &NbtiObj::octopus_alias),
    opt("octopus_declaration", &NbtiObj::octopus_declaration),
    opt("image_url", &NbtiObj::image_url),
}};
QJsonObject NbtiObj::toJson() const {
    return nbtiObjSchema.toJson(*this);
}

// The nbti field is parsed and written through nbtiObjSchema; a just-started reading comes back
// without it, as the e2e test expects.
const Schema<OnboardingInsightResult> onboardingInsightResultSchema{{
    req("status", &OnboardingInsightResult::status),
    opt("nbti", &OnboardingInsightResult::nbti, nbtiObjSchema),
    opt("error", &OnboardingInsightResult::error),
}};
QJsonObject OnboardingInsightResult::toJson() const {
    return onboardingInsightResultSchema.toJson(*this);
}

} // namespace kiwa::core
