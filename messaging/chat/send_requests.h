#pragma once

// The chat's sends on the wire. Each carries its own target because it may still be running when the
// chat that started it is gone (the outbox flushes as the chat goes away, and a quoted send waits for
// the outbox): what the service took joins the cache through the target, and the outcome goes to the
// listener only while it takes reports.

#include "core/im/outbox.h"
#include "core/records.h"
#include "core/result.h"
#include "messaging/chat/chat_send_types.h"
#include "messaging/chat/pending_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kiwa::messaging {

// Hears how the sends of one chat went (the chat's sender).
class SendListener : public QObject {
public:
    using QObject::QObject;

    // False while the chat is destroyed: what ends then is reported to nobody.
    virtual bool takesReports() const = 0;
    // Asked before a send goes out, with the text it carries (texts joined by line breaks, empty for
    // the other kinds) and whether the agent's "looking" may start; false when the conversation
    // cannot send, and its items are then marked failed.
    virtual bool readyToSend(const QString& conversationId, const QStringList& clientMessageIds,
                             const QString& text, bool askLooking) = 0;
    virtual void sendSucceeded(const QString& conversationId, const QStringList& clientMessageIds,
                               const QList<core::ImMessage>& sent, const QString& messageType,
                               qint64 startedAt) = 0;
    // `riskToast`: a refusal for prohibited content is told to the user (texts and batches only).
    virtual void sendFailed(const QString& conversationId, const QStringList& clientMessageIds,
                            const core::Error& error, const QString& messageType, bool riskToast) = 0;
    // A picture or voice message went out from a local file: the chat keeps showing that file for it.
    virtual void sentFromFile(const QString& pendingKind, const QString& messageId,
                              const QString& localUri) = 0;
};

// One entry of a text-with-pictures batch.
struct BatchEntry {
    QString clientMessageId;
    std::optional<QString> text;
    std::optional<ComposedImage> image;
    std::optional<core::ImQuotedMessage> quote;
};

// The outbox's flush: the queued texts in one batch (the outbox journals and settles them itself).
QCoro::Task<core::Result<void>> sendTextBatch(QPointer<SendListener> listener,
                                              std::shared_ptr<SendTarget> target,
                                              QList<core::OutboxItem> items);
// One text alone, with its quote.
QCoro::Task<core::Result<void>> sendTextAlone(QPointer<SendListener> listener,
                                              std::shared_ptr<SendTarget> target, PendingItem item);
// Texts and uploaded pictures in one batch; the answers match the entries by position.
QCoro::Task<core::Result<void>> sendComposedBatch(QPointer<SendListener> listener,
                                                  std::shared_ptr<SendTarget> target,
                                                  QList<BatchEntry> entries);
// One uploaded picture, one uploaded voice message or one sticker.
QCoro::Task<core::Result<void>> sendMediaAlone(QPointer<SendListener> listener,
                                               std::shared_ptr<SendTarget> target, PendingItem item);

} // namespace kiwa::messaging
