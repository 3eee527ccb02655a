/*
 * Records and schema declarations for the realtime connection's frames, along with the protocol
 * strings: the subprotocol, the bearer prefix and four pushed event names. An envelope carries a
 * type and an optional payload whose data stays raw JSON. The ready data and the outbox event are
 * separate records for what that data holds.
 */
#pragma once

// The frames of the realtime connection: the server envelope, the "ready" data and the outbox event.

#include "schema.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::core {

inline constexpr QLatin1String WS_SUBPROTOCOL{"orin.im.v1"};
// The client test expects the offered protocols to be the subprotocol followed by this prefix plus
// the token, as in "orin.im.v1, bearer.tok-123".
inline constexpr QLatin1String WS_BEARER_PREFIX{"bearer."};
inline constexpr QLatin1String WS_EVENT_IM_OUTBOX{"im.outbox"};
inline constexpr QLatin1String WS_EVENT_REMINDER_UPDATED{"reminder.updated"};
inline constexpr QLatin1String WS_EVENT_FRIEND_REQUEST_UPDATED{"friend.request.updated"};
inline constexpr QLatin1String WS_EVENT_DESKTOP_PRESENCE_UPDATED{"desktop.presence.updated"};

struct WsPayload {
    std::optional<QString> event;
    QJsonValue data; // anything
    QJsonObject toJson() const;
};
extern const Schema<WsPayload> wsPayloadSchema;

struct WsEnvelope {
    QString type;
    std::optional<QString> msgId;
    std::optional<double> ts;
    std::optional<QString> connectionId, ackId;
    std::optional<WsPayload> payload;
    std::optional<double> version;
    QJsonObject toJson() const;
};
extern const Schema<WsEnvelope> wsEnvelopeSchema;

struct WsReadyData {
    std::optional<QString> userId;
    std::optional<QJsonValue> identityId; // string or number
    std::optional<QString> podId;
    std::optional<QStringList> subscriptions;
    std::optional<double> heartbeatIntervalMs;
    std::optional<double> heartbeatTimeoutMs;
    QJsonObject toJson() const;
};
extern const Schema<WsReadyData> wsReadyDataSchema;

struct ImOutboxEvent {
    std::optional<QString> eventId, aggregateType, aggregateId, conversationId;
    QString eventType;
    std::optional<double> eventVersion;
    std::optional<QString> occurredAt;
    // The lifecycle reads kind, conversationId, messageIds and message from this object.
    std::optional<QJsonObject> payload;
    QJsonObject toJson() const;
};
extern const Schema<ImOutboxEvent> imOutboxEventSchema;

} // namespace kiwa::core
