/*
 * Backs the profile screen: it reads nickname, Kiwa number and avatar from the profile store,
 * trimmed, and turns the screen's actions into navigation, clipboard writes, toasts and alerts.
 * Both the store's profile and state signals are re-emitted as changed(), so the read-only
 * properties are recomputed from the store on each read rather than cached. Two actions run as
 * coroutines: picking a photo, guarded by m_uploading, and confirming a default nickname before My
 * QR, guarded by m_confirming. Each holds a QPointer across its await and stops if the screen was
 * destroyed. The nickname editor is only held and handed to QML.
 */
#include "profile_screen.h"

#include "alert_store.h"
#include "avatar_choice.h"
#include "i18n.h"
#include "navigation.h"
#include "profile/avatar_photo.h"
#include "profile/profile_store.h"
#include "toast_store.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

void copyKiwaNo(const QString& kiwaNo, components::ToastStore& toast) {
    if (kiwaNo.isEmpty())
        return;
    // Only the clipboard write depends on the pointer; the toast below is shown either way once a
    // number exists.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(kiwaNo);
    toast.showToast(components::t(u"profile.kiwaNoCopied"_s));
}

ProfileScreen::ProfileScreen(core::ProfileStore& profile, NicknameEditor& editor,
                             core::AvatarPhotoPicker& picker, core::UploadApi& upload,
                             components::ToastStore& toast, components::AlertStore& alerts,
                             core::Navigator& navigator, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_editor(editor)
    , m_picker(picker)
    , m_upload(upload)
    , m_toast(toast)
    , m_alerts(alerts)
    , m_navigator(navigator) {
    // Profile data drives the text properties; the separate state signal below drives loadFailed,
    // which reads hasError.
    connect(&m_profile, &core::ProfileStore::profileChanged, this, &ProfileScreen::changed);
    connect(&m_profile, &core::ProfileStore::stateChanged, this, &ProfileScreen::changed);
}

QString ProfileScreen::nickname() const {
    const auto& profile = m_profile.profile();
    return profile && profile->nickname ? profile->nickname->trimmed() : QString();
}

QString ProfileScreen::kiwaNo() const {
    const auto& profile = m_profile.profile();
    return profile && profile->kiwaNo ? profile->kiwaNo->trimmed() : QString();
}

QString ProfileScreen::avatar() const {
    const auto& profile = m_profile.profile();
    return profile && profile->avatar ? profile->avatar->trimmed() : QString();
}

bool ProfileScreen::avatarIsPhoto() const {
    return isPhotoUrl(avatar());
}

QString ProfileScreen::avatarTint() const {
    // Without an avatar the tint is seeded from the Kiwa number, so a user with no picture still
    // gets a colour tied to their account.
    return placeholderTint(avatar().isEmpty() ? kiwaNo() : avatar());
}

bool ProfileScreen::loadFailed() const {
    // A load error counts as a failure only when no profile is held, so an error while an older
    // profile is shown keeps the content on screen.
    return !m_profile.hasProfile() && m_profile.hasError();
}

void ProfileScreen::refresh() {
    // A store in error is told to retry first; the fetch is requested in both cases.
    if (m_profile.hasError())
        m_profile.retry();
    m_profile.requestFetch();
}

void ProfileScreen::copyKiwaNo() {
    settings::copyKiwaNo(kiwaNo(), m_toast);
}

void ProfileScreen::openAccountSecurity() {
    m_navigator.navigate({QString(core::ROUTE_SETTINGS_ACCOUNT_SECURITY)});
}

void ProfileScreen::openNotificationSettings() {
    m_navigator.navigate({QString(core::ROUTE_SETTINGS_NOTIFICATIONS)});
}

void ProfileScreen::openDesktopStatus() {
    m_navigator.navigate({QString(core::ROUTE_SETTINGS_DESKTOP_LOGIN)});
}

void ProfileScreen::pickPhoto(const QString& source) {
    // A second pick while one is running is dropped; runPick sets m_uploading before its first
    // await, so the flag is already up when pickPhoto returns.
    if (m_uploading)
        return;
    auto task = runPick(source);
    Q_UNUSED(task);
}

QCoro::Task<void> ProfileScreen::runPick(QString source) {
    QPointer<ProfileScreen> self(this);
    // Raised before the pick starts, so the spinner shows at once and pickPhoto refuses
    // overlapping picks.
    m_uploading = true;
    Q_EMIT changed();
    auto pending = core::pickAndSaveAvatarPhoto(source, m_picker, m_upload, m_profile);
    const core::AvatarSaveResult result = co_await pending;
    // The screen may be gone after the pick and upload; nothing of it may be touched then.
    if (!self)
        co_return;
    m_uploading = false;
    Q_EMIT changed();
    // Each known outcome maps to an i18n key; any other outcome leaves the key empty and shows no
    // toast.
    const QString& outcome = result.outcome;
    QString key;
    if (outcome == core::AVATAR_OUTCOME_SAVED)
        key = u"profile.avatar.saved"_s;
    else if (outcome == core::AVATAR_OUTCOME_REJECTED)
        key = u"profile.avatar.rejected"_s;
    else if (outcome == core::AVATAR_OUTCOME_PERMISSION_DENIED)
        key = u"profile.avatar.cameraDenied"_s;
    else if (outcome == core::AVATAR_OUTCOME_PICK_FAILED)
        key = u"profile.avatar.pickFailed"_s;
    else if (outcome == core::AVATAR_OUTCOME_UPLOAD_FAILED)
        key = u"profile.avatar.uploadFailed"_s;
    else if (outcome == core::AVATAR_OUTCOME_SAVE_FAILED)
        key = u"me.saveFailed"_s;
    if (!key.isEmpty()) // "canceled" says nothing
        m_toast.showToast(components::t(key));
}

void ProfileScreen::openCostumeEditor() {
    // The initial costume is passed only when the avatar is a costume value, so a photo URL or
    // empty avatar is never handed to the costume editor.
    QVariantMap params{{u"target"_s, u"profile"_s}};
    if (isCostumeValue(avatar()))
        params.insert(u"initial"_s, avatar());
    m_navigator.navigate({QString(core::ROUTE_COSTUME), params});
}

void ProfileScreen::openMyQr() {
    // Users whose name needs no confirmation go straight to the code.
    if (!m_profile.needsNicknameConfirmation()) {
        m_navigator.navigate({QString(core::ROUTE_MY_QR)});
        return;
    }
    // The alert's callbacks can fire after the screen is destroyed, so they capture a QPointer
    // instead of this.
    QPointer<ProfileScreen> self(this);
    m_alerts.showAlert(components::t(u"profile.confirmNicknameTitle"_s),
                       components::t(u"profile.confirmNicknameBody"_s),
                       {{components::t(u"profile.confirmNicknameEdit"_s), u"cancel"_s,
                         [self] {
                             if (self)
                                 self->m_navigator.navigate({QString(core::ROUTE_ONBOARDING_PROFILE)});
                         }},
                        {components::t(u"profile.confirmNicknameKeep"_s), QString(), [self] {
                             if (self) {
                                 auto task = self->keepNicknameAndOpenQr();
                                 Q_UNUSED(task);
                             }
                         }}});
}

QCoro::Task<void> ProfileScreen::keepNicknameAndOpenQr() {
    // A second Keep press while the confirmation save is in flight is ignored.
    if (m_confirming)
        co_return;
    QPointer<ProfileScreen> self(this);
    m_confirming = true;
    // Saving the same name again is what confirms it.
    core::MeProfileUpdate change;
    change.nickname = nickname();
    auto pending = m_profile.update(change);
    const core::Result<core::MeProfile> stored = co_await pending;
    if (!self)
        co_return;
    m_confirming = false;
    // On failure the user stays on the profile screen and pressing My QR again brings the alert
    // back.
    if (!stored.ok()) {
        m_toast.showToast(components::t(u"profile.setup.networkFailed"_s));
        co_return;
    }
    // The code opens over the profile only: a profile left while saving stays left.
    if (m_navigator.currentPathname() == core::ROUTE_SETTINGS_PROFILE)
        m_navigator.navigate({QString(core::ROUTE_MY_QR)});
}

} // namespace kiwa::frame::settings
