/*
 * Implements the space and pairing calls as free coroutines over an HttpClient. Each one builds a
 * path under /api/spaces or /api/pairings, adds a JSON body if it has one, awaits a single GET,
 * POST or PUT, and converts the answer. Answers that carry a record go through api::validate with
 * the matching schema from space_records.cpp. Calls whose answer has no use drop it with
 * api::ignoreData. The pairing status and the direct agent chat id are converted by hand in
 * helpers. Parameters are taken by value, so each coroutine frame holds its own copies across the
 * await.
 */
#include "space_api.h"

#include "http_client.h"
#include "im/api_support.h"

#include <QJsonArray>

namespace kiwa::core {

namespace {

// Parses the whole /api/spaces answer as a list, each element through spaceCardSchema; within this
// file only toPairStatus uses it.
const ListSchema<SpaceCard> spaceCardsSchema{spaceCardSchema};

// The rest carries its own leading slash. For example, a spaceNo that api::seg leaves as "S1" with
// "/leave" gives "/api/spaces/S1/leave".
QString spacePath(const QString& spaceNo, const QString& rest = QString()) {
    return QStringLiteral("/api/spaces/") + api::seg(spaceNo) + rest;
}

// An absent optional becomes an explicit JSON null rather than a missing key, so the key is always
// in the body; a present empty string is sent as "".
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// A failed request passes its error through unchanged, and a list that fails to parse returns the
// parse error; an empty but valid list is not an error and yields nullopt through
// selectPairStatus.
Result<std::optional<PairStatus>> toPairStatus(const Result<QJsonValue>& data,
                                               const std::optional<QString>& spaceNo,
                                               const std::optional<QString>& conversationId) {
    if (!data.ok())
        return data.error();
    Result<QList<SpaceCard>> cards = spaceCardsSchema.parse(*data);
    if (!cards.ok())
        return cards.error();
    return selectPairStatus(*cards, spaceNo, conversationId);
}

// Requires an object answer with a non-blank string conversationId. A missing key, a number or
// whitespace only all fail as a validation error naming that field. The id comes back trimmed, so
// " c42 " gives "c42".
Result<QString> toConversationId(const Result<QJsonValue>& data) {
    Result<QJsonObject> object = api::objectData(data);
    if (!object.ok())
        return object.error();
    const QJsonValue id = object->value(QStringLiteral("conversationId"));
    if (!id.isString() || id.toString().trimmed().isEmpty())
        return Error::validation(QStringLiteral("Expected a conversation id"),
                                 QStringLiteral("conversationId"));
    return id.toString().trimmed();
}

// Only MATCHED is renamed, to COMPLETED; PENDING and any other status are copied as they are.
// conversationId stays empty when the card has no group, and the nickname and avatar come from the
// card's own person.
PairStatus pairStatusOf(const SpaceCard& card) {
    PairStatus status;
    status.status =
        card.status == QString(SPACE_STATUS_MATCHED) ? QString(PAIR_STATUS_COMPLETED) : card.status;
    status.spaceNo = card.spaceNo;
    status.inviteCode = card.inviteCode;
    if (card.group)
        status.conversationId = card.group->conversationId;
    status.myNickname = card.myPerson.nickname;
    status.myAvatarId = card.myPerson.avatarId;
    return status;
}

// Shared by the user and agent profile updates, which differ only in the name key ("nickname" or
// "name"). Both keys are always sent, as null when left out.
RequestOptions profileBody(const char* nameField, const std::optional<QString>& name,
                           const std::optional<QString>& avatar) {
    QJsonObject body;
    body.insert(QLatin1String(nameField), orNull(name));
    body.insert(QStringLiteral("avatar"), orNull(avatar));
    return api::withBody(body);
}

// conversationId, gameplayType and action are always sent, even when empty (the e2e test relies on
// the service refusing an empty gameplayType). result and clientEventId are omitted entirely when
// absent, unlike the null-filled bodies above.
RequestOptions gameplayBody(const SpaceGameplayEvent& event) {
    QJsonObject body;
    body.insert(QStringLiteral("conversationId"), event.conversationId);
    body.insert(QStringLiteral("gameplayType"), event.gameplayType);
    body.insert(QStringLiteral("action"), event.action);
    if (event.result)
        body.insert(QStringLiteral("result"), *event.result);
    if (!event.clientEventId.isEmpty())
        body.insert(QStringLiteral("clientEventId"), event.clientEventId);
    return api::withBody(body);
}

} // namespace

// Each step runs only when the one before found nothing, and takes the first match in list order.
// A spaceNo that matches no card falls through instead of failing. Example: with cards [A MATCHED,
// B PENDING] and no ids, B is chosen; with spaceNo "A", A is chosen.
std::optional<PairStatus> selectPairStatus(const QList<SpaceCard>& cards,
                                           const std::optional<QString>& spaceNo,
                                           const std::optional<QString>& conversationId) {
    if (cards.isEmpty())
        return std::nullopt;
    // Returns a pointer into cards, which is used only before this function returns.
    auto find = [&cards](auto&& matches) -> const SpaceCard* {
        for (const SpaceCard& card : cards) {
            if (matches(card))
                return &card;
        }
        return nullptr;
    };
    const SpaceCard* chosen = nullptr;
    if (spaceNo)
        chosen = find([&](const SpaceCard& c) { return c.spaceNo == *spaceNo; });
    if (!chosen && conversationId)
        chosen =
            find([&](const SpaceCard& c) { return c.group && c.group->conversationId == *conversationId; });
    if (!chosen)
        chosen = find([](const SpaceCard& c) { return c.status == QString(SPACE_STATUS_PENDING); });
    // The list is known to be non-empty here, so first() is always valid.
    if (!chosen)
        chosen = &cards.first();
    return pairStatusOf(*chosen);
}

// Fetches every card and chooses on the client; the optional ids only steer selectPairStatus and
// are never sent.
QCoro::Task<Result<std::optional<PairStatus>>>
callKiwaPairStatus(HttpClient& http, std::optional<QString> spaceNo, std::optional<QString> conversationId) {
    const Result<QJsonValue> data = co_await http.get(QStringLiteral("/api/spaces"));
    co_return toPairStatus(data, spaceNo, conversationId);
}

// partnerNickname and avatarId go out as null when absent; selfNickname is sent as given, even
// empty.
QCoro::Task<Result<PairCreateResult>> callKiwaPairCreate(HttpClient& http, QString selfNickname,
                                                         std::optional<QString> partnerNickname,
                                                         std::optional<QString> avatarId) {
    QJsonObject body;
    body.insert(QStringLiteral("selfNickname"), selfNickname);
    body.insert(QStringLiteral("partnerNickname"), orNull(partnerNickname));
    body.insert(QStringLiteral("avatarId"), orNull(avatarId));
    const RequestOptions request = api::withBody(body);
    co_return api::validate(pairCreateResultSchema,
                            co_await http.post(QStringLiteral("/api/pairings"), request));
}

// The invite code is the last path segment, passed through api::seg.
QCoro::Task<Result<PairPreviewResult>> callKiwaPairPreview(HttpClient& http, QString inviteCode) {
    const QString path = QStringLiteral("/api/pairings/preview/") + api::seg(inviteCode);
    co_return api::validate(pairPreviewResultSchema, co_await http.get(path));
}

QCoro::Task<Result<PairJoinResult>> callKiwaJoin(HttpClient& http, QString inviteCode,
                                                 std::optional<QString> nickname) {
    QJsonObject body;
    body.insert(QStringLiteral("inviteCode"), inviteCode);
    body.insert(QStringLiteral("nickname"), orNull(nickname));
    const RequestOptions request = api::withBody(body);
    co_return api::validate(pairJoinResultSchema,
                            co_await http.post(QStringLiteral("/api/pairings/join"), request));
}

// POSTs with no body to the space's /leave path; any answer data is discarded.
QCoro::Task<Result<void>> callKiwaPairCancel(HttpClient& http, QString spaceNo) {
    co_return api::ignoreData(co_await http.post(spacePath(spaceNo, QStringLiteral("/leave"))));
}

// An empty POST to /direct-ai; the answer must hold a conversation id, checked by
// toConversationId.
QCoro::Task<Result<QString>> callKiwaCreateDirectAi(HttpClient& http, QString spaceNo) {
    co_return toConversationId(co_await http.post(spacePath(spaceNo, QStringLiteral("/direct-ai"))));
}

QCoro::Task<Result<void>> callKiwaUpdateMyProfile(HttpClient& http, QString spaceNo,
                                                  std::optional<QString> nickname,
                                                  std::optional<QString> avatar) {
    const RequestOptions request = profileBody("nickname", nickname, avatar);
    co_return api::ignoreData(co_await http.put(spacePath(spaceNo, QStringLiteral("/me")), request));
}

QCoro::Task<Result<void>> callKiwaUpdateAgentProfile(HttpClient& http, QString spaceNo,
                                                     std::optional<QString> name,
                                                     std::optional<QString> avatar) {
    const RequestOptions request = profileBody("name", name, avatar);
    co_return api::ignoreData(co_await http.put(spacePath(spaceNo, QStringLiteral("/agent")), request));
}

// replyMode is sent as given, without checking it on the client.
QCoro::Task<Result<void>> callKiwaUpdateAgentReplyMode(HttpClient& http, QString spaceNo, QString replyMode) {
    const RequestOptions request = api::withBody(api::field("replyMode", replyMode));
    co_return api::ignoreData(
        co_await http.put(spacePath(spaceNo, QStringLiteral("/agent/reply-mode")), request));
}

QCoro::Task<Result<void>> reportSpaceGameplayEvent(HttpClient& http, QString spaceNo,
                                                   SpaceGameplayEvent event) {
    const RequestOptions request = gameplayBody(event);
    co_return api::ignoreData(
        co_await http.post(spacePath(spaceNo, QStringLiteral("/gameplay-events")), request));
}

// The URLs go out as a JSON array; the e2e test shows the service refusing a single one and
// accepting three.
QCoro::Task<Result<OnboardingInsightResult>> triggerSpaceNbti(HttpClient& http, QString spaceNo,
                                                              QStringList screenshotUrls) {
    const RequestOptions request =
        api::withBody(api::field("screenshotUrls", QJsonArray::fromStringList(screenshotUrls)));
    co_return api::validate(onboardingInsightResultSchema,
                            co_await http.post(spacePath(spaceNo, QStringLiteral("/nbti")), request));
}

// Same record as triggerSpaceNbti, fetched with a GET that sets the query parameter viewV to 2.
QCoro::Task<Result<OnboardingInsightResult>> getSpaceNbti(HttpClient& http, QString spaceNo) {
    RequestOptions request;
    request.query.set(QStringLiteral("viewV"), 2);
    co_return api::validate(onboardingInsightResultSchema,
                            co_await http.get(spacePath(spaceNo, QStringLiteral("/nbti")), request));
}

} // namespace kiwa::core
