#pragma once

// The build's app configuration and the market region.

#include <QJsonValue>
#include <QString>

namespace kiwa::core {

enum class MarketRegion { Cn, Overseas };

// "overseas" selects the overseas region; any other value selects "cn".
MarketRegion marketRegionFromConfig(const QString& value);

// What the build configures (the desktop: region "cn", environment "prod", no channel).
struct AppConfig {
    QString marketRegion = QStringLiteral("cn");
    QString version;        // the app version ("0.3.23"); empty → "0.0.0" in the query
    QJsonValue buildNumber; // a number or a string; absent → "0"
    QString channel;        // the distribution channel; empty → "dev"
    QString platform = QStringLiteral("web");
};

// The desktop build's configuration: region "cn", this build's version and build number.
AppConfig desktopAppConfig();

// The process-wide region: fixed for the life of the process. The composition root sets it once at
// start from the configuration (tests may set it too); it starts as Cn.
void setMarketRegion(MarketRegion region);
MarketRegion getMarketRegion();
bool isCn();
bool isOverseas();
// "1" for overseas, "86" otherwise.
QString getDefaultLoginAreaCode();

} // namespace kiwa::core
