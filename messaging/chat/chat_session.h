#pragma once

// One open chat: loads the newest page (or shows the cached one at once), pages back, keeps the
// conversation current from realtime events, polling and resyncs, sends texts (batched through the
// conversation's outbox), images, voice and stickers with local pending items, reports the read
// position, recalls and deletes messages, and moves the view to an earlier message (the jump window).
// A chat screen owns one session; the session reads and writes the shared MessageCacheStore.
//
//   ChatSession session(services);
//   session.open(conversationId);            // warm or cold open
//   session.send(u"hello"_s);                 // queued, flushed with the texts typed within 1.5 s

#include "core/clock.h"
#include "core/im/outbox.h"
#include "core/records.h"
#include "core/result.h"
#include "messaging/chat/pending_item.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kiwa::core {
class Analytics;
class ImApi;
class KvStore;
class OutboxJournal;
class RealtimeManager;
struct ImOutboxEvent;
} // namespace kiwa::core

namespace kiwa::messaging {

class AgentTypingStore;
class ConversationOpenRegistry;
class InterpretPendingStore;
class MessageCacheStore;
struct ConversationCache;
class RecalledDraftStore;

inline constexpr int PAGE_SIZE = 100;
inline constexpr qint64 CHAT_POLL_INTERVAL_MS = 4000;
inline constexpr int IM_DELETE_FOR_ME_MAX_BATCH = 100;
inline constexpr qint64 RECALL_LIMIT_MS = 120000;
inline constexpr int IM_RECALL_EXPIRED_CODE = 43001;

// An uploaded file as the service refers to it.
struct RemoteMedia {
    QString url;
    QString objectKey;
};

// Uploads a local file (images on the retry path, voice recordings) and answers its reference.
// Uploads a local file for the message whose client id is given (voice files are named after it).
using MediaUploader =
    std::function<QCoro::Task<core::Result<RemoteMedia>>(QString localUri, QString clientMessageId)>;

// Everything a session talks to; the messaging context owns them and hands out one set.
struct ChatServices {
    core::ImApi* api = nullptr;
    core::KvStore* storage = nullptr; // the install id
    core::Clock* clock = nullptr;
    core::Analytics* analytics = nullptr;      // optional
    core::RealtimeManager* realtime = nullptr; // optional: without it the session polls
    // Optional: what waits to be sent survives a quit or a crash, and failed rows come back.
    std::shared_ptr<core::OutboxJournal> journal;
    MessageCacheStore* cache = nullptr;
    ConversationOpenRegistry* openRegistry = nullptr;
    AgentTypingStore* agent = nullptr;
    InterpretPendingStore* interpret = nullptr;
    RecalledDraftStore* recalledDrafts = nullptr;
    MediaUploader uploadImage; // optional
    MediaUploader uploadVoice; // optional
    // The conversation list's reactions (optional): a send lifts the card, a read zeroes its badge.
    std::function<void(const QString& conversationId)> bumpLastMessageAt;
    std::function<void(const QString& conversationId)> clearConversationNotifications;
};

// What the composer hands over for a text-with-images send: images already uploaded.
struct ComposedImage {
    QString localUri;
    double width = 0;
    double height = 0;
    RemoteMedia remote;
    QString clientMessageId; // the composer's id for the picture; a new one when empty
};

struct ChatSticker {
    qint64 memeId = 0;
    QString url;
    QString source; // "PRESET" or "CUSTOM"
    QString cacheKey;
};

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

    QString conversationId() const { return m_conversationId; }
    QString phase() const { return m_phase; }
    QString errorText() const { return m_errorText; }
    QString wsStatus() const { return m_wsStatus; }
    QString agentActivity() const; // "looking", "typing" or ""
    bool hasMoreOlder() const;
    bool loadingOlder() const { return m_loadingOlder; }
    bool detached() const;
    bool detachedHasMoreAfter() const;
    // Messages that reached the newest window since the jump window was entered (0 when not detached).
    int arrivedSinceJump() const;
    std::optional<double> jumpAnchorSeq() const;
    QString myParticipantId() const { return m_myParticipantId; }
    // The endpoint and the user's participant id are known: sends can go out.
    bool readyForSending() const;
    QList<core::ImParticipantItem> participants() const { return m_participants; }
    QSet<QString> aiParticipantIds() const { return m_aiParticipantIds; }

