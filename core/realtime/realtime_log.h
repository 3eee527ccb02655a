#pragma once

#include <QLoggingCategory>

namespace kiwa::core {

Q_DECLARE_LOGGING_CATEGORY(lcRealtime) // the realtime WebSocket, its manager and lifecycle

} // namespace kiwa::core
