#pragma once

// The in-memory message cache shared by every chat session and the realtime layer: per conversation
// the newest window, the older pages of the current visit, the jump window and the sequence known to
// be fetched without gaps, plus the participant lists. Reopening a chat reads it so its messages show
// at once. The realtime lifecycle reaches it through core::MessageCacheSink. An optional writer mirrors
// every change of the newest window to disk (see MessageCachePersistence).

#include "realtime/realtime_lifecycle.h"
#include "records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kiwa::messaging {

class ConversationOpenRegistry;

inline constexpr int AROUND_PER_SIDE = 20;
inline constexpr int DETACHED_PAGE_SIZE = 30;
inline constexpr qint64 MERGE_SETTLE_MS = 150;

// The jump window: a stretch of history around a target that is not joined to the newest window.
struct DetachedWindow {
    QList<core::ImMessage> messages;
    bool hasMoreBefore = false;
    bool hasMoreAfter = false;
    double anchorSeq = 0;
};

struct ConversationCache {
    QList<core::ImMessage> messages; // the newest window, ascending conversationSeq
    bool hasMoreOlder = false;
    QList<core::ImMessage> olderMessages; // pages above the window loaded during this visit
    std::optional<DetachedWindow> detached;
    std::optional<double> syncedSeq;
};

struct ConversationParticipants {
    QList<core::ImParticipantItem> participants;
    QString myParticipantId;
};

// What is kept on disk of one conversation: the newest window and the state needed to resume it.
class MessageCacheWriter {
public:
    virtual ~MessageCacheWriter() = default;
    virtual void replaceWindow(const QString& conversationId, const QList<core::ImMessage>& messages) = 0;
    virtual void upsertMessages(const QString& conversationId, const QList<core::ImMessage>& messages) = 0;
    virtual void removeMessages(const QString& conversationId, const QStringList& messageIds) = 0;
    virtual void saveState(const QString& conversationId, bool hasMoreOlder,
                           std::optional<double> syncedSeq) = 0;
    virtual void saveParticipants(const QString& conversationId,
                                  const ConversationParticipants& participants) = 0;
};

// The quote state a message quoting `source` takes after the source changed, applied to `quote`.
core::ImQuotedMessage refreshedQuote(core::ImQuotedMessage quote, const core::ImMessage& source);

class MessageCacheStore : public QObject, public core::MessageCacheSink {
    Q_OBJECT
    Q_PROPERTY(QStringList cachedConversationIds READ cachedConversationIds NOTIFY conversationChanged)
public:
    explicit MessageCacheStore(ConversationOpenRegistry* openRegistry = nullptr, QObject* parent = nullptr);
    ~MessageCacheStore() override;

    const QHash<QString, ConversationCache>& byConversation() const { return m_byConversation; }
    const ConversationCache* entry(const QString& conversationId) const;
    std::optional<ConversationParticipants> participants(const QString& conversationId) const;
    // The newest window merged with the older pages (never the jump window).
    QList<core::ImMessage> loadedMessages(const QString& conversationId) const;

    // Disk mirror of the newest window; null detaches. Not owned.
    void setWriter(MessageCacheWriter* writer) { m_writer = writer; }
    // Runs before newly fetched messages are merged (the agent's reply hold hooks in here).
    void setIncomingHook(std::function<void(const QString&, const QList<core::ImMessage>&)> hook) {
        m_incomingHook = std::move(hook);
    }

    void seed(const QString& conversationId, const QList<core::ImMessage>& messages, bool hasMoreOlder);
    void mergeDelta(const QString& conversationId, const QList<core::ImMessage>& messages);
    void advanceSyncedSeq(const QString& conversationId, double seq);
    void setHasMoreOlder(const QString& conversationId, bool hasMoreOlder);
    void setOlder(const QString& conversationId, const QList<core::ImMessage>& messages);
    void appendOlder(const QString& conversationId, const QList<core::ImMessage>& messages);
    // Updates the message wherever it is cached (nothing when it is not), then refreshes the quotes of
    // it in the conversation: a pushed or returned message state always does both.
    void mergeMessage(const core::ImMessage& message) override;
    void recomputeQuotes(const core::ImMessage& source);
    void removeMessages(const QString& conversationId, const QStringList& messageIds) override;
    void clearConversation(const QString& conversationId) override;
    void enterDetached(const QString& conversationId, const QList<core::ImMessage>& messages,
                       bool hasMoreBefore, bool hasMoreAfter, double anchorSeq);
    void appendDetachedOlder(const QString& conversationId, const QList<core::ImMessage>& messages,
                             bool hasMoreBefore);
    void appendDetachedNewer(const QString& conversationId, const QList<core::ImMessage>& messages,
                             bool hasMoreAfter);
    void exitDetached(const QString& conversationId);
    // Joins the jump window to the older pages when it still exists, reached the present and keeps
    // `anchorSeq`; true when it did.
    bool mergeDetachedIntoLatest(const QString& conversationId, double anchorSeq);
    void seedParticipants(const QString& conversationId, const ConversationParticipants& participants);
    // The single entry for newly fetched messages.
    void receiveNewMessages(const QString& conversationId, const QList<core::ImMessage>& messages);

    // Fills conversations the store does not hold yet (the last state read from disk); entries the
    // network already delivered stay as they are.
    void restore(const QHash<QString, ConversationCache>& entries,
                 const QHash<QString, ConversationParticipants>& participants);

    Q_INVOKABLE void reset();
    Q_INVOKABLE void invalidate() { reset(); }
    // Resets when the signed-in user number differs from the one last seen.
    void followUser(const QString& userNo);

    // core::MessageCacheSink
    QStringList cachedConversationIds() const override;
    bool hasConversation(const QString& conversationId) const override;
    bool isOpenOnScreen(const QString& conversationId) const override;
    std::optional<double> syncedSeq(const QString& conversationId) const override;
    double highestCachedSeq(const QString& conversationId) const override;
    void setSyncedSeq(const QString& conversationId, double seq) override;
    void receiveMessages(const QString& conversationId, const QList<core::ImMessage>& messages) override;

Q_SIGNALS:
    // One conversation's messages or state changed; an empty id means all of them (reset).
    void conversationChanged(const QString& conversationId);
    void participantsChanged(const QString& conversationId);

private:
    ConversationCache* find(const QString& conversationId);
    void saveState(const QString& conversationId, const ConversationCache& entry);

    QHash<QString, ConversationCache> m_byConversation;
    QHash<QString, ConversationParticipants> m_participants;
    ConversationOpenRegistry* m_openRegistry;
    MessageCacheWriter* m_writer = nullptr;
    std::function<void(const QString&, const QList<core::ImMessage>&)> m_incomingHook;
    QString m_followedUser;
};

} // namespace kiwa::messaging
