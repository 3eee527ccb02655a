/*
 * Implements the update check and the install. Free helpers parse versions and the manifest. check
 * fetches the manifest from an accepted address, limits its size, and keeps it in m_offered only
 * when its version is newer than the running one. downloadAndInstall streams that release's
 * package into a temporary folder and hands it to installDownloaded. installDownloaded verifies
 * the signature before unpacking through InstallLayout on a worker thread. m_installing blocks a
 * second install while one runs and is cleared when a download, verification or unpacking ends.
 * m_offered is dropped after a successful install or after a check that finds nothing newer.
 */
#include "updater.h"

#include "release_signature.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace kiwa::shell {

Q_LOGGING_CATEGORY(lcUpdater, "kiwa.shell.updater")

namespace {

// One mebibyte; the check reads one byte past it to tell when a manifest is too large.
constexpr qint64 MANIFEST_LIMIT_BYTES = 1 << 20;
// Used as a transfer timeout: a request is aborted after this long without data, not after this
// long in total.
constexpr int NETWORK_TIMEOUT_MS = 60'000;

struct ParsedVersion {
    QList<int> parts;
    QString preRelease;
};

std::optional<ParsedVersion> parseVersion(const QString& text) {
    // Accepts an optional v, one to four numeric parts and an optional suffix after a dash;
    // surrounding whitespace is trimmed first.
    static const QRegularExpression pattern(
        QStringLiteral("^v?(\\d+(?:\\.\\d+){0,3})(?:-([0-9A-Za-z.-]+))?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    ParsedVersion version;
    for (const QString& part : match.captured(1).split(u'.'))
        version.parts << part.toInt();
    // Padded to three parts: v1.2-rc.1 gives 1,2,0 with the suffix rc.1.
    while (version.parts.size() < 3)
        version.parts << 0;
    version.preRelease = match.captured(2);
    return version;
}

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    // Only the name localhost or a loopback IP literal counts; no host name is resolved.
    if (host == u"localhost")
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<int> compareVersions(const QString& a, const QString& b) {
    const auto left = parseVersion(a);
    const auto right = parseVersion(b);
    if (!left || !right)
        return std::nullopt;
    // Missing parts count as 0, so 1.2 equals 1.2.0 and is older than 1.2.0.1.
    const qsizetype count = std::max(left->parts.size(), right->parts.size());
    for (qsizetype i = 0; i < count; ++i) {
        const int l = left->parts.value(i, 0);
        const int r = right->parts.value(i, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    // When the numbers are equal, a release beats its pre-release (1.0.0 is newer than
    // 1.0.0-beta), and two suffixes are compared as plain strings.
    if (left->preRelease == right->preRelease)
        return 0;
    if (left->preRelease.isEmpty())
        return 1;
    if (right->preRelease.isEmpty())
        return -1;
    return left->preRelease < right->preRelease ? -1 : 1;
}

std::optional<ReleaseManifest> parseReleaseManifest(const QByteArray& json, const QString& platform,
                                                    QString* error) {
    // error may be null, and the reason is then dropped.
    auto fail = [error](const QString& why) -> std::optional<ReleaseManifest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Broken JSON also ends here, because the parsed document is then not an object.
    if (!document.isObject())
        return fail(QStringLiteral("the release manifest is not a JSON object"));
    const QJsonObject root = document.object();
    ReleaseManifest manifest;
    manifest.version = root.value(QStringLiteral("version")).toString().trimmed();
    // A leading v is dropped from the stored version.
    if (manifest.version.startsWith(u'v'))
        manifest.version.remove(0, 1);
    if (!parseVersion(manifest.version))
        return fail(QStringLiteral("the release manifest names no valid version"));
    manifest.notes = root.value(QStringLiteral("notes")).toString();
    manifest.date = root.value(QStringLiteral("pub_date")).toString();
    // A missing platform entry gives an empty object, and the URL check below then rejects it.
    const QJsonObject entry = root.value(QStringLiteral("platforms")).toObject().value(platform).toObject();
    manifest.url = QUrl(entry.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // The Base64 text is kept as bytes; it is not decoded here.
    manifest.signature = entry.value(QStringLiteral("signature")).toString().toLatin1();
    // Only a valid, absolute URL together with a non-empty signature makes a usable entry.
    if (!manifest.url.isValid() || manifest.url.isRelative() || manifest.signature.isEmpty())
        return fail(QStringLiteral("the release manifest has no package for %1").arg(platform));
    manifest.rawJson = json;
    return manifest;
}

// When no manager is given, one is created and owned through the Qt parent.
Updater::Updater(UpdaterConfig config, QString currentVersion, InstallLayout layout,
                 QNetworkAccessManager* network, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_currentVersion(std::move(currentVersion))
    , m_layout(std::move(layout))
    , m_network(network ? network : new QNetworkAccessManager(this)) {}

Updater::~Updater() = default;

QString Updater::refuseAddress(const QUrl& url) const {
    // Plain http passes only when the config allows it and the host is a loopback one; any other
    // scheme is refused.
    if (url.scheme() == u"https")
        return {};
    if (url.scheme() == u"http" && m_config.allowLoopbackHttp && isLoopback(url))
        return {};
    // User info and the query are removed from the address shown in the message.
    return QStringLiteral("refused to fetch an update over an insecure address: %1")
        .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
}

void Updater::check(CheckDone done) {
    // Both an endpoint and a public key are required; without the key the package could not be
    // verified later.
    if (!configured()) {
        done(std::nullopt, QStringLiteral("the updater is not configured"));
        return;
    }
    const QUrl endpoint(m_config.endpoint);
    if (const QString refused = refuseAddress(endpoint); !refused.isEmpty()) {
        done(std::nullopt, refused);
        return;
    }
    QNetworkRequest request(endpoint);
    request.setTransferTimeout(NETWORK_TIMEOUT_MS);
    // Redirects are followed only when they do not lead from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    // The finished handler checks this pointer before it touches the updater.
    QPointer<Updater> alive(this);
    connect(reply, &QNetworkReply::finished, this, [alive, reply, done = std::move(done)] {
        // Scheduled first, so the reply is freed on every path, including one where the updater is
        // gone.
        reply->deleteLater();
        if (!alive)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            done(std::nullopt,
                 QStringLiteral("the release manifest could not be fetched: %1").arg(reply->errorString()));
            return;
        }
        // Reading one byte past the limit means a 1,048,577-byte body is rejected and a
        // 1,048,576-byte one accepted.
        const QByteArray body = reply->read(MANIFEST_LIMIT_BYTES + 1);
        if (body.size() > MANIFEST_LIMIT_BYTES) {
            done(std::nullopt, QStringLiteral("the release manifest is too large"));
            return;
        }
        QString error;
        // Only the entry for this build's platform is read.
        auto manifest = parseReleaseManifest(body, QString(UPDATER_PLATFORM), &error);
        if (!manifest) {
            done(std::nullopt, error);
            return;
        }
        const auto order = compareVersions(manifest->version, alive->m_currentVersion);
        // A running version that cannot be parsed also ends here, so no update is offered.
        if (!order || *order <= 0) {
            // Not newer: nothing to offer, and nothing to install either.
            alive->m_offered.reset();
            done(std::nullopt, {});
            return;
        }
        // Kept for downloadAndInstall, which installs only what a check offered.
        alive->m_offered = manifest;
        done(UpdateFound{*manifest, alive->m_currentVersion}, {});
    });
}

void Updater::downloadAndInstall(InstallDone done) {
    if (!m_offered) {
        done(QStringLiteral("no newer version was offered"));
        return;
    }
    // One download and install at a time; the flag stays set until the install answers.
    if (m_installing) {
        done(QStringLiteral("an update is already being installed"));
        return;
    }
    // Checked again, because the package URL comes from the manifest and not from the endpoint.
    if (const QString refused = refuseAddress(m_offered->url); !refused.isEmpty()) {
        done(refused);
        return;
    }
    // QTemporaryDir replaces XXXXXX with a unique part and removes the folder and its contents
    // when the last holder of this pointer lets it go.
    auto folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kiwa-update-XXXXXX"));
    if (!folder->isValid()) {
        done(QStringLiteral("could not make room for the download: %1").arg(folder->errorString()));
        return;
    }
    auto file = std::make_shared<QFile>(folder->filePath(QStringLiteral("package.tar.gz")));
    if (!file->open(QIODevice::WriteOnly)) {
        done(QStringLiteral("could not store the download: %1").arg(file->errorString()));
        return;
    }
    // Set only after every early refusal, so none of them leaves the updater blocked.
    m_installing = true;
    QNetworkRequest request(m_offered->url);
    request.setTransferTimeout(NETWORK_TIMEOUT_MS);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    // Each chunk is written as it arrives, so the package never has to sit whole in memory.
    connect(reply, &QNetworkReply::readyRead, this, [reply, file] { file->write(reply->readAll()); });
    QPointer<Updater> alive(this);
    connect(reply, &QNetworkReply::finished, this,
            [alive, reply, file, folder, done = std::move(done)]() mutable {
                reply->deleteLater();
                // Whatever arrived after the last readyRead is written and the file closed before
                // the alive check, so the handle is released either way.
                file->write(reply->readAll());
                const bool written = file->flush();
                file->close();
                if (!alive)
                    return;
                if (reply->error() != QNetworkReply::NoError || !written) {
                    alive->m_installing = false;
                    done(QStringLiteral("the update could not be downloaded: %1").arg(reply->errorString()));
                    return;
                }
                // The folder lives until the install is done with the file.
                alive->installDownloaded(file->fileName(), [folder, done = std::move(done)](
                                                               const QString& error) { done(error); });
            });
}

void Updater::installDownloaded(const QString& path, InstallDone done) {
    // Copied, so this install keeps its release even if a later check resets m_offered before the
    // worker ends.
    const ReleaseManifest release = *m_offered;
    // The signature first: nothing of an unverified package is unpacked or kept.
    const auto key = parseReleasePublicKey(m_config.publicKey);
    // A key that cannot be parsed fails the same way as a bad signature.
    const QString invalid = key ? verifyReleaseSignature(*key, release.signature, path)
                                : QStringLiteral("the updater's public key is not usable");
    if (!invalid.isEmpty()) {
        m_installing = false;
        qCWarning(lcUpdater) << "update rejected:" << invalid;
        done(invalid);
        return;
    }
    // Unpacking takes a while: off the interface's thread, the answer posted back.
    const InstallLayout layout = m_layout;
    QPointer<Updater> alive(this);
    // Written by the worker and read only in the finished handler, after the worker's function has
    // returned.
    auto result = std::make_shared<QString>();
    QThread* worker = QThread::create(
        [layout, path, version = release.version, result] { *result = layout.install(path, version); });
    connect(worker, &QThread::finished, this, [alive, worker, result, version = release.version, done] {
        worker->deleteLater();
        if (!alive)
            return;
        alive->m_installing = false;
        if (result->isEmpty()) {
            qCInfo(lcUpdater) << "installed Kiwa" << version;
            // Dropped after success, so downloadAndInstall refuses to install the same release
            // twice.
            alive->m_offered.reset();
        } else {
            qCWarning(lcUpdater) << "update failed:" << *result;
        }
        // An empty string means success; done is called in both cases, and the folder it holds
        // lives until then.
        done(*result);
    });
    worker->start();
}

} // namespace kiwa::shell
