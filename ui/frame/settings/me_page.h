#pragma once

#include "app_config.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kiwa::core {
class Analytics;
class Navigator;
class ProfileStore;
} // namespace kiwa::core
namespace kiwa::components {
class LegalLinks;
}
namespace kiwa::economy {
class RechargeStore;
class WalletStore;
} // namespace kiwa::economy
namespace kiwa::social {
class FeedbackStore;
}

namespace kiwa::frame::settings {

// What the Me page reads besides the profile; any of the stores may be null (that part then stays
// empty: no balance, no recharge, no unread badge).
struct MePageDeps {
    core::ProfileStore* profile = nullptr;
    core::Navigator* navigator = nullptr;
    core::Analytics* analytics = nullptr;
    economy::WalletStore* wallet = nullptr;
    economy::RechargeStore* recharge = nullptr;
    social::FeedbackStore* feedback = nullptr;
    components::LegalLinks* legal = nullptr;
    std::function<core::MarketRegion()> region; // the process-wide region when empty
};

// The Me tab ("/me"): the identity card's shell balance and Buy button, the entries to the settings
// screens, and "Contact us", which is the feedback threads (with their unread badge) in the mainland
// region and a mail to support overseas. Teen mode has no screen in this client, so its row is never
// offered. The identity itself (avatar, nickname, Kiwa number) is the profile screen's.
class MePage : public QObject {
    Q_OBJECT
    // The balance as the card shows it: "—" while unknown.
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
    Q_PROPERTY(bool balanceNegative READ balanceNegative NOTIFY changed)
    Q_PROPERTY(bool rechargeEnabled READ rechargeEnabled NOTIFY changed)
    Q_PROPERTY(bool contactOpensFeedback READ contactOpensFeedback CONSTANT)
    // The feedback unread badge ("" when none, or overseas).
    Q_PROPERTY(QString contactBadge READ contactBadge NOTIFY changed)
    Q_PROPERTY(bool teenModeVisible READ teenModeVisible CONSTANT)
public:
    explicit MePage(MePageDeps deps, QObject* parent = nullptr);

    QString balanceText() const;
    bool balanceNegative() const;
    bool rechargeEnabled() const;
    bool contactOpensFeedback() const;
    QString contactBadge() const;
    bool teenModeVisible() const { return false; }

    // The page opened: the own profile, the balance, whether buying is on, and the feedback unread
    // total are read again (failures leave what was there).
    Q_INVOKABLE void opened();
    Q_INVOKABLE void openProfile();
    Q_INVOKABLE void openWallet();
    // The Buy button: the recharge-entry event (source "me"), then the recharge screen.
    Q_INVOKABLE void openRecharge();
    // One of the settings screens, by its route ("/settings/appearance", ...).
    Q_INVOKABLE void openSettings(const QString& route);
    Q_INVOKABLE void contactUs();

Q_SIGNALS:
    void changed();

private:
    void navigate(const QString& route, const QVariantMap& params = {});

    MePageDeps m_deps;
};

} // namespace kiwa::frame::settings
