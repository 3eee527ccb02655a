/*
 * Backs the Me tab. Every dependency is optional, and each getter or action checks its pointer
 * first. Wallet, recharge and feedback signals all feed one changed signal. opened() asks each
 * store to refresh, and all navigation goes through navigate(), which does nothing without a
 * navigator.
 */
#include "me_page.h"

#include "analytics.h"
#include "analytics_events.h"
#include "economy/recharge_store.h"
#include "economy/wallet_store.h"
#include "legal_links.h"
#include "navigation.h"
#include "profile/profile_store.h"
#include "route_patterns.h"
#include "social/feedback/feedback_store.h"

#include <QJsonObject>
#include <QLoggingCategory>

namespace kiwa::frame::settings {

namespace {
Q_LOGGING_CATEGORY(lcMe, "kiwa.frame.me")

// The settings screens the Me page leads to.
bool isMeDestination(const QString& route) {
    // The list is built once, on first call. openSettings rejects any route outside these six.
    static const QStringList kRoutes{
        QString(core::ROUTE_SETTINGS_APPEARANCE),       QString(core::ROUTE_SETTINGS_ACCOUNT_SECURITY),
        QString(core::ROUTE_SETTINGS_NOTIFICATIONS),    QString(core::ROUTE_SETTINGS_DESKTOP_LOGIN),
        QString(core::ROUTE_SETTINGS_FRIEND_RECOMMEND), QString(core::ROUTE_SETTINGS_ABOUT)};
    return kRoutes.contains(route);
}
} // namespace

MePage::MePage(MePageDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // An empty region function falls back to the process-wide region, so contactOpensFeedback can
    // always call it.
    if (!m_deps.region)
        m_deps.region = core::getMarketRegion;
    if (m_deps.wallet)
        connect(m_deps.wallet, &economy::WalletStore::walletChanged, this, &MePage::changed);
    if (m_deps.recharge)
        connect(m_deps.recharge, &economy::RechargeStore::changed, this, &MePage::changed);
    if (m_deps.feedback)
        connect(m_deps.feedback, &social::FeedbackStore::unreadTotalChanged, this, &MePage::changed);
}

QString MePage::balanceText() const {
    return m_deps.wallet ? m_deps.wallet->balanceText() : QStringLiteral("—");
}

bool MePage::balanceNegative() const {
    const auto spendable = m_deps.wallet ? m_deps.wallet->spendable() : std::nullopt;
    // An unknown spendable amount counts as not negative.
    return spendable && *spendable < 0;
}

bool MePage::rechargeEnabled() const {
    return m_deps.recharge && m_deps.recharge->enabled().value_or(false);
}

bool MePage::contactOpensFeedback() const {
    return m_deps.region() == core::MarketRegion::Cn;
}

QString MePage::contactBadge() const {
    // Overseas the contact row mails support, so no badge shows even when feedback is unread.
    return contactOpensFeedback() && m_deps.feedback ? m_deps.feedback->unreadBadge() : QString();
}

void MePage::opened() {
    if (m_deps.profile) {
        // A profile in error is retried, then a fetch is requested in every case.
        if (m_deps.profile->hasError())
            m_deps.profile->retry();
        m_deps.profile->requestFetch();
    }
    if (m_deps.wallet)
        m_deps.wallet->startRefresh();
    if (m_deps.recharge)
        m_deps.recharge->startRefresh();
    // Unread feedback is fetched only in the region where contact opens the feedback threads.
    if (m_deps.feedback && contactOpensFeedback())
        m_deps.feedback->refreshUnread();
}

void MePage::openProfile() {
    navigate(QString(core::ROUTE_SETTINGS_PROFILE));
}

void MePage::openWallet() {
    navigate(QString(core::ROUTE_WALLET), {{QStringLiteral("entry"), QStringLiteral("me")}});
}

void MePage::openRecharge() {
    // The Buy button does nothing while recharge is off or unknown, so the event is tracked only
    // when navigation follows.
    if (!rechargeEnabled())
        return;
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(core::AnalyticsEvent::RECHARGE_ENTRY_CLICK),
                                    QJsonObject{{QStringLiteral("source"), QStringLiteral("me")}});
    navigate(QString(core::ROUTE_WALLET_RECHARGE), {{QStringLiteral("source"), QStringLiteral("me")}});
}

void MePage::openSettings(const QString& route) {
    if (!isMeDestination(route)) {
        // Routes outside the list are logged and dropped rather than navigated to.
        qCWarning(lcMe) << "the Me page does not lead to" << route;
        return;
    }
    navigate(route);
}

void MePage::contactUs() {
    // In the mainland region the feedback screen opens. Elsewhere support is mailed, or nothing
    // happens when there are no legal links.
    if (contactOpensFeedback())
        navigate(QString(core::ROUTE_FEEDBACK));
    else if (m_deps.legal)
        m_deps.legal->mailSupport();
}

void MePage::navigate(const QString& route, const QVariantMap& params) {
    if (m_deps.navigator)
        m_deps.navigator->navigate({route, params});
}

} // namespace kiwa::frame::settings
