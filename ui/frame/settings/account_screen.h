#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace kiwa::core {
class AuthStore;
class ProfileStore;
} // namespace kiwa::core

namespace kiwa::components {
class AlertStore;
class ToastStore;
} // namespace kiwa::components

namespace kiwa::frame::settings {

// Account and security: the Kiwa number (copied on tap) and account deletion, confirmed twice before
// the auth store deactivates the account.
class AccountScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kiwaNo READ kiwaNo NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
    // Whether the first confirmation must warn that remaining shells are lost: recharge is enabled and
    // the wallet balance is above 0. An input, false until the wallet feeds it.
    Q_PROPERTY(bool shellBalanceWarning READ shellBalanceWarning WRITE setShellBalanceWarning NOTIFY changed)
public:
    AccountScreen(core::AuthStore& auth, core::ProfileStore& profile, components::ToastStore& toast, components::AlertStore& alerts,
                  QObject* parent = nullptr);

    QString kiwaNo() const;
    bool deleting() const { return m_deleting; }
    bool shellBalanceWarning() const { return m_shellWarning; }
    void setShellBalanceWarning(bool warn);

    // The screen opened: the profile (for the Kiwa number) is loaded when it is not there.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copyKiwaNo();
    // Starts the two confirmations; the account is deactivated only after both.
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void changed();

private:
    void confirmAgain();
    QCoro::Task<void> deactivate();

    core::AuthStore& m_auth;
    core::ProfileStore& m_profile;
    components::ToastStore& m_toast;
    components::AlertStore& m_alerts;
    bool m_deleting = false;
    bool m_shellWarning = false;
};

} // namespace kiwa::frame::settings
