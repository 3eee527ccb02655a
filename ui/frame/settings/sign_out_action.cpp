/*
 * Puts sign-out behind a confirmation alert and a signingOut flag. request shows the alert only
 * for a user who is signed in and not already signing out. The destructive button calls confirm,
 * which sets the flag and starts the auth store's sign-out without waiting for it. The flag is
 * cleared only when the auth store reports a signed-in status again, so no second sign-out can
 * start in between.
 */
#include "sign_out_action.h"

#include "alert_store.h"
#include "auth_store.h"
#include "fire_and_forget.h"
#include "i18n.h"

#include <QPointer>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

SignOutAction::SignOutAction(core::AuthStore& auth, components::AlertStore& alerts, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_alerts(alerts) {
    // A new session (the next sign-in) may sign out again.
    connect(&m_auth, &core::AuthStore::statusChanged, this, [this] {
        if (m_auth.status() == core::AUTH_STATUS_AUTHED)
            setSigningOut(false);
    });
}

void SignOutAction::request() {
    if (m_signingOut || m_auth.status() != core::AUTH_STATUS_AUTHED)
        return;
    // The button may be pressed after this object has been destroyed; the QPointer turns that
    // press into nothing.
    QPointer<SignOutAction> self(this);
    m_alerts.showAlert(
        components::t(u"me.signOutConfirm"_s), QString(),
        {{components::t(u"common.cancel"_s), u"cancel"_s, {}}, {components::t(u"me.signOut"_s), u"destructive"_s, [self] {
                                                        if (self)
                                                            self->confirm();
                                                    }}});
}

void SignOutAction::confirm() {
    if (m_signingOut)
        return;
    setSigningOut(true);
    // The sign-out result is not awaited here; the flag stays set until a later sign-in clears it
    // through the status connection.
    core::fireAndForget(m_auth.signOut(), u"sign out"_s);
}

void SignOutAction::setSigningOut(bool signingOut) {
    // Emits only on a real change, so repeated status reports of the same state cause no signal.
    if (signingOut == m_signingOut)
        return;
    m_signingOut = signingOut;
    Q_EMIT signingOutChanged();
}

} // namespace kiwa::frame::settings
