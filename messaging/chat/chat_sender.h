#pragma once

// What this device sends in the open chat. Every send shows a pending row at once and goes out in
// order through the conversation's outbox: texts typed together wait out its window and leave as one
// batch, quoted and composed sends wait for what it holds, and leaving the chat or the foreground
// flushes it. A row gives way to the confirmed message, or stays failed until the user retries it
// (journaled rows come back failed after a restart). Before a send goes out the agent's "looking"
// indicator may start.

#include "core/im/outbox.h"
#include "core/records.h"
#include "messaging/chat/chat_send_types.h"
#include "messaging/chat/pending_item.h"
#include "messaging/chat/pending_item_factory.h"
#include "messaging/chat/pending_rows.h"
#include "messaging/chat/send_requests.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kiwa::messaging {

class ConversationHooks;
struct ChatSessionState;

class ChatSender : public SendListener {
    Q_OBJECT
public:
    explicit ChatSender(ChatSessionState& state, QObject* parent = nullptr);
    ~ChatSender() override;

    // Opens the outbox of the state's conversation (its target must be bound) and brings back the
    // rows that failed before the last quit.
    void bind();
    // Flushes the outbox and lets it go; the flush runs on after the chat is gone.
    void close();

    const QList<PendingItem>& pending() const;
    QString localImageUri(const QString& messageId) const { return m_localImageByMessageId.value(messageId); }
    QString localVoiceUri(const QString& messageId) const { return m_localVoiceByMessageId.value(messageId); }
    // Asked before "looking" starts (the text is empty for image, voice and sticker sends).
    void setShouldShowLooking(std::function<bool(const QString& text)> predicate) {
        m_shouldShowLooking = std::move(predicate);
    }

    void sendText(const QString& text, std::optional<core::ImMessage> quote);
    void sendComposed(const QString& text, const QList<ComposedImage>& images,
                      std::optional<core::ImMessage> quote);
    void sendVoice(const QString& localUri, double durationMs, std::optional<core::ImMessage> quote);
    void sendSticker(const ChatSticker& sticker, std::optional<core::ImMessage> quote);
    void retry(const QString& clientMessageId);
    void notifyTyping();
    void flushOutbox();
    core::Outbox* outbox() const { return m_outbox.get(); }

Q_SIGNALS:
    void pendingChanged();
    void notice(const QString& key);

private:
    // SendListener
    bool takesReports() const override;
    bool readyToSend(const QString& conversationId, const QStringList& clientMessageIds, const QString& text,
                     bool askLooking) override;
    void sendSucceeded(const QString& conversationId, const QStringList& clientMessageIds,
                       const QList<core::ImMessage>& sent, const QString& messageType,
                       qint64 startedAt) override;
    void sendFailed(const QString& conversationId, const QStringList& clientMessageIds,
                    const core::Error& error, const QString& messageType, bool riskToast) override;
    void sentFromFile(const QString& pendingKind, const QString& messageId, const QString& localUri) override;

    QList<BatchEntry> drainOutbox();
    QList<BatchEntry> composedEntries(const QString& text, const QList<ComposedImage>& images,
                                      const std::optional<core::ImMessage>& quote);
    void dispatchMedia(const PendingItem& item);
    QCoro::Task<void> uploadThenSend(std::shared_ptr<SendTarget> target, PendingItem item,
                                     MediaUploader upload);
    void onUploaded(const QString& conversationId, const QString& clientMessageId, const RemoteMedia& remote);
    void retrySticker(PendingItem& item);
    void retryMedia(PendingItem& item);
    void retryText(PendingItem& item);
    void runAfterOutbox(core::Outbox::Task task, const QString& label);

    void addPending(const PendingItem& item);
    void markFailed(const QString& conversationId, const QStringList& clientMessageIds);
    void restoreFailedRows(const QString& conversationId);
    void journalText(const PendingItem& item);
    // Journals a picture or voice message with a copy of its prepared file.
    void journalMedia(const PendingItem& item);
    void leaveDetached();
    void bump();
    void trackSendClick(const QString& messageType, QJsonObject properties, bool quoted);

    ChatSessionState& m_state;
    PendingItemFactory m_factory;
    PendingRows m_rows;
    QHash<QString, QString> m_localImageByMessageId, m_localVoiceByMessageId;
    std::unique_ptr<core::Outbox> m_outbox;
    std::unique_ptr<ConversationHooks> m_hooks;
    std::function<bool(const QString&)> m_shouldShowLooking;
    bool m_sentOnce = false;
};

} // namespace kiwa::messaging
