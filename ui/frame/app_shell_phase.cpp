/*
 * The checks run in a fixed order: with consent "required" and fonts loaded, the result is still
 * "consent".
 */
#include "app_shell_phase.h"

namespace kiwa::frame {

QString resolveAppShellPhase(const QString& consentStatus, bool fontsLoaded, const QString& sessionStatus) {
    if (consentStatus != QLatin1String("granted")) {
        return QStringLiteral("consent");
    }
    if (!fontsLoaded || sessionStatus == QLatin1String("loading")) {
        return QStringLiteral("loading");
    }
    return QStringLiteral("ready");
}

} // namespace kiwa::frame
