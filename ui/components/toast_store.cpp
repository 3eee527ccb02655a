/*
 * Keeps a single toast: showToast overwrites the message and action, restarts the timer (whose
 * expiry calls hide) and always emits changed. press and hide both drop the action.
 */
#include "toast_store.h"

namespace kiwa::components {

ToastStore::ToastStore(core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_timer(clock) {}

void ToastStore::showToast(const QString& message, std::function<void()> onPress, qint64 durationMs) {
    m_message = message;
    m_onPress = std::move(onPress);
    m_visible = true;
    m_timer.start(durationMs, [this] { hide(); });
    Q_EMIT changed();
}

void ToastStore::press() {
    if (!m_visible || !m_onPress) {
        return;
    }
    // The action is moved out before hide() clears m_onPress, so it still runs after the toast is
    // gone.
    auto action = std::move(m_onPress);
    hide();
    action();
}

void ToastStore::hide() {
    m_timer.stop();
    m_onPress = nullptr;
    if (m_visible) {
        m_visible = false;
        Q_EMIT changed();
    }
}

void ToastStore::setBottomInset(int inset) {
    if (inset != m_bottomInset) {
        m_bottomInset = inset;
        Q_EMIT changed();
    }
}

} // namespace kiwa::components
