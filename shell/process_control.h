#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kiwa::shell {

// Process control as the interface may use it: restart only; there is no exit.
class ProcessControl {
public:
    // `program` is what a restart starts: empty means the launcher the process was started through
    // (KIWA_LAUNCHER, so an update's `current` is followed), else this executable. `quit` ends this
    // process once the new one runs (the event loop's quit when empty).
    explicit ProcessControl(QString program = {}, std::function<void()> quit = {});

    // Starts a fresh copy with the same arguments, then quits this one. False when the new process
    // could not be started (this one keeps running).
    bool restart();
    QString program() const;

private:
    QString m_program;
    std::function<void()> m_quit;
};

inline constexpr int RESTART_WAIT_MS = 10'000;

// In a process started by restart(): waits (at most RESTART_WAIT_MS) until the process that
// started it has ended, so the new one does not find it still holding the single instance.
void waitForRestartedPredecessor();

} // namespace kiwa::shell
