#pragma once

// Where a packaged Kiwa lives and how a new version is put in place. Versions sit side by side and
// `current` names the running one:
//   <root>/kiwa                      the launcher script (runs current/bin/kiwa)
//   <root>/current -> versions/0.3.23
//   <root>/versions/0.3.23/          one unpacked package: bin/kiwa, VERSION, …
// A new version is unpacked into a staging folder beside them, renamed to its version, and
// `current` is switched by renaming a new link over it, so a crash at any point leaves either the
// old or the new version whole. Errors name the failed step and end in "(os error N)" with the
// system's error number, which tells a read-only place from one that needs more rights.

#include <QString>
#include <functional>

namespace kiwa::shell {

// The file-system calls that change the install, replaceable so a test can fail them as a
// read-only or foreign disk would. Each returns 0 or sets errno and returns -1, as the system does.
struct InstallFileOps {
    std::function<int(const QString& path)> makeDirectory;
    std::function<int(const QString& from, const QString& to)> rename;
    std::function<int(const QString& target, const QString& link)> symlink;
    static InstallFileOps system();
};

class InstallLayout {
public:
    explicit InstallLayout(QString root, InstallFileOps ops = InstallFileOps::system());

    // The layout this process runs from: KIWA_INSTALL_ROOT (set by the launcher), else the folder
    // two levels above the executable when that holds a `current` link. Empty root: not packaged.
    static InstallLayout ofRunningProcess();

    QString root() const { return m_root; }
    bool packaged() const;
    QString currentLink() const;
    QString versionsDir() const;
    // The version `current` points at (its VERSION file); empty when unknown.
    QString currentVersion() const;

    // Unpacks the (already verified) package and switches `current` to it. Empty: done; otherwise
    // the error, with nothing of the running version touched.
    QString install(const QString& packagePath, const QString& version) const;

private:
    QString unpack(const QString& packagePath, const QString& staging) const;

    QString m_root;
    InstallFileOps m_ops;
};

// "<what>: <the system's text> (os error N)" for the current errno.
QString osErrorText(const QString& what, int error);

} // namespace kiwa::shell
