/*
 * Builds the shells feature for one client session and owns every part of it. The constructor
 * creates a wallet API over the session's HTTP client, then the wallet store and recharge
 * catalogue on that API, then a purchase service wired to both, and then the screen models and
 * sheet controllers. `followConversations` keeps them in step with the conversations store: it
 * runs once at construction and again on each status or group change. `provideTo` hands each
 * object to a QML engine.
 */
#include "economy_module.h"

#include "http_client.h"
#include "insufficient_sheet.h"
#include "ledger_model.h"
#include "messaging/conversations/conversations_store.h"
#include "missions_screen_model.h"
#include "purchase_service.h"
#include "qml_instances.h"
#include "recharge_store.h"
#include "session/client_session.h"
#include "shell_routes.h"
#include "wallet/wallet_api.h"
#include "wallet_store.h"

namespace kiwa::economy {

using Status = messaging::ConversationsStore::Status;

EconomyModule::EconomyModule(EconomyModuleDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // The session, clock, conversations and navigator pointers in the deps must be non-null,
    // because they are dereferenced here without a check.
    core::ClientSession& session = *m_deps.session;
    m_api = std::make_unique<core::WalletApi>(session.http());
    m_wallet = std::make_unique<WalletStore>(*m_api, *m_deps.clock);
    m_catalog = std::make_unique<RechargeStore>(*m_api, *m_deps.clock, m_deps.purchasesAvailable);
    PurchaseServiceDeps purchaseDeps;
    purchaseDeps.api = m_api.get();
    purchaseDeps.clock = m_deps.clock;
    purchaseDeps.wallet = m_wallet.get();
    purchaseDeps.catalog = m_catalog.get();
    purchaseDeps.openUrl = m_deps.openUrl;
    purchaseDeps.analytics = &session.analytics();
    // The lambda reads the HTTP config each time it is called, so it sees a base URL set later. It
    // yields an empty string when no `baseUrl` function is set. It holds a reference to the
    // session's client, so the session must outlive the purchase service.
    purchaseDeps.serviceBase = [&http = session.http()] {
        return http.config().baseUrl ? http.config().baseUrl() : QString();
    };
    m_purchase = std::make_unique<PurchaseService>(std::move(purchaseDeps));
    m_missions =
        std::make_unique<MissionsScreenModel>(*m_wallet, *m_deps.conversations, m_deps.drafts,
                                              *m_deps.navigator, m_deps.translate, &session.analytics());
    m_ledger = std::make_unique<LedgerModel>(*m_api, *m_deps.conversations, m_deps.translate);
    m_records = std::make_unique<RechargeRecordsModel>(*m_api, m_deps.translate);
    m_insufficient =
        std::make_unique<InsufficientShellsSheet>(*m_deps.navigator, m_deps.translate, &session.analytics());
    m_routes = std::make_unique<ShellRoutes>(*m_deps.navigator, &session.analytics());
    connect(m_deps.conversations, &messaging::ConversationsStore::statusChanged, this,
            &EconomyModule::followConversations);
    connect(m_deps.conversations, &messaging::ConversationsStore::groupsChanged, this,
            &EconomyModule::followConversations);
    // This call brings the wallet in line with the store's current state before any signal
    // arrives.
    followConversations();
}

EconomyModule::~EconomyModule() = default;

void EconomyModule::followConversations() {
    const Status status = m_deps.conversations->status();
    QStringList spaceNos;
    for (const messaging::ConversationGroup& g : m_deps.conversations->groups())
        if (!g.spaceNo.isEmpty())
            spaceNos.append(g.spaceNo);
    // Only `Idle` counts as signed out. `Ready` is passed separately, and any other status is
    // treated as neither.
    const bool signedOut = status == Status::Idle;
    m_wallet->followIslands(signedOut, status == Status::Ready, spaceNos);
    // The wallet is not reset here. It learns of the sign-out through the flag passed to
    // `followIslands`.
    if (signedOut) {
        m_catalog->reset();
        m_purchase->reset();
        m_ledger->reset();
        m_records->reset();
    }
}

void EconomyModule::provideTo(QQmlEngine& engine) {
    components::provide(engine, m_wallet.get());
    components::provide(engine, m_catalog.get());
    components::provide(engine, m_purchase.get());
    components::provide(engine, m_missions.get());
    components::provide(engine, m_ledger.get());
    components::provide(engine, m_records.get());
    components::provide(engine, m_insufficient.get());
    components::provide(engine, m_routes.get());
}

} // namespace kiwa::economy
