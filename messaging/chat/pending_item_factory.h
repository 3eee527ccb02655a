#pragma once

// Every pending row of a chat starts here, whatever is sent: a new client id (or the one it already
// has), the creation time from the chat's clock, the local quote, and the state its kind starts in.
// The send paths differ in how they send, never in how their rows look.

#include "core/records.h"
#include "messaging/chat/chat_send_types.h"
#include "messaging/chat/pending_item.h"

#include <QList>
#include <QString>
#include <optional>

namespace kiwa::core {
class Clock;
struct JournaledMessage;
} // namespace kiwa::core

namespace kiwa::messaging {

class PendingItemFactory {
public:
    explicit PendingItemFactory(const core::Clock& clock)
        : m_clock(clock) {}

    PendingItem text(const QString& text, const std::optional<core::ImMessage>& quote) const;
    // Uploaded by the composer already: it starts "sending".
    PendingItem image(const ComposedImage& image, const std::optional<core::ImMessage>& quote) const;
    // Uploaded once it shows: it starts "uploading".
    PendingItem voice(const QString& localUri, double durationMs,
                      const std::optional<core::ImMessage>& quote) const;
    PendingItem sticker(const ChatSticker& sticker, const std::optional<core::ImMessage>& quote) const;
    // A message the journal kept from before the last quit, back as a failed row to retry with its own
    // client id; its quote is taken from `loaded` when that holds the message quoted.
    static PendingItem failedRow(const core::JournaledMessage& message, const QList<core::ImMessage>& loaded);

private:
    PendingItem make(QLatin1String kind, const std::optional<core::ImMessage>& quote,
                     const QString& clientMessageId = QString()) const;

    const core::Clock& m_clock;
};

} // namespace kiwa::messaging
