#pragma once

#include <QStringList>

namespace kiwa::shell {

// Process control as the interface may use it: restart only; there is no exit.
class ProcessControl {
public:
    // Starts a fresh copy of this executable with the same arguments, then quits this one.
    // False when the new process could not be started (this one keeps running).
    bool restart();
};

} // namespace kiwa::shell
