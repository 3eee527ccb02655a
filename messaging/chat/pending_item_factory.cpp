/*
 * Builds the pending rows a chat shows while a send is out, so every kind gets its client id,
 * creation time and local quote the same way through the private make. Each kind method starts
 * from make, then fills only the fields its kind uses and the upload state it begins in. failedRow
 * is static and uses no clock: it rebuilds a row from a journal entry after a restart, already
 * marked failed.
 */
#include "pending_item_factory.h"

#include "core/clock.h"
#include "core/im/client_identity.h"
#include "core/im/outbox_journal.h"

#include <QUrl>

namespace kiwa::messaging {

PendingItem PendingItemFactory::make(QLatin1String kind, const std::optional<core::ImMessage>& quote,
                                     const QString& clientMessageId) const {
    PendingItem item;
    item.kind = kind;
    // An empty id draws a fresh one. Image passes the composer's id, so the row and the upload
    // already made share it.
    item.clientMessageId = clientMessageId.isEmpty() ? core::newClientMessageId() : clientMessageId;
    item.createdAt = m_clock.now();
    if (quote) {
        item.quotedMessageId = quote->messageId;
        // Both the id and a local copy of the quote are kept, so the row can show the quote before
        // the service answers.
        item.quotedMessage = quoteOf(*quote);
    }
    return item;
}

PendingItem PendingItemFactory::text(const QString& text, const std::optional<core::ImMessage>& quote) const {
    PendingItem item = make(PENDING_TEXT, quote);
    item.text = text;
    return item;
}

PendingItem PendingItemFactory::image(const ComposedImage& image,
                                      const std::optional<core::ImMessage>& quote) const {
    PendingItem item = make(PENDING_IMAGE, quote, image.clientMessageId);
    item.localUri = image.localUri;
    item.width = image.width;
    item.height = image.height;
    // The composer has already uploaded the picture, so the remote url and object key are known
    // when the row is made.
    item.uploadState = UPLOAD_SENDING;
    item.remoteUrl = image.remote.url;
    item.remoteObjectKey = image.remote.objectKey;
    return item;
}

PendingItem PendingItemFactory::voice(const QString& localUri, double durationMs,
                                      const std::optional<core::ImMessage>& quote) const {
    PendingItem item = make(PENDING_VOICE, quote);
    item.localUri = localUri;
    item.durationMs = durationMs;
    // No remote url or key yet; both stay empty until the upload ends.
    item.uploadState = UPLOAD_UPLOADING;
    return item;
}

PendingItem PendingItemFactory::sticker(const ChatSticker& sticker,
                                        const std::optional<core::ImMessage>& quote) const {
    PendingItem item = make(PENDING_STICKER, quote);
    item.memeId = sticker.memeId;
    item.url = sticker.url;
    item.source = sticker.source;
    item.cacheKey = sticker.cacheKey;
    return item;
}

PendingItem PendingItemFactory::failedRow(const core::JournaledMessage& message,
                                          const QList<core::ImMessage>& loaded) {
    PendingItem item;
    item.clientMessageId = message.clientMessageId;
    // The journal's enqueue time keeps the row in its original place among pending rows, rather
    // than at the time of the restart.
    item.createdAt = message.enqueuedAt;
    item.quotedMessageId = message.quotedMessageId;
    // The quoted message is looked up in `loaded`. When it is not there, the id stays set but no
    // quote shows; when several match, the last one wins.
    for (const core::ImMessage& quoted : loaded) {
        if (item.quotedMessageId && quoted.messageId == *item.quotedMessageId)
            item.quotedMessage = quoteOf(quoted);
    }
    if (message.isText()) {
        item.kind = PENDING_TEXT;
        item.text = message.text;
        item.failed = true;
        return item;
    }
    // Any journal kind other than voice becomes an image row, so a failed row is never a sticker.
    item.kind = message.kind == core::JOURNAL_KIND_VOICE ? QString(PENDING_VOICE) : QString(PENDING_IMAGE);
    item.localUri = QUrl::fromLocalFile(message.filePath).toString();
    item.width = message.width;
    item.height = message.height;
    item.durationMs = message.durationMs;
    item.uploadState = UPLOAD_FAILED;
    item.remoteUrl = message.remoteUrl;
    item.remoteObjectKey = message.remoteObjectKey;
    return item;
}

} // namespace kiwa::messaging
