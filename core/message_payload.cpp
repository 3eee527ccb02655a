/*
 * Reads typed views out of an IM message's display payload. Each accessor checks the message type,
 * takes one payload field and parses it with the matching schema. It returns nothing when the type
 * differs or the parse fails. The card helpers go one level deeper: parseCardMessagePayload gives
 * the card, the choice-list and draw parsers check its data by card type, and the qian and tarot
 * helpers pull result entries from a parsed draw. Optional strings that are blank after trimming
 * become absent.
 */
#include "message_payload.h"

#include <QRegularExpression>

namespace kiwa::core {

namespace {

// Returns Undefined when there is no display payload, the same value QJsonObject::value gives for
// a missing key, so both cases look the same to the parser.
QJsonValue payloadField(const ImMessage& m, QLatin1String name) {
    return m.displayPayload ? m.displayPayload->value(name) : QJsonValue(QJsonValue::Undefined);
}

// Trims a present string; absent and whitespace-only input both give nullopt. For example, "  hi "
// becomes "hi" and "   " becomes absent.
std::optional<QString> trimmedOrEmpty(const std::optional<QString>& s) {
    if (!s)
        return std::nullopt;
    const QString t = s->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Shared by both choice-list parsers. The card type must match exactly, and absent data is parsed
// as an empty object.
std::optional<CardChoiceListData> choiceListOfType(const CardMessagePayload& payload, QLatin1String type) {
    if (payload.card.type != type)
        return std::nullopt;
    auto r = cardChoiceListDataSchema.parse(payload.card.data.value_or(QJsonObject()));
    return r.ok() ? std::optional(std::move(r).value()) : std::nullopt;
}

} // namespace

QString messageText(const ImMessage& message) {
    // Card messages carry their readable text in fallbackText, and every other type uses text.
    const QJsonValue text = message.messageType == IM_CARD_MESSAGE_TYPE
                                ? payloadField(message, QLatin1String("fallbackText"))
                                : payloadField(message, QLatin1String("text"));
    // A field that is not a string, or is empty, falls through to the preview and then to an empty
    // string.
    if (text.isString() && !text.toString().isEmpty())
        return text.toString();
    if (message.displayTextPreview && !message.displayTextPreview->isEmpty())
        return *message.displayTextPreview;
    return QString();
}

std::optional<ImImagePayload> messageImage(const ImMessage& message) {
    if (message.messageType != IM_IMAGE_MESSAGE_TYPE)
        return std::nullopt;
    auto r = imImagePayloadSchema.parse(payloadField(message, QLatin1String("image")));
    return r.ok() ? std::optional(std::move(r).value()) : std::nullopt;
}

std::optional<ImVoicePayload> messageVoice(const ImMessage& message) {
    if (message.messageType != IM_VOICE_MESSAGE_TYPE)
        return std::nullopt;
    auto r = imVoicePayloadSchema.parse(payloadField(message, QLatin1String("audio")));
    if (!r.ok())
        return std::nullopt;
    // Only the transcript is normalised; the other audio fields stay as parsed.
    ImVoicePayload voice = std::move(r).value();
    voice.transcript = trimmedOrEmpty(voice.transcript);
    return voice;
}

std::optional<MessageSticker> messageSticker(const ImMessage& message) {
    if (message.messageType != IM_STICKER_MESSAGE_TYPE)
        return std::nullopt;
    const auto r = imStickerPayloadSchema.parse(payloadField(message, QLatin1String("sticker")));
    if (!r.ok())
        return std::nullopt;
    // Copies the parsed sticker into the public struct field by field, keeping the optional ones
    // optional.
    return MessageSticker{r->source,    r->memeId,    r->filename,  r->url,
                          r->mediaKind, r->mediaType, r->durationMs};
}

std::optional<ImLinkPreview> messageLinkPreview(const ImMessage& message) {
    // There is no message-type check here. Any message whose payload has a valid linkPreview with
    // status OK qualifies.
    auto r = imLinkPreviewSchema.parse(payloadField(message, QLatin1String("linkPreview")));
    if (!r.ok() || r->status != IM_LINK_PREVIEW_STATUS_OK)
        return std::nullopt;
    ImLinkPreview preview = std::move(r).value();
    preview.title = trimmedOrEmpty(preview.title);
    preview.description = trimmedOrEmpty(preview.description);
    return preview;
}

std::optional<CardMessagePayload> parseCardMessagePayload(const ImMessage& message) {
    // Unlike the single-field accessors, this parses the whole display payload.
    if (message.messageType != IM_CARD_MESSAGE_TYPE || !message.displayPayload)
        return std::nullopt;
    auto r = cardMessagePayloadSchema.parse(*message.displayPayload);
    return r.ok() ? std::optional(std::move(r).value()) : std::nullopt;
}

std::optional<CardChoiceListData> parseChoiceListCard(const CardMessagePayload& payload) {
    return choiceListOfType(payload, CARD_TYPE_ONBOARDING_CHOICE_LIST);
}

std::optional<CardChoiceListData> parseReminderRecommendationCard(const CardMessagePayload& payload) {
    return choiceListOfType(payload, CARD_TYPE_REMINDER_RECOMMENDATION);
}

std::optional<CardKnownAction> resolveCardAction(const QJsonValue& action) {
    if (!action.isObject())
        return std::nullopt;
    const QJsonObject o = action.toObject();
    // A missing or non-string type reads as an empty string, which matches no branch.
    const QString type = o.value(QLatin1String("type")).toString();
    CardKnownAction known;
    // Names the payload field that must hold the value for the chosen kind.
    QLatin1String field;
    if (type == QLatin1String("newPage")) {
        known.kind = CardKnownAction::Kind::NewPage;
        field = QLatin1String("link");
    } else if (type == QLatin1String("showImage")) {
        known.kind = CardKnownAction::Kind::ShowImage;
        field = QLatin1String("imageUrl");
    } else if (type == QLatin1String("say")) {
        known.kind = CardKnownAction::Kind::Say;
        field = QLatin1String("text");
    } else {
        return std::nullopt;
    }
    const QJsonValue payload = o.value(QLatin1String("payload"));
    if (!payload.isObject())
        return std::nullopt;
    const QJsonValue value = payload.toObject().value(field);
    // The value must be non-blank after trimming. For example, a "say" payload {"text": "  hi "}
    // gives the value "hi", while "  " is rejected.
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return std::nullopt;
    known.type = type;
    known.value = value.toString().trimmed();
    // The whole payload object is kept next to the extracted value.
    known.payload = payload.toObject();
    return known;
}

std::optional<CardKnownAction> resolveCardAction(const CardAction& action) {
    // Converts the action to JSON so both overloads share one way of resolving it.
    return resolveCardAction(QJsonValue(action.toJson()));
}

std::optional<MetaphysicsDrawCardData> parseMetaphysicsDrawCard(const CardMessagePayload& payload) {
    if (payload.card.type != CARD_TYPE_METAPHYSICS_RANDOM_DRAW)
        return std::nullopt;
    auto r = metaphysicsDrawCardDataSchema.parse(payload.card.data.value_or(QJsonObject()));
    return r.ok() ? std::optional(std::move(r).value()) : std::nullopt;
}

std::optional<QianDrawEntry> qianFromDrawCard(const MetaphysicsDrawCardData& draw) {
    // Only the first result entry is used; a missing or empty result list gives nothing.
    if (draw.input.type != QLatin1String("qian") || !draw.result.result || draw.result.result->isEmpty())
        return std::nullopt;
    auto r = qianDrawEntrySchema.parse(draw.result.result->at(0));
    return r.ok() ? std::optional(std::move(r).value()) : std::nullopt;
}

std::optional<QList<TarotDrawEntry>> tarotFromDrawCard(const MetaphysicsDrawCardData& draw) {
    if (draw.input.type != QLatin1String("tarot") || !draw.result.result)
        return std::nullopt;
    QList<TarotDrawEntry> entries;
    // Invalid entries are skipped instead of failing the whole draw. The result is absent only
    // when no entry parses.
    for (const QJsonValue& v : *draw.result.result) {
        auto r = tarotDrawEntrySchema.parse(v);
        if (r.ok())
            entries.append(std::move(r).value());
    }
    if (entries.isEmpty())
        return std::nullopt;
    return entries;
}

QStringList qianPoemLines(const QString& poem) {
    // Static, so the pattern is compiled once. "\r\n" is listed before "\r" so a CRLF counts as a
    // single break.
    static const QRegularExpression separators(QStringLiteral("\\r\\n|\\r|\\n|。"));
    QStringList lines;
    // Separators next to each other leave empty parts, which are dropped after trimming. For
    // example, "a。\n b" gives ["a", "b"].
    for (const QString& part : poem.split(separators)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    return lines;
}

bool tarotIsReversed(const QString& orientation) {
    // Either marker is enough; "Reversed" and "REVERSED" both match.
    return orientation.contains(QStringLiteral("逆")) ||
           orientation.contains(QLatin1String("reversed"), Qt::CaseInsensitive);
}

} // namespace kiwa::core
