/*
 * Puts a new version beside the installed ones and switches the `current` link to it, using the
 * system calls in InstallFileOps so that tests can fail them. install checks that the layout is
 * packaged, makes a staging folder named with a random token and unpacks the package there with
 * tar. It then checks that the staging folder holds the expected VERSION and an executable
 * bin/kiwa, renames the folder to versions/<version>, makes a temporary link, and renames that
 * link over `current`. When a step fails it removes what it created and returns an osErrorText
 * message; an empty string means success.
 */
#include "install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace kiwa::shell {

namespace {
// POSIX calls take bytes, so paths are converted to the local file-system encoding.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}
// Two minutes for tar before the unpack counts as failed.
constexpr int UNPACK_TIMEOUT_MS = 120'000;
} // namespace

// Example: what "could not put the new version in place" with errno EACCES gives "could not put
// the new version in place: Permission denied (os error 13)" on Linux.
QString osErrorText(const QString& what, int error) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)) +
           QStringLiteral(" (os error %1)").arg(error);
}

InstallFileOps InstallFileOps::system() {
    // The new directory gets mode 0755, reduced by the process umask.
    return {[](const QString& path) { return ::mkdir(native(path).constData(), 0755); },
            [](const QString& from, const QString& to) {
                return ::rename(native(from).constData(), native(to).constData());
            },
            [](const QString& target, const QString& link) {
                return ::symlink(native(target).constData(), native(link).constData());
            }};
}

InstallLayout::InstallLayout(QString root, InstallFileOps ops)
    : m_root(std::move(root))
    , m_ops(std::move(ops)) {}

InstallLayout InstallLayout::ofRunningProcess() {
    // A root named by the launcher is taken as it is, without checking for a `current` link.
    const QString fromLauncher = qEnvironmentVariable("KIWA_INSTALL_ROOT");
    if (!fromLauncher.isEmpty())
        return InstallLayout(QDir::cleanPath(fromLauncher));
    // <root>/versions/<v>/bin/kiwa
    const QString candidate =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../.."));
    // The application runs from <root>/versions/<v>/bin, so going three levels up from that folder
    // reaches <root>; the guess is kept only when <root>/current is a symlink.
    if (QFileInfo(candidate + QStringLiteral("/current")).isSymLink())
        return InstallLayout(candidate);
    // An empty root makes packaged() false, so install refuses to run.
    return InstallLayout(QString());
}

bool InstallLayout::packaged() const {
    // An explicit root without a `current` symlink also counts as not packaged.
    return !m_root.isEmpty() && QFileInfo(currentLink()).isSymLink();
}

QString InstallLayout::currentLink() const {
    return m_root + QStringLiteral("/current");
}

QString InstallLayout::versionsDir() const {
    return m_root + QStringLiteral("/versions");
}

QString InstallLayout::currentVersion() const {
    // The file is read through the link, so this reports whichever version `current` points at
    // right now.
    QFile file(currentLink() + QStringLiteral("/VERSION"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

QString InstallLayout::install(const QString& packagePath, const QString& version) const {
    if (!packaged())
        return QStringLiteral("Kiwa was not installed from its package here, so it cannot update itself");
    // The first 12 hex digits of a fresh UUID name both the staging folder and the temporary link,
    // so separate attempts do not collide.
    const QString token = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString staging = versionsDir() + QStringLiteral("/.staging-") + token;
    if (m_ops.makeDirectory(staging) != 0)
        return osErrorText(QStringLiteral("could not prepare the new version beside the installed one"),
                           errno);
    // Captures staging by reference and deletes the whole staging tree, including anything tar
    // left behind.
    auto cleanUp = [&] { QDir(staging).removeRecursively(); };
    if (const QString error = unpack(packagePath, staging); !error.isEmpty()) {
        cleanUp();
        return error;
    }
    QFile versionFile(staging + QStringLiteral("/VERSION"));
    const bool readable = versionFile.open(QIODevice::ReadOnly);
    const QString unpackedVersion = readable ? QString::fromUtf8(versionFile.readAll()).trimmed() : QString();
    versionFile.close();
    // Both checks must pass. A package whose VERSION reads 0.3.23 while 0.3.24 was requested is
    // rejected, as is one without an executable bin/kiwa.
    if (unpackedVersion != version || !QFileInfo(staging + QStringLiteral("/bin/kiwa")).isExecutable()) {
        cleanUp();
        return QStringLiteral("the update package does not hold Kiwa %1").arg(version);
    }

    const QString target = versionsDir() + u'/' + version;
    // A leftover of an earlier attempt at the same version is never the running one (it is newer).
    if (QFileInfo::exists(target) &&
        QFileInfo(currentLink()).canonicalFilePath() != QFileInfo(target).canonicalFilePath())
        QDir(target).removeRecursively();
    if (m_ops.rename(staging, target) != 0) {
        // errno is saved before cleanUp, because the removal can overwrite it.
        const int error = errno;
        cleanUp();
        return osErrorText(QStringLiteral("could not put the new version in place"), error);
    }
    const QString newLink = m_root + QStringLiteral("/.current-") + token;
    // The target is relative ("versions/0.3.23"), so it resolves against the folder that holds the
    // link, which is the root.
    if (m_ops.symlink(QStringLiteral("versions/") + version, newLink) != 0) {
        const int error = errno;
        QDir(target).removeRecursively();
        return osErrorText(QStringLiteral("could not point Kiwa at the new version"), error);
    }
    if (m_ops.rename(newLink, currentLink()) != 0) {
        const int error = errno;
        QFile::remove(newLink);
        // `current` still names the previous version here, so the new version folder and the
        // temporary link can both be removed.
        QDir(target).removeRecursively();
        return osErrorText(QStringLiteral("could not switch Kiwa to the new version"), error);
    }
    return {};
}

QString InstallLayout::unpack(const QString& packagePath, const QString& staging) const {
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    // With these options the extracted files belong to the running user, and their permissions
    // come from the umask instead of the archive.
    tar.setArguments({QStringLiteral("-xzf"), packagePath, QStringLiteral("-C"), staging,
                      QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")});
    tar.start();
    // A start failure or timeout, a crash, and a nonzero exit code all count as failure.
    if (!tar.waitForFinished(UNPACK_TIMEOUT_MS) || tar.exitStatus() != QProcess::NormalExit ||
        tar.exitCode() != 0) {
        // tar's own error output is preferred; when it is empty, for example because tar could not
        // be started, QProcess's error text is used.
        const QString detail = QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
        return QStringLiteral("could not unpack the update: %1")
            .arg(detail.isEmpty() ? tar.errorString() : detail);
    }
    return {};
}

} // namespace kiwa::shell
