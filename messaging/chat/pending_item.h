#pragma once

// A message this device is sending that the service has not confirmed yet. The chat shows it under
// the confirmed messages, in the order it was created, until the confirmed message replaces it.

#include "core/records.h"

#include <QString>
#include <optional>

namespace kiwa::messaging {

inline constexpr QLatin1String PENDING_TEXT{"text"};
inline constexpr QLatin1String PENDING_IMAGE{"image"};
inline constexpr QLatin1String PENDING_VOICE{"voice"};
inline constexpr QLatin1String PENDING_STICKER{"sticker"};

inline constexpr QLatin1String UPLOAD_UPLOADING{"uploading"};
inline constexpr QLatin1String UPLOAD_SENDING{"sending"};
inline constexpr QLatin1String UPLOAD_FAILED{"failed"};

struct PendingItem {
    QString kind; // PENDING_TEXT, PENDING_IMAGE, PENDING_VOICE or PENDING_STICKER
    QString clientMessageId;
    qint64 createdAt = 0; // epoch ms

    // text
    QString text;
    // text and sticker
    bool failed = false;

    // image and voice
    QString localUri;
    double width = 0, height = 0; // image
    double durationMs = 0;        // voice
    QString uploadState;          // UPLOAD_UPLOADING, UPLOAD_SENDING or UPLOAD_FAILED
    std::optional<QString> remoteUrl, remoteObjectKey;

    // sticker
    qint64 memeId = 0;
    QString url;
    QString source; // "PRESET" or "CUSTOM"
    QString cacheKey;

    std::optional<QString> quotedMessageId;
    std::optional<core::ImQuotedMessage> quotedMessage;

    bool isFailed() const { return failed || uploadState == UPLOAD_FAILED; }
};

// The quote a reply carries locally, built from the message replied to.
core::ImQuotedMessage quoteOf(const core::ImMessage& message);

} // namespace kiwa::messaging
