#pragma once

// Shells over one client session: the wallet store, the recharge catalogue, the purchase service, the
// Missions tab, the shell ledger and the purchase history, and the insufficient-shells sheet's
// controller that other features raise. It follows the conversation list: signing out resets them all.

#include "core/text_lookup.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class ClientSession;
class Clock;
class Navigator;
class WalletApi;
} // namespace kiwa::core
namespace kiwa::messaging {
class ChatDraftStore;
class ConversationsStore;
} // namespace kiwa::messaging

namespace kiwa::economy {

class InsufficientShellsSheet;
class LedgerModel;
class MissionsScreenModel;
class PurchaseService;
class RechargeRecordsModel;
class RechargeStore;
class ShellRoutes;
class WalletStore;

struct EconomyModuleDeps {
    core::ClientSession* session = nullptr;
    core::Clock* clock = nullptr;
    core::Navigator* navigator = nullptr;
    messaging::ConversationsStore* conversations = nullptr;
    messaging::ChatDraftStore* drafts = nullptr;
    std::function<bool(const QUrl&)> openUrl; // the host's link opener
    core::TextLookup translate;
    // Buying works inside the desktop shell of the mainland market only.
    bool purchasesAvailable = true;
};

class EconomyModule : public QObject {
    Q_OBJECT
public:
    explicit EconomyModule(EconomyModuleDeps deps, QObject* parent = nullptr);
    ~EconomyModule() override;

    void provideTo(QQmlEngine& engine);

    core::WalletApi& api() { return *m_api; }
    WalletStore& wallet() { return *m_wallet; }
    RechargeStore& catalog() { return *m_catalog; }
    PurchaseService& purchase() { return *m_purchase; }
    MissionsScreenModel& missions() { return *m_missions; }
    LedgerModel& ledger() { return *m_ledger; }
    RechargeRecordsModel& records() { return *m_records; }
    InsufficientShellsSheet& insufficientSheet() { return *m_insufficient; }

private:
    void followConversations();

    EconomyModuleDeps m_deps;
    std::unique_ptr<core::WalletApi> m_api;
    std::unique_ptr<WalletStore> m_wallet;
    std::unique_ptr<RechargeStore> m_catalog;
    std::unique_ptr<PurchaseService> m_purchase;
    std::unique_ptr<MissionsScreenModel> m_missions;
    std::unique_ptr<LedgerModel> m_ledger;
    std::unique_ptr<RechargeRecordsModel> m_records;
    std::unique_ptr<InsufficientShellsSheet> m_insufficient;
    std::unique_ptr<ShellRoutes> m_routes;
};

} // namespace kiwa::economy
