#pragma once

// One open chat, as the chat screen and QML see it: what it shows (ChatTimeline), what this device
// sends in it (ChatSender) and what the user does to sent messages (MessageActions), over one shared
// ChatSessionState. Opening a conversation binds all three to it; closing flushes the outbox and lets
// go. A chat screen owns one session; the session reads and writes the shared MessageCacheStore.
//
//   ChatSession session(services);
//   session.open(conversationId);            // warm or cold open
//   session.send(u"hello"_s);                 // queued, flushed with the texts typed within 1.5 s

#include "core/im/outbox.h"
#include "core/records.h"
#include "messaging/chat/chat_history_pager.h"
#include "messaging/chat/chat_send_types.h"
#include "messaging/chat/chat_sender.h"
#include "messaging/chat/chat_session_state.h"
#include "messaging/chat/chat_timeline.h"
#include "messaging/chat/message_actions.h"
#include "messaging/chat/pending_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kiwa::messaging {

class ChatSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY phaseChanged)
    Q_PROPERTY(QString wsStatus READ wsStatus NOTIFY wsStatusChanged)
    Q_PROPERTY(QString agentActivity READ agentActivity NOTIFY agentActivityChanged)
    Q_PROPERTY(bool hasMoreOlder READ hasMoreOlder NOTIFY messagesChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY loadingOlderChanged)
    Q_PROPERTY(bool detached READ detached NOTIFY messagesChanged)
    Q_PROPERTY(bool detachedHasMoreAfter READ detachedHasMoreAfter NOTIFY messagesChanged)
    Q_PROPERTY(QString myParticipantId READ myParticipantId NOTIFY participantsChanged)
public:
    explicit ChatSession(ChatServices services, QObject* parent = nullptr);
    ~ChatSession() override;

    // Shows `conversationId` (an empty id closes): runs the opening, marks it open on screen and
    // subscribes to its live updates. The previous conversation's outbox is flushed first.
    void open(const QString& conversationId);
    // Flushes the outbox and lets go of the conversation (the screen went away).
    void close();
    Q_INVOKABLE void reload();

    QString conversationId() const { return m_state.conversationId; }
    QString phase() const { return m_timeline->phase(); }
    QString errorText() const { return m_timeline->errorText(); }
    QString wsStatus() const { return m_timeline->wsStatus(); }
    QString agentActivity() const { return m_timeline->agentActivity(); } // "looking", "typing" or ""
    bool hasMoreOlder() const { return m_timeline->history().hasMoreOlder(); }
    bool loadingOlder() const { return m_timeline->history().loadingOlder(); }
    bool detached() const { return m_state.detached(); }
    bool detachedHasMoreAfter() const { return m_timeline->history().detachedHasMoreAfter(); }
    // Messages that reached the newest window since the jump window was entered (0 when not detached).
    int arrivedSinceJump() const { return m_timeline->history().arrivedSinceJump(); }
    std::optional<double> jumpAnchorSeq() const { return m_timeline->history().jumpAnchorSeq(); }
    QString myParticipantId() const { return m_state.myParticipantId; }
    // The endpoint and the user's participant id are known: sends can go out.
    bool readyForSending() const { return m_state.target && m_state.target->ready(); }
    QList<core::ImParticipantItem> participants() const { return m_state.participants; }
    QSet<QString> aiParticipantIds() const { return m_state.aiParticipantIds; }

    // The visible messages: the jump window when detached, else the newest window merged with the
    // older pages of this visit; messages the agent's reply hold keeps back are left out.
    const QList<core::ImMessage>& messages() const { return m_state.visible; }
    const QList<PendingItem>& pending() const { return m_sender->pending(); }
    QString localImageUri(const QString& messageId) const { return m_sender->localImageUri(messageId); }
    QString localVoiceUri(const QString& messageId) const { return m_sender->localVoiceUri(messageId); }

    // Asked after a send, before "looking" starts (the text is empty for image, voice and sticker sends).
    void setShouldShowLooking(std::function<bool(const QString& text)> predicate) {
        m_sender->setShouldShowLooking(std::move(predicate));
    }

    // Sending. A quote is the message replied to.
    Q_INVOKABLE void send(const QString& text) { sendText(text, std::nullopt); }
    void sendText(const QString& text, std::optional<core::ImMessage> quote) {
        m_sender->sendText(text, std::move(quote));
    }
    void sendComposed(const QString& text, const QList<ComposedImage>& images,
                      std::optional<core::ImMessage> quote) {
        m_sender->sendComposed(text, images, std::move(quote));
    }
    void sendVoice(const QString& localUri, double durationMs, std::optional<core::ImMessage> quote) {
        m_sender->sendVoice(localUri, durationMs, std::move(quote));
    }
    void sendSticker(const ChatSticker& sticker, std::optional<core::ImMessage> quote) {
        m_sender->sendSticker(sticker, std::move(quote));
    }
    Q_INVOKABLE void retry(const QString& clientMessageId) { m_sender->retry(clientMessageId); }
    Q_INVOKABLE void notifyTyping() { m_sender->notifyTyping(); }
    // Sends what the outbox holds now (the application leaves the foreground).
    Q_INVOKABLE void flushOutbox() { m_sender->flushOutbox(); }

    // "ok", "expired", "rejected" or "network".
    QCoro::Task<QString> recall(QString messageId) { return m_actions->recall(std::move(messageId)); }
    // "ok" or "failed".
    QCoro::Task<QString> deleteForMe(QStringList messageIds, bool waitForServer = false) {
        return m_actions->deleteForMe(std::move(messageIds), waitForServer);
    }
    // true when the page came (or nothing was left to load).
    QCoro::Task<bool> loadOlder() { return m_timeline->history().loadOlder(); }
    // "local", "missing", "detached" or "failed".
    QCoro::Task<QString> jumpToSeq(double seq) { return m_timeline->history().jumpToSeq(seq); }
    // "noop", "appended", "merged" or "failed".
    QCoro::Task<QString> loadNewer() { return m_timeline->history().loadNewer(); }
    Q_INVOKABLE void returnToLatest() { m_timeline->returnToLatest(); }
    // Catch-up with the given trigger ("enter", "ws", "resync" or "poll").
    QCoro::Task<void> catchUp(QString trigger) { return m_timeline->catchUp(std::move(trigger)); }

    // The outbox of the open conversation (tests and the crash journal look at it).
    core::Outbox* outbox() const { return m_sender->outbox(); }

Q_SIGNALS:
    void conversationIdChanged();
    void phaseChanged();
    void wsStatusChanged();
    void agentActivityChanged();
    void messagesChanged();
    void pendingChanged();
    void loadingOlderChanged();
    void participantsChanged();
    // A user-facing notice by its text key ("chat.sendRiskBlocked", ...).
    void notice(const QString& key);

private:
    void connectParts();

    ChatSessionState m_state;
    // The parts use the state: they are declared after it, so they go first.
    std::unique_ptr<ChatTimeline> m_timeline;
    std::unique_ptr<ChatSender> m_sender;
    std::unique_ptr<MessageActions> m_actions;
};

} // namespace kiwa::messaging
