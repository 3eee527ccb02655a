/*
 * Keeps the process-wide market region in an atomic that starts at Cn, and derives the region
 * checks and the default login area code from it. desktopAppConfig takes the version and build
 * number from compile-time definitions, falling back to "0.0.0" and 0.
 */
#include "app_config.h"

#include <atomic>

#ifndef KIWA_CORE_VERSION
#define KIWA_CORE_VERSION "0.0.0"
#endif
#ifndef KIWA_CORE_BUILD_NUMBER
#define KIWA_CORE_BUILD_NUMBER 0
#endif

namespace kiwa::core {

namespace {
std::atomic<MarketRegion> g_region{MarketRegion::Cn};
}

MarketRegion marketRegionFromConfig(const QString& value) {
    // Only the exact lowercase "overseas" matches. "Overseas" or an empty value gives Cn.
    return value == QLatin1String("overseas") ? MarketRegion::Overseas : MarketRegion::Cn;
}

AppConfig desktopAppConfig() {
    AppConfig config;
    config.marketRegion = QStringLiteral("cn");
    config.version = QStringLiteral(KIWA_CORE_VERSION);
    // The build number is stored as a JSON number.
    config.buildNumber = QJsonValue(KIWA_CORE_BUILD_NUMBER);
    return config;
}

void setMarketRegion(MarketRegion region) {
    g_region.store(region);
}
MarketRegion getMarketRegion() {
    return g_region.load();
}
bool isCn() {
    return getMarketRegion() == MarketRegion::Cn;
}
bool isOverseas() {
    return getMarketRegion() == MarketRegion::Overseas;
}
QString getDefaultLoginAreaCode() {
    // Read at call time, so the code follows any later setMarketRegion.
    return isOverseas() ? QStringLiteral("1") : QStringLiteral("86");
}

} // namespace kiwa::core
