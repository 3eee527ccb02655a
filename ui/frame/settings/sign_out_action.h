#pragma once

#include <QObject>

namespace kiwa::core {
class AuthStore;
}

namespace kiwa::components {
class AlertStore;
} // namespace kiwa::components

namespace kiwa::frame {
}

namespace kiwa::frame::settings {

// Sign-out from the Me page. It asks first ("Sign out?" with Cancel and a destructive "Sign out");
// only that confirmation ends the session. The auth store does the rest: the stored session leaves
// the credential store, the per-user stores are dropped, the realtime connection closes and the
// route guard opens the sign-in screen.
class SignOutAction : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
public:
    SignOutAction(core::AuthStore& auth, components::AlertStore& alerts, QObject* parent = nullptr);

    bool signingOut() const { return m_signingOut; }

    // The Sign out row: shows the confirmation.
    Q_INVOKABLE void request();

Q_SIGNALS:
    void signingOutChanged();

private:
    void confirm();
    void setSigningOut(bool signingOut);

    core::AuthStore& m_auth;
    components::AlertStore& m_alerts;
    bool m_signingOut = false;
};

} // namespace kiwa::frame::settings
