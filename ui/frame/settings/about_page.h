#pragma once

#include "app_config.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kiwa::core {
class Navigator;
}
namespace kiwa::components {
class LegalLinks;
}
namespace kiwa::economy {
class RechargeStore;
}

namespace kiwa::frame::settings {

// getAppVersionLabel: the version followed by the build number in parentheses when the build has one
// ("0.3.23 (150)"), else the version alone. Without a version, the interface's own.
QString getAppVersionLabel(const std::optional<QString>& version = std::nullopt,
                           const core::AppConfig& config = core::desktopAppConfig());

// The About page ("/settings/about"): the running version (the shell's, read through the host) and the
// legal documents of the region, the shell service agreement only while buying shells is on.
class AboutPage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)
    Q_PROPERTY(bool shellTermsVisible READ shellTermsVisible NOTIFY changed)
public:
    // `shellVersion` gives the desktop shell's version, nothing outside the shell; `recharge` and
    // `legal` may be null.
    AboutPage(std::function<std::optional<QString>()> shellVersion, economy::RechargeStore* recharge,
              components::LegalLinks* legal, QObject* parent = nullptr);

    QString versionLabel() const { return m_versionLabel; }
    bool shellTermsVisible() const;

    // The page opened: reads the shell's version and whether buying is on.
    Q_INVOKABLE void opened();
    // "terms", "privacy" or "shellTerms", in the browser.
    Q_INVOKABLE void openLegal(const QString& kind);

Q_SIGNALS:
    void changed();

private:
    std::function<std::optional<QString>()> m_shellVersion;
    economy::RechargeStore* m_recharge;
    components::LegalLinks* m_legal;
    QString m_versionLabel;
};

// The display page ("/settings/appearance"): the home theme entry, offered once that screen is part of
// the application. The colour mode and the language are the Theme and Language stores' own.
class AppearancePage : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool homeSkinAvailable READ homeSkinAvailable CONSTANT)
public:
    // The navigator knows which routes have a screen.
    explicit AppearancePage(core::Navigator& navigator, QObject* parent = nullptr);

    bool homeSkinAvailable() const;
    Q_INVOKABLE void openHomeSkin();

private:
    core::Navigator& m_navigator;
};

} // namespace kiwa::frame::settings