    // The visible messages: the jump window when detached, else the newest window merged with the
    // older pages of this visit; messages the agent's reply hold keeps back are left out.
    const QList<core::ImMessage>& messages() const { return m_visible; }
    const QList<PendingItem>& pending() const;
    QString localImageUri(const QString& messageId) const { return m_localImageByMessageId.value(messageId); }
    QString localVoiceUri(const QString& messageId) const { return m_localVoiceByMessageId.value(messageId); }

    // Asked after a send, before "looking" starts (the text is empty for image, voice and sticker sends).
    void setShouldShowLooking(std::function<bool(const QString& text)> predicate) {
        m_shouldShowLooking = std::move(predicate);
    }

    // Sending. A quote is the message replied to.
    Q_INVOKABLE void send(const QString& text) { sendText(text, std::nullopt); }
    void sendText(const QString& text, std::optional<core::ImMessage> quote);
    void sendComposed(const QString& text, const QList<ComposedImage>& images,
                      std::optional<core::ImMessage> quote);
    void sendVoice(const QString& localUri, double durationMs, std::optional<core::ImMessage> quote);
    void sendSticker(const ChatSticker& sticker, std::optional<core::ImMessage> quote);
    Q_INVOKABLE void retry(const QString& clientMessageId);
    Q_INVOKABLE void notifyTyping();
    // Sends what the outbox holds now (the application leaves the foreground).
    Q_INVOKABLE void flushOutbox();

    // "ok", "expired", "rejected" or "network".
    QCoro::Task<QString> recall(QString messageId);
    // "ok" or "failed".
    QCoro::Task<QString> deleteForMe(QStringList messageIds, bool waitForServer = false);
    // true when the page came (or nothing was left to load).
    QCoro::Task<bool> loadOlder();
    // "local", "missing", "detached" or "failed".
    QCoro::Task<QString> jumpToSeq(double seq);
    // "noop", "appended", "merged" or "failed".
    QCoro::Task<QString> loadNewer();
    Q_INVOKABLE void returnToLatest();
    // Catch-up with the given trigger ("enter", "ws", "resync" or "poll").
    QCoro::Task<void> catchUp(QString trigger);

    // The outbox of the open conversation (tests and the crash journal look at it).
    core::Outbox* outbox() const { return m_outbox.get(); }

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
    struct Binding;
    struct SendTarget;
    // One entry of a text-with-images batch.
    struct BatchEntry {
        QString clientMessageId;
        std::optional<QString> text;
        std::optional<ComposedImage> image;
        std::optional<core::ImQuotedMessage> quote;
    };

    // Sends run as static coroutines: they may outlive the session (the outbox flushes when the
    // screen goes away) and touch it only through the QPointer.
    static QCoro::Task<core::Result<void>>
    flushTexts(QPointer<ChatSession> self, std::shared_ptr<SendTarget> target, QList<core::OutboxItem> items);
    static QCoro::Task<core::Result<void>>
    sendSingleText(QPointer<ChatSession> self, std::shared_ptr<SendTarget> target, PendingItem item);
    static QCoro::Task<core::Result<void>>
    sendBatch(QPointer<ChatSession> self, std::shared_ptr<SendTarget> target, QList<BatchEntry> entries);
    static QCoro::Task<core::Result<void>> sendMedia(QPointer<ChatSession> self,
                                                     std::shared_ptr<SendTarget> target, PendingItem item);
    static QCoro::Task<void> uploadThenSend(QPointer<ChatSession> self, std::shared_ptr<SendTarget> target,
                                            PendingItem item, MediaUploader upload);

    QCoro::Task<void> runOpening(quint64 generation);
    QCoro::Task<void> runCatchUp(QString trigger, bool reportReadPosition);
    QCoro::Task<void> refreshParticipants();
    QCoro::Task<bool> loadDetachedOlder();
    QCoro::Task<void> mergeBackLater(QString conversationId, double anchorSeq);

