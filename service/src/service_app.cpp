/*
 * Wires one running service. start creates the database, the stores and the router in dependency
 * order over a shared Clock. It then registers each API area, optionally seeds the demo world, and
 * only after that opens the HTTP front. Services holds every store; ServiceApp owns it together
 * with the hub and the front, and the destructor takes the front down first.
 */
#include "service_app.h"

#include "agent.h"
#include "database.h"
#include "feedback_store.h"
#include "notebook_store.h"
#include "reminder_store.h"
#include "friend_store.h"
#include "friend_suggestions.h"
#include "im_store.h"
#include "meme_api.h"
#include "mission_store.h"
#include "recharge_store.h"
#include "router.h"
#include "seed.h"
#include "space_store.h"
#include "tokens.h"
#include "user_store.h"
#include "wallet_store.h"

#include <exception>

namespace kiwa::service {

bool Services::isBlocked(const QString& text) const {
    // Matching is a case-insensitive substring test. Empty entries are skipped because every text
    // contains the empty string and would otherwise be blocked.
    for (const QString& w : config.blockedWords)
        if (!w.isEmpty() && text.contains(w, Qt::CaseInsensitive)) return true;
    return false;
}

ServiceApp::ServiceApp(ServiceConfig config, QObject* parent) : QObject(parent), s_(std::make_unique<Services>()) {
    s_->config = std::move(config);
}

ServiceApp::~ServiceApp() {
    // The front and the hub go first: no request may reach a store that is being torn down.
    front_.reset();
    hub_.reset();
    // The agent is reset while the router and stores it works with still exist. Left to member
    // order, Services would destroy the router before it.
    s_->agent.reset();
}

bool ServiceApp::start(QString* error) {
    try {
        Services& s = *s_;
        s.db = std::make_unique<Database>(s.config.dbPath);
        s.tokens = std::make_unique<TokenService>(*s.db, s.clock, s.config.accessTtlS, s.config.refreshTtlS);
        s.users = std::make_unique<UserStore>(*s.db, s.clock);
        // Old Kiwa numbers are renumbered before any other store or request uses the users table.
        s.inTransaction([&] { s.users->renumberOldKiwaNumbers(); });
        s.router = std::make_unique<Router>(*s.tokens, *s.db);
        Router* router = s.router.get();
        // The router must exist before the hub, because the hub authenticates tokens through it.
        // The lambda keeps a raw router pointer, which stays valid while Services lives.
        hub_ = std::make_unique<RealtimeHub>(s.clock, s.config.realtime,
                                             [router](const QString& token) { return router->authenticate(token); });
        s.hub = hub_.get();
        // Each store takes references to stores built before it, so this order is required. im
        // needs the hub, spaces needs im and users, friends needs spaces, and missions and
        // recharge need the wallet.
        s.im = std::make_unique<ImStore>(*s.db, s.clock, *s.hub);
        s.spaces = std::make_unique<SpaceStore>(*s.db, s.clock, *s.im, *s.users);
        s.friends = std::make_unique<FriendStore>(*s.db, s.clock, *s.spaces, *s.hub);
        s.suggestions = std::make_unique<FriendSuggestionStore>(*s.db);
        s.feedback = std::make_unique<FeedbackStore>(*s.db, s.clock, *s.im);
        s.memes = std::make_unique<MemeCatalog>(*s.db);
        s.wallet = std::make_unique<WalletStore>(*s.db, s.clock);
        s.missions = std::make_unique<MissionStore>(*s.db, s.clock, *s.wallet);
        s.recharge = std::make_unique<RechargeStore>(*s.db, s.clock, *s.wallet);
        s.reminders = std::make_unique<ReminderStore>(*s.db, s.clock);
        s.notebooks = std::make_unique<NotebookStore>(*s.db, s.clock);
        s.nbti = std::make_unique<NbtiStore>(*s.db, s.clock, s.config.nbtiProcessMs);
        // The agent is built last because it receives the whole Services.
        s.agent = std::make_unique<Agent>(s);

        registerAuthApi(s);
        registerProfileApi(s);
        registerSpaceApi(s);
        registerImApi(s);
        registerUploadApi(s);
        registerMemeApi(s);
        registerFriendApi(s);
        registerFeedbackApi(s);
        registerWalletApi(s);
        registerReminderApi(s);
        registerNotebookApi(s);
        registerArchiveApi(s);
        registerDownloadsApi(s);
        if (s.config.testHooks) {
            s.router->enableRequestLog();
            registerTestHooks(s);
            registerFeedbackTestHooks(s);
            registerWalletTestHooks(s);
            registerNotebookTestHooks(s);
            registerLaunchTestHooks(s);
            registerDownloadsTestHooks(s);
        }

        // Seeding runs before the front is created, so no request can see a half-built world.
        if (s.config.seed == u"demo"_s) seedDemoWorld(s);

        front_ = std::make_unique<HttpFront>(*s.router, *s.hub, s.config.limits);
        if (!front_->listen(s.config.host, s.config.port)) {
            if (error) *error = u"cannot listen on %1:%2: %3"_s.arg(s.config.host.toString()).arg(s.config.port).arg(front_->errorString());
            return false;
        }
        // Base URLs are set only after listen, because url() uses port(), which is 0 until the
        // front exists.
        s.im->setBaseUrl(url());
        s.feedback->setBaseUrl(url());
        return true;
    } catch (const std::exception& e) {
        // Any failure during setup ends in false, with the exception's message put in error when a
        // pointer was given.
        if (error) *error = QString::fromUtf8(e.what());
    } catch (const ApiError& e) {
        if (error) *error = e.message;
    }
    return false;
}

quint16 ServiceApp::port() const { return front_ ? front_->port() : 0; }

QString ServiceApp::url() const {
    const QHostAddress a = s_->config.host;
    QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? u"["_s + a.toString() + u"]"_s : a.toString();
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6) host = u"127.0.0.1"_s;
    return u"http://%1:%2"_s.arg(host).arg(port());
}

}  // namespace kiwa::service
