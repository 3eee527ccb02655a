/*
 * Builds the https address of each legal document from its kind and the market region, and passes
 * it, or a mailto address for support, to an injected opener. The region is asked for on every
 * call, so a region set after construction still counts. Unknown kinds and a missing opener are
 * logged and answered with false.
 */
#include "legal_links.h"

#include <QLoggingCategory>

namespace kiwa::components {

namespace {
Q_LOGGING_CATEGORY(lcLegal, "kiwa.components.legal")

QString legalPath(const QString& kind) {
    if (kind == QLatin1String("terms"))
        return QStringLiteral("/terms.html");
    if (kind == QLatin1String("privacy"))
        return QStringLiteral("/privacy.html");
    if (kind == QLatin1String("shellTerms"))
        return QStringLiteral("/shell-terms.html");
    if (kind == QLatin1String("shellFaq"))
        return QStringLiteral("/shell-faq.html");
    // Any other kind gets an empty path, which `getLegalUrl` turns into an empty URL.
    return {};
}
} // namespace

QUrl getLegalUrl(const QString& kind, core::MarketRegion region, const LegalConfig& config) {
    const QString path = legalPath(kind);
    if (path.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Every region other than Overseas uses the CN host.
    url.setHost(region == core::MarketRegion::Overseas ? config.overseasHost : config.cnHost);
    url.setPath(path);
    return url;
}

LegalLinks::LegalLinks(std::function<bool(const QUrl&)> openUrl, std::function<core::MarketRegion()> region,
                       LegalConfig config, QObject* parent)
    : QObject(parent)
    , m_openUrl(std::move(openUrl))
    , m_region(region ? std::move(region) : core::getMarketRegion)
    , m_config(std::move(config)) {}

QUrl LegalLinks::url(const QString& kind) const {
    return getLegalUrl(kind, m_region(), m_config);
}

bool LegalLinks::open(const QString& kind) const {
    const QUrl address = url(kind);
    if (address.isEmpty()) {
        qCWarning(lcLegal) << "no legal document of kind" << kind;
        return false;
    }
    return openUrl(address);
}

bool LegalLinks::mailSupport() const {
    // The support mail goes through the same opener check, so without an opener nothing opens and
    // false comes back.
    return openUrl(QUrl(QStringLiteral("mailto:") + m_config.supportEmail));
}

bool LegalLinks::openUrl(const QUrl& url) const {
    if (!m_openUrl) {
        qCWarning(lcLegal) << "no link opener; not opening" << url.toString();
        return false;
    }
    return m_openUrl(url);
}

} // namespace kiwa::components
