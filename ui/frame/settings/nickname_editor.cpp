/*
 * Keeps the profile screen's nickname field: the typed text, whether it can be saved, the line
 * under it, and saves sent through the profile store. Text and stored name are always compared
 * trimmed, so surrounding spaces neither enable Save nor count toward the length. Each text change
 * goes to the NicknameCheck, and both its rejection flips and the store's profile changes re-emit
 * changed(). begin() resets the field and m_edited from the stored name when editing starts.
 */
#include "nickname_editor.h"

#include "i18n.h"
#include "profile/nickname_rules.h"
#include "profile/profile_store.h"
#include "toast_store.h"

#include <QPointer>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

NicknameEditor::NicknameEditor(core::ProfileStore& profile, core::Clock& clock, NicknameChecker checker,
                               components::ToastStore& toast, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_toast(toast)
    , m_check(clock, std::move(checker)) {
    // Forwarded so rejected and message are re-read in QML whenever the check's verdict flips.
    connect(&m_check, &NicknameCheck::rejectedChanged, this, &NicknameEditor::changed);
    // followProfile also emits changed() when the text is untouched, because canSave compares
    // against the stored name, which may have just changed.
    connect(&m_profile, &core::ProfileStore::profileChanged, this, &NicknameEditor::followProfile);
}

void NicknameEditor::followProfile() {
    // Until the user types, the field shows the stored name (it may arrive after the screen opened).
    if (!m_edited && m_text != currentNickname()) {
        m_text = currentNickname();
        m_check.setValue(m_text);
    }
    Q_EMIT changed();
}

QString NicknameEditor::currentNickname() const {
    const auto& profile = m_profile.profile();
    // A missing profile or nickname reads as empty, so canSave then needs only non-empty text that
    // fits.
    return profile && profile->nickname ? profile->nickname->trimmed() : QString();
}

void NicknameEditor::begin() {
    // The check is reset before it is given the stored name, so the new session starts from the
    // check's initial state.
    m_check.reset();
    m_edited = false;
    m_text = currentNickname();
    m_check.setValue(m_text);
    Q_EMIT changed();
}

void NicknameEditor::setText(const QString& text) {
    // A write of the current text is ignored, so it neither marks the field edited nor restarts
    // the check.
    if (text == m_text)
        return;
    m_text = text;
    m_edited = true;
    m_check.setValue(text);
    Q_EMIT changed();
}

bool NicknameEditor::tooLong() const {
    return core::nicknameLength(m_text.trimmed()) > core::NICKNAME_MAX_CHARS;
}

bool NicknameEditor::canSave() const {
    const QString value = m_text.trimmed();
    // Example: stored "Kiwa" and typed " Kiwa " trim to the same value, so Save stays off;
    // m_saving also keeps it off during a save.
    return !value.isEmpty() && !tooLong() && value != currentNickname() && !m_saving;
}

QString NicknameEditor::message() const {
    if (tooLong()) {
        // The hanzi count is the integer half of the char limit, so an odd limit rounds down.
        return components::t(u"group.nameTooLongWeighted"_s,
                 {{u"chars"_s, core::NICKNAME_MAX_CHARS}, {u"hanzi"_s, core::NICKNAME_MAX_CHARS / 2}});
    }
    if (rejected())
        return components::t(u"profile.setup.nicknameRejected"_s);
    return {};
}

void NicknameEditor::save() {
    if (!canSave())
        return;
    // Set before the save starts, so canSave turns false and a second save() returns at the guard.
    m_saving = true;
    Q_EMIT changed();
    auto task = runSave(m_text.trimmed());
    Q_UNUSED(task);
}

QCoro::Task<void> NicknameEditor::runSave(QString nickname) {
    // The editor can be destroyed while the update is awaited; the QPointer lets the coroutine
    // notice and stop.
    QPointer<NicknameEditor> self(this);
    core::MeProfileUpdate change;
    change.nickname = nickname;
    auto pending = m_profile.update(change);
    const core::Result<core::MeProfile> stored = co_await pending;
    if (!self)
        co_return;
    m_saving = false;
    if (stored.ok()) {
        // After a save the field is no longer edited, so followProfile syncs it with the stored
        // name again.
        m_edited = false;
        Q_EMIT changed();
        Q_EMIT saved();
        co_return;
    }
    // Only an HTTP 400 API error means the name itself was refused and is marked under the field;
    // any other failure is a toast and the typed text stays for another try.
    if (stored.error().isApiResponseError() && stored.error().code == 400)
        m_check.markRejected(nickname);
    else
        m_toast.showToast(components::t(u"me.saveFailed"_s));
    Q_EMIT changed();
}

} // namespace kiwa::frame::settings
