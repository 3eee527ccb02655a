#pragma once

#include "app_config.h"

#include <QObject>
#include <QUrl>
#include <functional>

namespace kiwa::components {

// The product's web site of each region, where the legal documents are ("/terms.html", ...), and the
// address overseas users write to, beside the API hosts of the environments.
struct LegalConfig {
    QString cnHost = QStringLiteral("www.kiwa.cn");
    QString overseasHost = QStringLiteral("www.kiwa.chat");
    QString supportEmail = QStringLiteral("support@kiwa.chat");
};

// The legal documents' addresses: `kind` "terms", "privacy", "shellTerms" or "shellFaq" on the legal
// web host of the region ("https://www.kiwa.cn/terms.html"); an empty URL for any other kind.
QUrl getLegalUrl(const QString& kind, core::MarketRegion region, const LegalConfig& config = LegalConfig());

// Opens the legal documents of the current region, and a mail to support, in the user's applications
// through the host's link opener. QML: the `Legal` singleton of Kiwa.Components.
class LegalLinks : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
public:
    // `openUrl` may be empty (nothing opens); `region` defaults to the process-wide one.
    explicit LegalLinks(std::function<bool(const QUrl&)> openUrl,
                        std::function<core::MarketRegion()> region = {}, LegalConfig config = LegalConfig(),
                        QObject* parent = nullptr);

    QString supportEmail() const { return m_config.supportEmail; }
    Q_INVOKABLE QUrl url(const QString& kind) const;
    // openLegalUrl: false when the kind is unknown or the opener refused.
    Q_INVOKABLE bool open(const QString& kind) const;
    Q_INVOKABLE bool mailSupport() const;

private:
    bool openUrl(const QUrl& url) const;

    std::function<bool(const QUrl&)> m_openUrl;
    std::function<core::MarketRegion()> m_region;
    LegalConfig m_config;
};

} // namespace kiwa::components
