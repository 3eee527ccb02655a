/*
 * Defines the realtime logging category named kiwa.core.realtime.
 */
#include "realtime_log.h"

namespace kiwa::core {

Q_LOGGING_CATEGORY(lcRealtime, "kiwa.core.realtime")

} // namespace kiwa::core
