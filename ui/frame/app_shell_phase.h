#pragma once

#include <QString>

namespace kiwa::frame {

// Which of the three boot looks the root shows: "consent" until consent is granted, "loading"
// while fonts or the session are still unknown, then "ready".
QString resolveAppShellPhase(const QString& consentStatus, bool fontsLoaded, const QString& sessionStatus);

} // namespace kiwa::frame
