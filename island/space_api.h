#pragma once

// The space calls. Each takes the application's one HttpClient first (it outlives every call),
// URL-encodes the space number or code it puts in a path, validates the answer against its record and
// fails the call on a mismatch.

#include "conversation_group.h"
#include "records.h"
#include "result.h"
#include "space_records.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::core {
class HttpClient;
}

namespace kiwa::island {

struct SpacesAsGroupsOptions {
    // Also the islands kept after a friendship ended (the newer friend model asks for them).
    bool includeArchived = false;
};

// GET /api/spaces?avatarScope=global[&includeArchived=true] → one entry per card with a group chat.
QCoro::Task<core::Result<QList<ConversationGroup>>>
callKiwaSpacesAsGroups(core::HttpClient& http, SpacesAsGroupsOptions options = {});

// GET /api/spaces → the pairing status of the preferred card, or nullopt when there is none.
QCoro::Task<core::Result<std::optional<PairStatus>>>
callKiwaPairStatus(core::HttpClient& http, std::optional<QString> spaceNo = std::nullopt,
                   std::optional<QString> conversationId = std::nullopt);

// The card with that space number; else the one whose group chat has that id; else the first pending
// card; else the first card.
std::optional<PairStatus> selectPairStatus(const QList<core::SpaceCard>& cards,
                                           const std::optional<QString>& spaceNo,
                                           const std::optional<QString>& conversationId);

QCoro::Task<core::Result<PairCreateResult>> callKiwaPairCreate(core::HttpClient& http, QString selfNickname,
                                                               std::optional<QString> partnerNickname,
                                                               std::optional<QString> avatarId);
QCoro::Task<core::Result<PairPreviewResult>> callKiwaPairPreview(core::HttpClient& http, QString inviteCode);
QCoro::Task<core::Result<PairJoinResult>> callKiwaJoin(core::HttpClient& http, QString inviteCode,
                                                       std::optional<QString> nickname);
QCoro::Task<core::Result<void>> callKiwaPairCancel(core::HttpClient& http, QString spaceNo);
// The private agent chat's conversation id (created when missing).
QCoro::Task<core::Result<QString>> callKiwaCreateDirectAi(core::HttpClient& http, QString spaceNo);
QCoro::Task<core::Result<void>> callKiwaUpdateMyProfile(core::HttpClient& http, QString spaceNo,
                                                        std::optional<QString> nickname,
                                                        std::optional<QString> avatar);
QCoro::Task<core::Result<void>> callKiwaUpdateAgentProfile(core::HttpClient& http, QString spaceNo,
                                                           std::optional<QString> name,
                                                           std::optional<QString> avatar);
// `replyMode` "FREE" or "MENTION_ONLY".
QCoro::Task<core::Result<void>> callKiwaUpdateAgentReplyMode(core::HttpClient& http, QString spaceNo,
                                                             QString replyMode);

struct SpaceGameplayEvent {
    QString conversationId;
    QString gameplayType;
    QString action;
    std::optional<QJsonValue> result; // sent only when given
    QString clientEventId;            // sent only when non-empty
};
QCoro::Task<core::Result<void>> reportSpaceGameplayEvent(core::HttpClient& http, QString spaceNo,
                                                         SpaceGameplayEvent event);

QCoro::Task<core::Result<OnboardingInsightResult>> triggerSpaceNbti(core::HttpClient& http, QString spaceNo,
                                                                    QStringList screenshotUrls);
QCoro::Task<core::Result<OnboardingInsightResult>> getSpaceNbti(core::HttpClient& http, QString spaceNo);

} // namespace kiwa::island
