/*
 * Builds a quote of a message from that message's own fields, always marked "AVAILABLE".
 */
#include "pending_item.h"

namespace kiwa::messaging {

core::ImQuotedMessage quoteOf(const core::ImMessage& message) {
    core::ImQuotedMessage quote;
    quote.messageId = message.messageId;
    // Only a positive sequence is copied; otherwise the quote keeps its default.
    if (message.conversationSeq > 0)
        quote.conversationSeq = message.conversationSeq;
    quote.senderParticipantId = message.senderParticipantId;
    quote.messageType = message.messageType;
    quote.sourceDisplayStatus = message.displayStatus;
    quote.quoteState = QStringLiteral("AVAILABLE");
    quote.contentPreview = message.displayTextPreview;
    return quote;
}

} // namespace kiwa::messaging
