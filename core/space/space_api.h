#pragma once

// The space calls. Each takes the application's one HttpClient first (it outlives every call),
// URL-encodes the space number or code it puts in a path, validates the answer against its record and
// fails the call on a mismatch.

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

// GET /api/spaces → the pairing status of the preferred card, or nullopt when there is none.
QCoro::Task<Result<std::optional<PairStatus>>>
callKiwaPairStatus(HttpClient& http, std::optional<QString> spaceNo = std::nullopt,
                   std::optional<QString> conversationId = std::nullopt);

// The card with that space number; else the one whose group chat has that id; else the first pending
// card; else the first card.
std::optional<PairStatus> selectPairStatus(const QList<SpaceCard>& cards,
                                           const std::optional<QString>& spaceNo,
                                           const std::optional<QString>& conversationId);

QCoro::Task<Result<PairCreateResult>> callKiwaPairCreate(HttpClient& http, QString selfNickname,
                                                         std::optional<QString> partnerNickname,
                                                         std::optional<QString> avatarId);
QCoro::Task<Result<PairPreviewResult>> callKiwaPairPreview(HttpClient& http, QString inviteCode);
QCoro::Task<Result<PairJoinResult>> callKiwaJoin(HttpClient& http, QString inviteCode,
                                                 std::optional<QString> nickname);
QCoro::Task<Result<void>> callKiwaPairCancel(HttpClient& http, QString spaceNo);
// The private agent chat's conversation id (created when missing).
QCoro::Task<Result<QString>> callKiwaCreateDirectAi(HttpClient& http, QString spaceNo);
QCoro::Task<Result<void>> callKiwaUpdateMyProfile(HttpClient& http, QString spaceNo,
                                                  std::optional<QString> nickname,
                                                  std::optional<QString> avatar);
QCoro::Task<Result<void>> callKiwaUpdateAgentProfile(HttpClient& http, QString spaceNo,
                                                     std::optional<QString> name,
                                                     std::optional<QString> avatar);
// `replyMode` "FREE" or "MENTION_ONLY".
QCoro::Task<Result<void>> callKiwaUpdateAgentReplyMode(HttpClient& http, QString spaceNo, QString replyMode);

struct SpaceGameplayEvent {
    QString conversationId;
    QString gameplayType;
    QString action;
    std::optional<QJsonValue> result; // sent only when given
    QString clientEventId;            // sent only when non-empty
};
QCoro::Task<Result<void>> reportSpaceGameplayEvent(HttpClient& http, QString spaceNo,
                                                   SpaceGameplayEvent event);

QCoro::Task<Result<OnboardingInsightResult>> triggerSpaceNbti(HttpClient& http, QString spaceNo,
                                                              QStringList screenshotUrls);
QCoro::Task<Result<OnboardingInsightResult>> getSpaceNbti(HttpClient& http, QString spaceNo);

} // namespace kiwa::core
