/*
 * Holds the state of the insufficient-shells sheet and turns its two buttons into navigation.
 * show() or open() records the shortfall, source and recharge flag, makes the sheet visible and
 * reports an exposure event. choose() remembers the button and closes the sheet.
 * navigateAfterClose() then consumes that remembered button and routes to the recharge page or the
 * missions page. close() runs the caller's onClose only when the sheet goes from visible to
 * hidden, so a second close does nothing.
 */
#include "insufficient_sheet.h"

#include "analytics.h"
#include "navigation.h"
#include "route_patterns.h"

namespace kiwa::economy {

using namespace Qt::StringLiterals;

InsufficientShellsSheet::InsufficientShellsSheet(core::Navigator& navigator, core::TextLookup translate,
                                                 core::Analytics* analytics, QObject* parent)
    : QObject(parent)
    , m_navigator(navigator)
    , m_translate(std::move(translate))
    , m_analytics(analytics) {}

QString InsufficientShellsSheet::subtitle() const {
    // Any source other than furniture or divination, gift included, falls back to the generic
    // subtitle.
    const QString key = m_source == u"furniture"_s    ? u"recharge.insufficientSubtitleFurniture"_s
                        : m_source == u"divination"_s ? u"recharge.insufficientSubtitleDivination"_s
                                                      : u"recharge.insufficientSubtitle"_s;
    // Without a translator the bare key is shown; the shortfall is passed as the "shortfall"
    // parameter.
    return m_translate ? m_translate(key, {{u"shortfall"_s, m_shortfall}}) : key;
}

void InsufficientShellsSheet::show(qint64 shortfall, const QString& source, bool canRecharge,
                                   std::function<void()> onClose, std::function<void()> onNavigate) {
    m_shortfall = shortfall;
    m_source = source;
    m_canRecharge = canRecharge;
    m_onClose = std::move(onClose);
    m_onNavigate = std::move(onNavigate);
    // A button chosen during an earlier showing must not trigger navigation after this one closes.
    m_pendingCta.clear();
    m_visible = true;
    Q_EMIT changed();
    // recommend_product_code is always sent as a null JSON value.
    if (m_analytics)
        m_analytics->safeTrack(QString(core::AnalyticsEvent::RECHARGE_INSUFFICIENT_SHEET_EXPOSE),
                               {{u"source"_s, source},
                                {u"shortfall"_s, shortfall},
                                {u"recommend_product_code"_s, QJsonValue()}});
}

// Entry point for QML: it passes no close or navigate callbacks, so close() and
// navigateAfterClose() run without them.
void InsufficientShellsSheet::open(qint64 shortfall, const QString& source, bool canRecharge) {
    show(shortfall, source, canRecharge);
}

void InsufficientShellsSheet::close() {
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT changed();
    if (m_onClose)
        m_onClose();
}

void InsufficientShellsSheet::choose(const QString& cta) {
    if (!m_visible)
        return;
    if (m_analytics)
        m_analytics->safeTrack(QString(core::AnalyticsEvent::RECHARGE_INSUFFICIENT_CTA_CLICK),
                               {{u"cta"_s, cta}, {u"source"_s, m_source}});
    m_pendingCta = cta;
    close();
}

void InsufficientShellsSheet::navigateAfterClose() {
    // std::exchange clears the pending button, so a second call after one close navigates nowhere.
    const QString cta = std::exchange(m_pendingCta, QString());
    if (cta.isEmpty())
        return;
    if (m_onNavigate)
        m_onNavigate();
    // The recharge route carries the source "insufficient_" plus the sheet's source, e.g.
    // "insufficient_gift"; any other button value leads to missions.
    if (cta == u"recharge"_s)
        m_navigator.navigate(
            {QString(core::ROUTE_WALLET_RECHARGE), {{u"source"_s, u"insufficient_"_s + m_source}}});
    else
        m_navigator.navigate({QString(core::ROUTE_MISSIONS)});
}

} // namespace kiwa::economy
