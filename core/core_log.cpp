/*
 * Defines the four logging categories that the kiwa_core files log through.
 */
#include "core_log.h"

namespace kiwa::core {

Q_LOGGING_CATEGORY(lcCore, "kiwa.core")
Q_LOGGING_CATEGORY(lcHttp, "kiwa.core.http")
Q_LOGGING_CATEGORY(lcAnalytics, "kiwa.core.analytics")
Q_LOGGING_CATEGORY(lcStorage, "kiwa.core.storage")

} // namespace kiwa::core
