#pragma once

// The message cache lives in messaging/cache/; this name stays only until the composition root and the
// benchmarks include it from there.
#include "messaging/cache/message_cache_store.h"
