#pragma once

// Ties the realtime connection to the session, the window and the network, and turns pushes into
// cache updates, conversation-list refreshes and warm syncs of the cached conversations. Installed
// once by the composition root. The conversation list and the message cache are reached through the
// two sink interfaces below, which those stores implement.

#include "clock.h"
#include "realtime/realtime_records.h"
#include "records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kiwa::core {

class Analytics;
class ImApi;
class RealtimeManager;

inline constexpr qint64 CONVERSATION_LIST_REFRESH_DEBOUNCE_MS = 800;
inline constexpr qint64 REALTIME_FALLBACK_REFRESH_MS = 15000;
inline constexpr qint64 NETWORK_RECOVERY_RECONNECT_MIN_GAP_MS = 3000;
inline constexpr int PAGE_SIZE = 100;

inline constexpr QLatin1String WINDOW_STATE_ACTIVE{"active"};
inline constexpr QLatin1String WINDOW_STATE_BACKGROUND{"background"};
inline constexpr QLatin1String WINDOW_STATE_INACTIVE{"inactive"};

// Outbox event types after which the conversation list is refreshed and the cache warm-synced.
bool isConversationChangingEvent(const QString& eventType);

class ConversationListSink {
public:
    virtual ~ConversationListSink() = default;
    virtual void refreshConversations() = 0;
};

class MessageCacheSink {
public:
    virtual ~MessageCacheSink() = default;
    virtual QStringList cachedConversationIds() const = 0;
    virtual bool hasConversation(const QString& conversationId) const = 0;
    // The chat on screen keeps its own subscription.
    virtual bool isOpenOnScreen(const QString& conversationId) const = 0;
    virtual std::optional<double> syncedSeq(const QString& conversationId) const = 0;
    virtual double highestCachedSeq(const QString& conversationId) const = 0;
    virtual void setSyncedSeq(const QString& conversationId, double seq) = 0;
    // Messages fetched by a sync, handed over as newly received.
    virtual void receiveMessages(const QString& conversationId, const QList<ImMessage>& messages) = 0;
    // A pushed message state: merged by id, and the quotes pointing at it recomputed.
    virtual void mergeMessage(const ImMessage& message) = 0;
    virtual void removeMessages(const QString& conversationId, const QStringList& messageIds) = 0;
    virtual void clearConversation(const QString& conversationId) = 0;
};

struct RealtimeLifecycleConfig {
    RealtimeManager* manager = nullptr;
    ImApi* im = nullptr;
    ConversationListSink* conversations = nullptr;
    MessageCacheSink* cache = nullptr;
    Analytics* analytics = nullptr;
    Clock* clock = nullptr;
    bool isDesktopShell = true;
    // Clears the agent-activity and pending-interpretation stores when the session changes.
    std::function<void()> clearSessionStores;
};

class RealtimeLifecycle : public QObject {
    Q_OBJECT
public:
    explicit RealtimeLifecycle(RealtimeLifecycleConfig config, QObject* parent = nullptr);
    ~RealtimeLifecycle() override;

    // "loading", "authed" or "anon", with the signed-in user number.
    void setAuth(const QString& status, const QString& userNo);
    // "active", "background" or "inactive".
    void setWindowState(const QString& state);
    // Connectivity restored, or the network type changed between two known types (followed through
    // the analytics network tracking when an Analytics is given).
    void onNetworkRecovered();

    // The list and the cache are built after the connection; they attach themselves here (null detaches).
    void setConversationListSink(ConversationListSink* sink) { m_config.conversations = sink; }
    void setMessageCacheSink(MessageCacheSink* sink) { m_config.cache = sink; }

private:
    void onOutboxEvent(const ImOutboxEvent& event);
    void onResync();
    void scheduleListRefresh();
    void warmSync();
    void scheduleFallback();
    static QCoro::Task<void> warmSyncOne(QPointer<RealtimeLifecycle> self, QString conversationId,
                                         double from, bool syncedKnown);

    RealtimeLifecycleConfig m_config;
    Clock* m_clock;
    QString m_authStatus;
    QString m_userNo;
    std::optional<qint64> m_lastRecoveryReconnectAt;
    Timer m_listRefresh;
    Timer m_fallback;
    std::function<void()> m_unsubscribeOutbox;
    std::function<void()> m_unsubscribeResync;
    std::function<void()> m_unsubscribeRecovery;
};

} // namespace kiwa::core
