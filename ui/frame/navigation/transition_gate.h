#pragma once

// Set while a stack transition runs, so a tab press can't start a second navigation in the middle of
// it. A transition whose end never arrives (a cancelled gesture the view did not report) releases
// the gate after a timeout.

#include "clock.h"

#include <functional>

namespace kiwa::frame::navigation {

class TransitionGate {
public:
    TransitionGate(core::Clock& clock, qint64 timeoutMs, std::function<void()> onChanged);

    bool active() const { return m_active; }
    void start();
    void clear();

private:
    void set(bool active);

    core::Timer m_timeout;
    qint64 m_timeoutMs;
    std::function<void()> m_onChanged;
    bool m_active = false;
};

} // namespace kiwa::frame::navigation
