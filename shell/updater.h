#pragma once

// The self-update service. A check fetches the release manifest and offers its version only when
// it is newer than the running one; installing downloads the package of this platform, verifies
// its detached signature with the configured key before anything else, then unpacks it beside the
// running version and switches `current` to it (see InstallLayout). Any failure leaves the running
// version untouched and answers with a message that says what went wrong.
//
// Manifest ("…/downloads/latest.json"):
//   {"version": "0.3.24", "notes": "…", "pub_date": "2026-05-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/kiwa-0.3.24-linux-x86_64.tar.gz",
//                                   "signature": "<Base64 of the signature file>"}}}

#include "app_context.h"
#include "install_layout.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace kiwa::shell {

inline constexpr QLatin1String UPDATER_PLATFORM{"linux-x86_64"};

struct ReleaseManifest {
    QString version;
    QString notes;
    QString date;
    QUrl url;
    QByteArray signature;
    QByteArray rawJson;
};

struct UpdateFound {
    ReleaseManifest release;
    QString currentVersion;
};

// Dotted numeric versions ("0.3.24"), compared part by part; a pre-release suffix ("-beta.1")
// sorts before the release. Nothing when `a` or `b` is not a version.
std::optional<int> compareVersions(const QString& a, const QString& b);
// The manifest's fields for `platform`, or the reason it is not usable.
std::optional<ReleaseManifest> parseReleaseManifest(const QByteArray& json, const QString& platform,
                                                    QString* error);

class Updater : public QObject {
    Q_OBJECT
public:
    using CheckDone = std::function<void(std::optional<UpdateFound>, const QString& error)>;
    using InstallDone = std::function<void(const QString& error)>;

    Updater(UpdaterConfig config, QString currentVersion, InstallLayout layout,
            QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    ~Updater() override;

    const UpdaterConfig& config() const { return m_config; }
    bool configured() const { return !m_config.endpoint.isEmpty() && !m_config.publicKey.isEmpty(); }
    QString currentVersion() const { return m_currentVersion; }

    void check(CheckDone done);
    // Installs what the last check offered.
    void downloadAndInstall(InstallDone done);

private:
    QString refuseAddress(const QUrl& url) const;
    void installDownloaded(const QString& path, InstallDone done);

    UpdaterConfig m_config;
    QString m_currentVersion;
    InstallLayout m_layout;
    QNetworkAccessManager* m_network;
    std::optional<ReleaseManifest> m_offered;
    bool m_installing = false;
};

} // namespace kiwa::shell