    void bindConversation();
    void unbindConversation();
    void setPhase(const QString& phase, const QString& errorText = {});
    void onRealtimeEvent(const core::ImOutboxEvent& event);
    void onWsStatus(const QString& status);
    void updatePolling();
    void recomputeVisible();
    QList<core::ImMessage> sourceMessages() const; // the visible list before the reply hold
    double newestLoadedSeq() const;
    void applyParticipants(const QString& conversationId, const core::ImParticipantList& list);
    void reportRead(double seq);

    QList<PendingItem>& pendingOf(const QString& conversationId) {
        return m_pendingByConversation[conversationId];
    }
    PendingItem* findPending(const QString& conversationId, const QString& clientMessageId);
    void addPending(const PendingItem& item);
    void removePending(const QString& conversationId, const QStringList& clientMessageIds);
    void markFailed(const QString& conversationId, const QStringList& clientMessageIds);
    // The rows of this conversation that failed before the last quit, from the journal.
    void restoreFailedRows(const QString& conversationId);
    // Journals a picture or voice message with a copy of its prepared file.
    void journalMedia(const PendingItem& item);
    void dispatchMedia(const PendingItem& item);
    void runAfterOutbox(std::function<QCoro::Task<core::Result<void>>()> task, const QString& label);
    void leaveDetached();
    void bump();
    void track(QLatin1String event, const QJsonObject& properties);
    // The session when it can still take a send's outcome (alive and not being destroyed).
    static ChatSession* live(const QPointer<ChatSession>& session);
    static bool beginSend(const QPointer<ChatSession>& self, const SendTarget& target, const QStringList& ids,
                          const QString& text);
    static core::Error notRegisteredYet();
    const ConversationCache* entryOf(const QString& conversationId) const;
    void noteJumpBaseline();
    QList<core::ImMessage> loadedOf(const QString& conversationId) const;

    // Hooks the send coroutines report to.
    bool readyToSend(const QString& conversationId, const QStringList& clientMessageIds, const QString& text,
                     bool askLooking);
    void onSent(const QString& conversationId, const QStringList& clientMessageIds,
                const QList<core::ImMessage>& sent, const QString& messageType, qint64 startedAt);
    void onSendFailed(const QString& conversationId, const QStringList& clientMessageIds,
                      const core::Error& error, const QString& messageType, bool riskToast);
    void onUploaded(const QString& conversationId, const QString& clientMessageId, const RemoteMedia& remote);

    ChatServices m_services;
    QString m_conversationId;
    quint64 m_generation = 0;
    QString m_phase = QStringLiteral("loading");
    QString m_errorText;
    QString m_wsStatus;
    QString m_endpointId;
    QString m_myParticipantId;
    QList<core::ImParticipantItem> m_participants;
    QSet<QString> m_aiParticipantIds;
    QList<core::ImMessage> m_visible;
    QHash<QString, QList<PendingItem>> m_pendingByConversation;
    QHash<QString, QString> m_localImageByMessageId, m_localVoiceByMessageId;
    QSet<QString> m_recalling, m_deleting;
    bool m_loadingOlder = false;
    bool m_loadingDetachedOlder = false;
    bool m_loadingDetachedNewer = false;
    bool m_sentOnce = false;
    std::optional<double> m_latestSeqAtJump; // newest seq of the newest window when the jump began
    std::shared_ptr<SendTarget> m_target;
    std::unique_ptr<core::Outbox> m_outbox;
    std::unique_ptr<Binding> m_binding;
    core::Timer m_pollTimer;
    std::function<bool(const QString&)> m_shouldShowLooking;
    // The stores belong to the chat environment, which may go first at shutdown: guarded, never owned.
    QPointer<MessageCacheStore> m_cache;
    QPointer<AgentTypingStore> m_agent;
    QPointer<InterpretPendingStore> m_interpret;
    QPointer<RecalledDraftStore> m_drafts;
    QPointer<core::RealtimeManager> m_realtime;
    bool m_destroying = false;
};

} // namespace kiwa::messaging
