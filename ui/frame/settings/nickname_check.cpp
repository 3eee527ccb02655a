/*
 * Runs the as-you-type nickname check. setValue stores the trimmed value, bumps a generation
 * counter and arms the debounce timer, whose callback runs check. An answer counts only while its
 * generation is still current.
 */
#include "nickname_check.h"

#include <QPointer>

namespace kiwa::frame::settings {

NicknameCheck::NicknameCheck(core::Clock& clock, NicknameChecker checker, QObject* parent)
    : QObject(parent)
    , m_debounce(clock)
    , m_checker(std::move(checker)) {}

bool NicknameCheck::rejected() const {
    // A rejection sticks to its value. After "kiwa" is rejected, typing "kiwa2" clears rejected,
    // and going back to "kiwa" sets it again.
    return m_hasRejection && m_rejectedValue == m_value;
}

void NicknameCheck::setValue(const QString& text) {
    const QString value = text.trimmed();
    if (value == m_value)
        return;
    const bool wasRejected = rejected();
    m_value = value;
    // Each change bumps the generation, so check drops an answer for an earlier value.
    const quint64 generation = ++m_generation;
    if (value.isEmpty() || !m_checker) {
        // A blank value or a missing checker leaves nothing to ask, so any pending check is
        // stopped.
        m_debounce.stop();
    } else {
        QPointer<NicknameCheck> self(this);
        m_debounce.start(NICKNAME_CHECK_DEBOUNCE_MS, [self, value, generation] {
            if (self) {
                auto task = self->check(value, generation);
                Q_UNUSED(task);
            }
        });
    }
    if (wasRejected != rejected())
        Q_EMIT rejectedChanged();
}

QCoro::Task<void> NicknameCheck::check(QString value, quint64 generation) {
    QPointer<NicknameCheck> self(this);
    auto pending = m_checker(value);
    const core::Result<bool> accepted = co_await pending;
    // The object may be gone after the await, or the value may have changed in the meantime.
    if (!self || generation != m_generation)
        co_return;
    // A failed check says nothing about the name.
    if (accepted.ok() && !accepted.value())
        setRejectedValue(value);
}

void NicknameCheck::markRejected(const QString& text) {
    setRejectedValue(text.trimmed());
}

void NicknameCheck::setRejectedValue(const QString& value) {
    const bool was = rejected();
    m_rejectedValue = value;
    m_hasRejection = true;
    if (was != rejected())
        Q_EMIT rejectedChanged();
}

void NicknameCheck::reset() {
    const bool was = rejected();
    m_debounce.stop();
    // The bump discards a check that is already in flight.
    ++m_generation;
    m_value.clear();
    m_rejectedValue.clear();
    m_hasRejection = false;
    if (was)
        Q_EMIT rejectedChanged();
}

} // namespace kiwa::frame::settings
