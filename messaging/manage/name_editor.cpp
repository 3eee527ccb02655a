/*
 * Keeps the state of one name sheet: open resets it for a new subject, setText restarts a delayed
 * service check of the trimmed text, and save passes the trimmed text to the opener's submit
 * action. The check and runSave coroutines apply their answers only while m_textGeneration or
 * m_session still hold the value they started with. Answers that outlive a later edit, close or
 * reopen are therefore dropped.
 */
#include "messaging/manage/name_editor.h"

#include "core/profile/nickname_rules.h"
#include "core/profile/profile_api.h"
#include "messaging/manage/manage_rules.h"

namespace kiwa::messaging::manage {

using namespace Qt::StringLiterals;

NameEditor::NameEditor(core::HttpClient& http, core::Clock& clock, core::TextLookup translate,
                       QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_checkDelay(clock)
    , m_translate(std::move(translate)) {}

// Bumping both counters here drops any check or save still running from an earlier opening.
void NameEditor::open(NameEditorSetup setup, NameSubmit submit) {
    m_setup = std::move(setup);
    m_submit = std::move(submit);
    m_text = m_setup.initial;
    m_rejected = false;
    m_saving = false;
    m_errorText.clear();
    m_checkDelay.stop();
    ++m_textGeneration;
    ++m_session;
    m_visible = true;
    Q_EMIT changed();
}

void NameEditor::close() {
    // Closing a sheet that is already hidden emits nothing.
    if (!m_visible)
        return;
    m_visible = false;
    m_checkDelay.stop();
    ++m_textGeneration;
    ++m_session;
    m_saving = false;
    Q_EMIT changed();
}

int NameEditor::length() const {
    return core::nicknameLength(m_text.trimmed());
}

bool NameEditor::canSave() const {
    const QString trimmed = m_text.trimmed();
    // Example: with initial "Kiwa", the text " Kiwa " trims to the same name, so there is nothing
    // to save.
    return !trimmed.isEmpty() && !overLimit() && trimmed != m_setup.initial.trimmed() && !m_saving;
}

void NameEditor::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_rejected = false; // the verdict was about the previous text
    m_errorText.clear();
    const quint64 generation = ++m_textGeneration;
    const QString trimmed = text.trimmed();
    // A blank text is never checked, and the generation bump above already voids any answer in
    // flight.
    if (trimmed.isEmpty()) {
        m_checkDelay.stop();
    } else {
        // The timer holds only a QPointer, so an editor destroyed before the delay ends starts no
        // check.
        QPointer<NameEditor> self(this);
        m_checkDelay.start(NAME_CHECK_DELAY_MS, [self, trimmed, generation] {
            if (self)
                check(self, trimmed, generation);
        });
    }
    Q_EMIT changed();
}

QCoro::Task<void> NameEditor::check(QPointer<NameEditor> self, QString name, quint64 generation) {
    const core::Result<bool> verdict = co_await core::callUserCheckNickname(self->m_http, name);
    if (!self || generation != self->m_textGeneration)
        co_return;
    // A failed check says nothing about the name.
    self->m_rejected = verdict.ok() && !verdict.value();
    Q_EMIT self->changed();
}

void NameEditor::save() {
    if (!canSave() || !m_submit)
        return;
    m_saving = true;
    m_errorText.clear();
    Q_EMIT changed();
    runSave(QPointer<NameEditor>(this), m_text.trimmed(), m_session);
}

QCoro::Task<void> NameEditor::runSave(QPointer<NameEditor> self, QString name, quint64 session) {
    // Copying the action keeps the awaited call alive even if a reopen replaces m_submit
    // meanwhile.
    const NameSubmit submit = self->m_submit;
    const core::Result<void> result = co_await submit(name);
    if (!self || session != self->m_session)
        co_return;
    self->m_saving = false;
    if (result.ok()) {
        // close runs before saved, so a listener of saved finds the sheet already hidden and
        // saving false.
        self->close();
        Q_EMIT self->saved(name);
        co_return;
    }
    const core::Error& error = result.error();
    // A 400 in either the body code or the HTTP status marks the name rejected with no error text.
    // Any other failure shows the translated me.saveFailed instead.
    if (error.code == NAME_REJECTED_CODE || error.httpStatus == NAME_REJECTED_CODE)
        self->m_rejected = true;
    else
        self->m_errorText = self->m_translate(u"me.saveFailed"_s, {});
    Q_EMIT self->changed();
}

} // namespace kiwa::messaging::manage
