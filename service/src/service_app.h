#pragma once
// The composition of kiwa-service: configuration, the stores, the router with every API area, the
// realtime hub, the agent, the HTTP front; one instance per running service (tests may run several).

#include "clock.h"
#include "http_front.h"
#include "realtime_hub.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <memory>

namespace kiwa::service {

class Agent;
class Database;
class FeedbackStore;
class FriendStore;
class FriendSuggestionStore;
class ImStore;
class MissionStore;
class RechargeStore;
class WalletStore;
class MemeCatalog;
class NbtiStore;
class NotebookStore;
class ReminderStore;
class Router;
class SpaceStore;
class TokenService;
class UserStore;

struct ServiceConfig {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8787;
    QString dbPath = QStringLiteral("kiwa-service.db");
    QString seed = QStringLiteral("empty");  // "demo" or "empty"
    bool testHooks = false;
    int agentThinkMs = 1500;          // between the user's message and AGENT_REPLY_STARTED
    int agentDelayMs = 1200;          // between AGENT_REPLY_STARTED and the reply
    int accessTtlS = 15 * 60;
    int refreshTtlS = 30 * 24 * 3600;
    int otpTtlS = 5 * 60;
    QString demoOtp = QStringLiteral("123456");  // the fixed one-time code of --seed demo
    QStringList blockedWords{QStringLiteral("kiwa-blocked-word")};
    bool friendRelationV2 = false;  // the launch setting under which clients also list archived islands
    int friendSearchesPerMinute = 20;                               // per user
    int friendRequestsPerMinute = 10;                               // new friend requests per user
    QString shareBase = QStringLiteral("https://kiwa.norvale.com"); // invite links are {shareBase}/f/{token}
    int feedbackAutoReplyMs = -1; // >= 0: support answers each feedback message this long after it
    int nbtiProcessMs = 4000;     // how long a relationship reading takes, on the service's clock
    RealtimeConfig realtime;
    HttpLimits limits;
};

// What every API area works with. Owned by ServiceApp.
struct Services {
    ServiceConfig config;
    Clock clock;
    std::unique_ptr<Database> db;
    std::unique_ptr<TokenService> tokens;
    std::unique_ptr<UserStore> users;
    RealtimeHub* hub = nullptr;
    std::unique_ptr<ImStore> im;
    std::unique_ptr<SpaceStore> spaces;
    std::unique_ptr<FriendStore> friends;
    std::unique_ptr<FriendSuggestionStore> suggestions;
    std::unique_ptr<FeedbackStore> feedback;
    std::unique_ptr<MemeCatalog> memes;
    std::unique_ptr<WalletStore> wallet;
    std::unique_ptr<MissionStore> missions;
    std::unique_ptr<RechargeStore> recharge;
    std::unique_ptr<ReminderStore> reminders;
    std::unique_ptr<NotebookStore> notebooks;
    std::unique_ptr<NbtiStore> nbti;
    QHash<QString, QString> userZones; // the time zone each user's client last sent (api_tz)
    std::unique_ptr<Agent> agent;
    std::unique_ptr<Router> router;
    // Launch settings set for one user by the test hook, merged over the defaults of /api/launch.
    QHash<QString, QJsonObject> launchOverrides;
    QHash<QString, QString> lastOtpByKey;  // for the test hook
    QString lastOtpKey;

    bool isBlocked(const QString& text) const;
    // Runs `fn` in a transaction (post-commit actions run after it commits).
    template <typename Fn>
    auto inTransaction(Fn&& fn);
};

// Area registration (one per API file).
void registerAuthApi(Services& s);
void registerProfileApi(Services& s);
void registerSpaceApi(Services& s);
void registerImApi(Services& s);
void registerUploadApi(Services& s);
void registerMemeApi(Services& s);
void registerFriendApi(Services& s);
void registerFeedbackApi(Services& s);
void registerFeedbackTestHooks(Services& s);
void registerTestHooks(Services& s);
void registerWalletApi(Services& s);
void registerWalletTestHooks(Services& s);
void registerReminderApi(Services& s);
void registerNotebookApi(Services& s);
void registerNotebookTestHooks(Services& s);
void registerArchiveApi(Services& s);
void registerLaunchTestHooks(Services& s);
void registerDownloadsApi(Services& s);
void registerDownloadsTestHooks(Services& s);
struct RequestContext;
// Keeps the time zone a user's client sends with its requests (api_tz), for reminders asked in chat.
void rememberUserZone(Services& s, const RequestContext& ctx);
// A finished relationship reading reported by a client: the agent tells the island's chat.
void reportGameplayToChat(Services& s, const QString& spaceNo, const QString& userNo, const QJsonObject& event);

class ServiceApp : public QObject {
    Q_OBJECT
public:
    explicit ServiceApp(ServiceConfig config, QObject* parent = nullptr);
    ~ServiceApp() override;

    // Opens the database, seeds it, starts listening. False with `error` set on failure.
    bool start(QString* error);
    quint16 port() const;
    QString url() const;
    Services& services() { return *s_; }

private:
    std::unique_ptr<Services> s_;
    std::unique_ptr<RealtimeHub> hub_;
    std::unique_ptr<HttpFront> front_;
};

}  // namespace kiwa::service

#include "database.h"

template <typename Fn>
auto kiwa::service::Services::inTransaction(Fn&& fn) {
    Database::Transaction tx(*db);
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.commit();
    } else {
        auto result = fn();
        tx.commit();
        return result;
    }
}
