#pragma once
// Test hooks, registered only with --test-hooks and answered only to loopback peers. See README.md.

namespace kiwa::service {
struct Services;
}
