/*
 * Defines the JSON schemas of the realtime frames and implements each record's toJson through its
 * schema, so parsing and serialising share one field list. A frame missing a req field fails to
 * parse as a whole.
 */
#include "realtime_records.h"

namespace kiwa::core {

const Schema<WsPayload> wsPayloadSchema{
    opt("event", &WsPayload::event),
    opt("data", &WsPayload::data),
};
QJsonObject WsPayload::toJson() const {
    return wsPayloadSchema.toJson(*this);
}

// type is the only required envelope field. payload is read with the nested payload schema.
const Schema<WsEnvelope> wsEnvelopeSchema{
    req("type", &WsEnvelope::type),       opt("msgId", &WsEnvelope::msgId),
    opt("ts", &WsEnvelope::ts),           opt("connectionId", &WsEnvelope::connectionId),
    opt("ackId", &WsEnvelope::ackId),     opt("payload", &WsEnvelope::payload, wsPayloadSchema),
    opt("version", &WsEnvelope::version),
};
QJsonObject WsEnvelope::toJson() const {
    return wsEnvelopeSchema.toJson(*this);
}

namespace {

// identityId: a string or a number.
Codec<QJsonValue> stringOrNumber() {
    Codec<QJsonValue> c;
    // Accepts only JSON strings and numbers and keeps the value as it came. Any other type is
    // reported as an issue. Writing returns the stored value unchanged.
    c.read = [](JsonRef v, QJsonValue& out, SchemaIssue& issue) {
        if (!v.isString() && !v.isDouble())
            return schema_detail::expected(issue, "string or number", v.type());
        out = v.toValue();
        return true;
    };
    c.write = [](const QJsonValue& v) { return v; };
    return c;
}

} // namespace

// identityId needs the custom codec, so it is built with makeField directly rather than through
// opt.
const Schema<WsReadyData> wsReadyDataSchema{
    opt("userId", &WsReadyData::userId),
    schema_detail::makeField<WsReadyData, std::optional<QJsonValue>, QJsonValue>(
        "identityId", Presence::Opt, &WsReadyData::identityId, stringOrNumber()),
    opt("podId", &WsReadyData::podId),
    opt("subscriptions", &WsReadyData::subscriptions),
    opt("heartbeatIntervalMs", &WsReadyData::heartbeatIntervalMs),
    opt("heartbeatTimeoutMs", &WsReadyData::heartbeatTimeoutMs),
};
QJsonObject WsReadyData::toJson() const {
    return wsReadyDataSchema.toJson(*this);
}

// eventType is the only required field. The client test expects a frame without it to be acked but
// not delivered.
const Schema<ImOutboxEvent> imOutboxEventSchema{
    opt("eventId", &ImOutboxEvent::eventId),         opt("aggregateType", &ImOutboxEvent::aggregateType),
    opt("aggregateId", &ImOutboxEvent::aggregateId), opt("conversationId", &ImOutboxEvent::conversationId),
    req("eventType", &ImOutboxEvent::eventType),     opt("eventVersion", &ImOutboxEvent::eventVersion),
    opt("occurredAt", &ImOutboxEvent::occurredAt),   opt("payload", &ImOutboxEvent::payload),
};
QJsonObject ImOutboxEvent::toJson() const {
    return imOutboxEventSchema.toJson(*this);
}

} // namespace kiwa::core
