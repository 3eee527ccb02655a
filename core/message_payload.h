#pragma once

// Pure accessors on a message's typed payload, and the card-message helpers.

#include "records.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::core {

// For a card message the payload's `fallbackText`, else the payload's `text`, when that is a non-empty
// string; otherwise `displayTextPreview`; otherwise "".
QString messageText(const ImMessage& message);

// For "IMAGE" with a valid `image` payload: url, objectKey, width, height (absent ones empty).
std::optional<ImImagePayload> messageImage(const ImMessage& message);

// For "VOICE" with a valid `audio` payload: url, objectKey, durationMs, and the transcript trimmed
// (blank becomes empty).
std::optional<ImVoicePayload> messageVoice(const ImMessage& message);

// For "STICKER" with a valid `sticker` payload: source, memeId, filename, url, and mediaKind,
// mediaType, durationMs only when present.
struct MessageSticker {
    QString source;
    qint64 memeId = 0;
    QString filename, url;
    std::optional<QString> mediaKind, mediaType;
    std::optional<qint64> durationMs;
};
std::optional<MessageSticker> messageSticker(const ImMessage& message);

// The payload's `linkPreview` when valid and its status is "OK"; title and description trimmed, empty
// ones absent.
std::optional<ImLinkPreview> messageLinkPreview(const ImMessage& message);

// The card payload of a "CARD" message; empty when another type, or the payload is absent or invalid.
std::optional<CardMessagePayload> parseCardMessagePayload(const ImMessage& message);
// The choice-list data of a card of that type (an absent `data` reads as an empty map).
std::optional<CardChoiceListData> parseChoiceListCard(const CardMessagePayload& payload);
std::optional<CardChoiceListData> parseReminderRecommendationCard(const CardMessagePayload& payload);
// A known action ("newPage", "showImage", "say" with its non-empty payload field), else empty.
std::optional<CardKnownAction> resolveCardAction(const QJsonValue& action);
std::optional<CardKnownAction> resolveCardAction(const CardAction& action);
// The draw data of a "metaphysics.random_draw" card.
std::optional<MetaphysicsDrawCardData> parseMetaphysicsDrawCard(const CardMessagePayload& payload);
// The first result entry as a qian entry when input.type is "qian".
std::optional<QianDrawEntry> qianFromDrawCard(const MetaphysicsDrawCardData& draw);
// All valid result entries as tarot entries when input.type is "tarot"; empty when none.
std::optional<QList<TarotDrawEntry>> tarotFromDrawCard(const MetaphysicsDrawCardData& draw);
// The poem split at line breaks and at "。", trimmed, empty lines dropped.
QStringList qianPoemLines(const QString& poem);
// True when the orientation contains "逆" or, in any case, "reversed".
bool tarotIsReversed(const QString& orientation);

} // namespace kiwa::core
