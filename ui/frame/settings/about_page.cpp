/*
 * Backs the About and Appearance settings pages. AboutPage keeps a version label that opened()
 * recomputes from the shell callback, and forwards recharge changes so the shell terms flag is
 * re-read. AppearancePage offers the home skin only when the navigator has a screen for its route.
 */
#include "about_page.h"

#include "economy/recharge_store.h"
#include "legal_links.h"
#include "navigation.h"
#include "route_patterns.h"

namespace kiwa::frame::settings {

namespace {
QString buildNumberText(const QJsonValue& buildNumber) {
    // A number such as 150 gives "150". Zero or a negative number gives "", so the label gets no
    // parentheses.
    if (buildNumber.isDouble())
        return buildNumber.toDouble() > 0 ? QString::number(buildNumber.toInteger()) : QString();
    return buildNumber.toString().trimmed();
}
} // namespace

QString getAppVersionLabel(const std::optional<QString>& version, const core::AppConfig& config) {
    // An empty shell version counts as none, so it falls back to the config version.
    const QString shown = version && !version->isEmpty() ? *version : config.version;
    const QString build = buildNumberText(config.buildNumber);
    return build.isEmpty() ? shown : shown + QStringLiteral(" (") + build + QLatin1Char(')');
}

AboutPage::AboutPage(std::function<std::optional<QString>()> shellVersion, economy::RechargeStore* recharge,
                     components::LegalLinks* legal, QObject* parent)
    : QObject(parent)
    , m_shellVersion(std::move(shellVersion))
    , m_recharge(recharge)
    , m_legal(legal)
    , m_versionLabel(getAppVersionLabel()) {
    // The label starts from the config version alone, and opened() adds the shell's. Recharge
    // changes are forwarded so shellTermsVisible is re-read.
    if (m_recharge)
        connect(m_recharge, &economy::RechargeStore::changed, this, &AboutPage::changed);
}

bool AboutPage::shellTermsVisible() const {
    // An unknown enabled state counts as off.
    return m_recharge && m_recharge->enabled().value_or(false);
}

void AboutPage::opened() {
    const QString label = getAppVersionLabel(m_shellVersion ? m_shellVersion() : std::nullopt);
    if (label != m_versionLabel) {
        m_versionLabel = label;
        Q_EMIT changed();
    }
    if (m_recharge)
        m_recharge->startRefresh();
}

void AboutPage::openLegal(const QString& kind) {
    // The shell terms stay closed while hidden, even when asked for directly.
    if (kind == QLatin1String("shellTerms") && !shellTermsVisible())
        return;
    if (m_legal)
        m_legal->open(kind);
}

AppearancePage::AppearancePage(core::Navigator& navigator, QObject* parent)
    : QObject(parent)
    , m_navigator(navigator) {}

bool AppearancePage::homeSkinAvailable() const {
    return m_navigator.hasScreen(QString(core::ROUTE_SETTINGS_HOME_SKIN));
}

void AppearancePage::openHomeSkin() {
    if (homeSkinAvailable())
        m_navigator.navigate({QString(core::ROUTE_SETTINGS_HOME_SKIN)});
}

} // namespace kiwa::frame::settings
