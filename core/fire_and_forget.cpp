/*
 * Logs, at warning level, a fire-and-forget task's swallowed failure with its label.
 */
#include "fire_and_forget.h"

namespace kiwa::core::detail {

void logSwallowed(const QString& label, const QString& what) {
    qCWarning(lcCore).noquote() << "fire-and-forget" << label << "failed (swallowed):" << what;
}

} // namespace kiwa::core::detail
