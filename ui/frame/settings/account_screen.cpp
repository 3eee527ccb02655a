/*
 * Drives the account and security screen. The Kiwa number comes from the profile store, and its
 * changes are forwarded as changed. Deletion runs in order: deleteAccount, then confirmAgain from
 * the first alert's destructive button, then deactivate from the second's. m_deleting blocks
 * repeats and is exposed as the deleting property.
 */
#include "account_screen.h"

#include "alert_store.h"
#include "auth_store.h"
#include "i18n.h"
#include "profile/profile_store.h"
#include "profile_screen.h"
#include "toast_store.h"

#include <QPointer>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

AccountScreen::AccountScreen(core::AuthStore& auth, core::ProfileStore& profile, components::ToastStore& toast,
                             components::AlertStore& alerts, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_profile(profile)
    , m_toast(toast)
    , m_alerts(alerts) {
    connect(&m_profile, &core::ProfileStore::profileChanged, this, &AccountScreen::changed);
}

QString AccountScreen::kiwaNo() const {
    const auto& profile = m_profile.profile();
    // Empty while the profile or its number is missing.
    return profile && profile->kiwaNo ? profile->kiwaNo->trimmed() : QString();
}

void AccountScreen::setShellBalanceWarning(bool warn) {
    if (warn == m_shellWarning)
        return;
    m_shellWarning = warn;
    Q_EMIT changed();
}

void AccountScreen::refresh() {
    // A profile in error is retried first, then a fetch is requested either way.
    if (m_profile.hasError())
        m_profile.retry();
    m_profile.requestFetch();
}

void AccountScreen::copyKiwaNo() {
    settings::copyKiwaNo(kiwaNo(), m_toast);
}

void AccountScreen::deleteAccount() {
    // No new confirmation is shown while a deactivation is running.
    if (m_deleting)
        return;
    QString warning = components::t(u"me.deleteAccountWarning"_s);
    if (m_shellWarning)
        warning += components::t(u"me.deleteAccountShellWarning"_s);
    // The alert buttons may fire after this screen is gone. The QPointer turns them into no-ops
    // then.
    QPointer<AccountScreen> self(this);
    m_alerts.showAlert(
        components::t(u"me.deleteAccountConfirm"_s), warning,
        {{components::t(u"common.cancel"_s), u"cancel"_s, {}}, {components::t(u"me.deleteAccount"_s), u"destructive"_s, [self] {
                                                        if (self)
                                                            self->confirmAgain();
                                                    }}});
}

void AccountScreen::confirmAgain() {
    QPointer<AccountScreen> self(this);
    m_alerts.showAlert(components::t(u"me.deleteAccountConfirm2"_s), components::t(u"me.deleteAccountConfirm2Body"_s),
                       {{components::t(u"common.cancel"_s), u"cancel"_s, {}},
                        {components::t(u"me.deleteAccountConfirm2Ok"_s), u"destructive"_s, [self] {
                             if (self) {
                                 // The task is not awaited here. deactivate handles its own
                                 // result.
                                 auto task = self->deactivate();
                                 Q_UNUSED(task);
                             }
                         }}});
}

QCoro::Task<void> AccountScreen::deactivate() {
    if (m_deleting)
        co_return;
    QPointer<AccountScreen> self(this);
    // The flag is set and announced before the await, so the screen shows the deletion running and
    // repeated calls return early.
    m_deleting = true;
    Q_EMIT changed();
    auto pending = m_auth.deactivate();
    const core::Result<void> done = co_await pending;
    // The screen may have been destroyed while waiting, and its members must not be touched then.
    if (!self)
        co_return;
    m_deleting = false;
    Q_EMIT changed();
    // Only a failure is reported, as a toast. Success needs nothing more here.
    if (!done.ok())
        m_toast.showToast(components::t(u"me.deleteAccountError"_s));
}

} // namespace kiwa::frame::settings
