/*
 * A failed group list shows the error panel only when the user is authed; any other non-loading
 * status with a failure gives "none".
 */
#include "boot_overlay.h"

namespace kiwa::frame {

QString resolveBootOverlay(const QString& sessionStatus, bool groupListFailed, bool groupCountKnown) {
    const bool authed = sessionStatus == QLatin1String("authed");
    if (authed && groupListFailed) {
        return QString(BOOT_OVERLAY_ERROR);
    }
    if (sessionStatus == QLatin1String("loading") || (authed && !groupCountKnown)) {
        return QString(BOOT_OVERLAY_SPINNER);
    }
    return QString(BOOT_OVERLAY_NONE);
}

} // namespace kiwa::frame
