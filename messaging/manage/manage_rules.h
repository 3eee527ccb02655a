#pragma once

// The rules of the conversation settings screens and the island archive that need no service: the
// name limits, the report's text, who the partner is, and how archived messages read.

#include "core/records.h"
#include "messaging/conversations/conversation_group.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace kiwa::messaging::manage {

inline constexpr int GROUP_NAME_MAX = 72; // weighted: 36 Chinese characters
inline constexpr int AI_NAME_MAX = 32;    // weighted: 16 Chinese characters (as NICKNAME_MAX_CHARS)
inline constexpr qint64 NAME_CHECK_DELAY_MS = 400;
inline constexpr int ARCHIVE_PAGE_SIZE = 30;
inline constexpr int ARCHIVE_SEARCH_PAGE_SIZE = 20;
inline constexpr int ARCHIVE_AROUND_LIMIT = 15;
inline constexpr int NAME_REJECTED_CODE = 400;

// The report sent for a partner: "[REPORT] island member" (or BLOCK), then the island, the chat and
// the member, one per line.
struct ReportSubject {
    QString spaceNo;
    QString conversationId;
    QString personNo;    // else the participant id; "" when neither is known
    QString displayName; // "" when unknown
};
QString buildReportContent(const QString& kindWord, const ReportSubject& subject);

// The second USER member of an island (the partner), if any.
std::optional<core::ImParticipantItem> partnerOf(const ConversationGroup& group);
// The first USER member (the signed-in user's seat).
std::optional<core::ImParticipantItem> selfOf(const ConversationGroup& group);
std::optional<core::ImParticipantItem> agentOf(const ConversationGroup& group);

// How one archived message shows: {seq, kind ("recalled", "image" or "text"), text, imageUrl,
// imageWidth, imageHeight, time ("HH:mm" local), dateLine ("yyyy-MM-dd" on the first message of a
// local day, else "")}. `previous` is the message drawn above it, for the date line.
QVariantMap archiveRow(const core::ImMessage& message, const core::ImMessage* previous,
                       const QString& unsupportedText);
// The picture box of an archived image: 180 wide (or its own width when smaller), height in
// proportion (180 without dimensions), at most 260.
QSizeF archiveImageSize(double width, double height);
// Local time of a message's serverReceivedAt, invalid when absent or unreadable.
QDateTime messageLocalTime(const core::ImMessage& message);

} // namespace kiwa::messaging::manage
