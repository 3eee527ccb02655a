#pragma once

namespace kiwa::shell {

// Milliseconds since the operating system started this process (10 ms resolution on Linux).
double millisecondsSinceProcessStart();

} // namespace kiwa::shell
