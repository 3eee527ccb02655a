// Fuzz entry point over the envelope unwrapping and the message, space-card and card-payload schemas.
// Built by run-fuzz.sh with clang++ -fsanitize=fuzzer,address,undefined; the same function is replayed
// over corpus/ by the unit tests (fuzz_corpus_test.cpp), compiled with the normal compiler.
//
// Besides "no crash", it checks that every record that validates writes back JSON that validates again
// to the same record (toJson is a fixed point after one parse).

#include "envelope.h"
#include "message_payload.h"
#include "records.h"
#include "request_report.h"
#include "server_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace kiwa::core;

// Prints both JSON objects compactly and aborts, which the fuzzer reports as a crash along with
// the input that caused it.
[[noreturn]] void violated(const char* what, const QJsonObject& first, const QJsonObject& second) {
    std::fprintf(stderr, "fuzz invariant violated: %s\nfirst:  %s\nsecond: %s\n", what,
                 QJsonDocument(first).toJson(QJsonDocument::Compact).constData(),
                 QJsonDocument(second).toJson(QJsonDocument::Compact).constData());
    std::abort();
}

// Inputs that do not parse are skipped. One that does must survive parse, write, parse again and
// write the same JSON. If toJson dropped a required key, the second parse would fail and its error
// text would be printed as the second object.
template <typename S> void roundTrip(const Schema<S>& schema, const QJsonValue& value, const char* name) {
    const Result<S> parsed = schema.parse(value);
    if (!parsed.ok())
        return;
    const QJsonObject written = parsed->toJson();
    const Result<S> again = schema.parse(written);
    if (!again.ok())
        violated(name, written, QJsonObject{{QStringLiteral("error"), again.error().toString()}});
    // Compares the written JSON, not the records, because not every record defines operator==.
    if (again->toJson() != written)
        violated(name, written, again->toJson());
}

// Every accessor runs on any message that validates; the results are thrown away, and only crashes
// or sanitizer reports count.
void exerciseMessage(const QJsonValue& value) {
    roundTrip(imMessageSchema, value, "imMessageSchema");
    const Result<ImMessage> m = imMessageSchema.parse(value);
    if (!m.ok())
        return;
    (void)messageText(*m);
    (void)messageImage(*m);
    (void)messageVoice(*m);
    (void)messageSticker(*m);
    (void)messageLinkPreview(*m);
    for (const auto& t : {m->serverReceivedAt, m->editedAt, m->recalledAt})
        if (t)
            (void)parseServerDate(*t);
    // Each deeper parser runs only when the layer above it parsed, so the reminder actions and
    // draw results are only reached from a valid card.
    if (const auto card = parseCardMessagePayload(*m)) {
        (void)parseChoiceListCard(*card);
        if (const auto list = parseReminderRecommendationCard(*card); list && list->items)
            for (const auto& item : *list->items)
                if (item.action)
                    (void)resolveCardAction(*item.action);
        if (const auto draw = parseMetaphysicsDrawCard(*card)) {
            if (const auto qian = qianFromDrawCard(*draw))
                (void)qianPoemLines(qian->poem);
            if (const auto tarot = tarotFromDrawCard(*draw))
                for (const auto& t : *tarot)
                    (void)tarotIsReversed(t.orientation);
        }
    }
}

// The same value goes to every schema, because a fuzzed input may happen to fit any of them.
void exercise(const QJsonValue& value) {
    exerciseMessage(value);
    roundTrip(imMessagePageSchema, value, "imMessagePageSchema");
    roundTrip(spaceCardSchema, value, "spaceCardSchema");
    roundTrip(cardMessagePayloadSchema, value, "cardMessagePayloadSchema");
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        // Feeds card.data straight to the card data schemas, so they are exercised even when the
        // surrounding message fails validation.
        const QJsonValue card = o.value(QLatin1String("card"));
        if (card.isObject()) {
            const QJsonValue data = card.toObject().value(QLatin1String("data"));
            roundTrip(cardChoiceListDataSchema, data, "cardChoiceListDataSchema");
            roundTrip(metaphysicsDrawCardDataSchema, data, "metaphysicsDrawCardDataSchema");
        }
        // An items array is walked as a page of messages would be.
        const QJsonValue items = o.value(QLatin1String("items"));
        if (items.isArray())
            for (const QJsonValue& item : items.toArray())
                exerciseMessage(item);
    }
    if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            exerciseMessage(item);
    // Strings go to the timestamp and endpoint parsers, which no schema above reaches directly.
    if (value.isString()) {
        (void)parseServerTimestampMs(value.toString());
        (void)normalizeEndpoint(value.toString());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fromRawData does not copy, so the bytes are only valid for the length of this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Input that is not JSON is ignored; returning 0 keeps it from counting as a failure.
    if (error.error != QJsonParseError::NoError)
        return 0;
    const QJsonValue body = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    // Both the unwrapped data and the raw body are exercised, so schemas are reached whether or
    // not the input has the envelope.
    const Result<QJsonValue> unwrapped = unwrapBaseResponse(body);
    if (unwrapped.ok())
        exercise(*unwrapped);
    else
        (void)unwrapped.error().toString();
    exercise(body);
    return 0;
}
