/*
 * Turns the shells screens' navigation requests into router calls with the right route and query,
 * and logs analytics for the entries that are counted.
 */
#include "shell_routes.h"

#include "analytics.h"
#include "navigation.h"
#include "route_patterns.h"

#include <QJsonObject>

namespace kiwa::economy {

using namespace Qt::StringLiterals;

ShellRoutes::ShellRoutes(core::Navigator& navigator, core::Analytics* analytics, QObject* parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_analytics(analytics) {}

void ShellRoutes::openWallet(const QString& entry) {
    m_navigator.navigate({QString(core::ROUTE_WALLET), {{u"entry"_s, entry}}});
}

void ShellRoutes::openRecharge(const QString& source, const QString& preselect) {
    // The click is tracked before navigating. preselect is added only when non-empty, so an empty
    // one leaves it out of the route.
    track(QString(core::AnalyticsEvent::RECHARGE_ENTRY_CLICK), {{u"source"_s, source}});
    QVariantMap params{{u"source"_s, source}};
    if (!preselect.isEmpty())
        params.insert(u"preselect"_s, preselect);
    m_navigator.navigate({QString(core::ROUTE_WALLET_RECHARGE), params});
}

void ShellRoutes::openRecords() {
    m_navigator.navigate({QString(core::ROUTE_WALLET_RECHARGE_RECORDS)});
}

void ShellRoutes::openMissions() {
    m_navigator.navigate({QString(core::ROUTE_MISSIONS)});
}

void ShellRoutes::track(const QString& event, const QVariantMap& props) {
    // Without analytics, tracking does nothing; the props are sent as JSON.
    if (m_analytics)
        m_analytics->safeTrack(event, QJsonObject::fromVariantMap(props));
}

} // namespace kiwa::economy
