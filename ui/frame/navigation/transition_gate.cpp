/*
 * Tracks whether a transition is running: start raises the flag and arms a timeout that drops it,
 * clear drops it at once, and each real flip calls the change callback.
 */
#include "transition_gate.h"

namespace kiwa::frame::navigation {

TransitionGate::TransitionGate(core::Clock& clock, qint64 timeoutMs, std::function<void()> onChanged)
    : m_timeout(clock)
    , m_timeoutMs(timeoutMs)
    , m_onChanged(std::move(onChanged)) {}

void TransitionGate::start() {
    // Starting again while active re-arms the timeout without a second callback, since set ignores
    // an unchanged value.
    m_timeout.start(m_timeoutMs, [this] { set(false); });
    set(true);
}

void TransitionGate::clear() {
    m_timeout.stop();
    set(false);
}

void TransitionGate::set(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    if (m_onChanged)
        m_onChanged();
}

} // namespace kiwa::frame::navigation
