#pragma once

// Makes "kiwa://" links open this application on Linux desktops: a desktop entry that declares the
// x-scheme-handler/kiwa type and starts this binary with the link, written into the user's
// applications folder when no desktop entry there already handles the scheme. The running instance
// receives the link from the second start through the single-instance channel.

#include <QString>
#include <QStringList>

namespace kiwa::frame::navigation {

inline constexpr QLatin1String KIWA_SCHEME_MIME_TYPE{"x-scheme-handler/kiwa"};
inline constexpr QLatin1String KIWA_SCHEME_DESKTOP_FILE{"com.norvale.kiwa.desktop-links.desktop"};

enum class SchemeRegistration { AlreadyPresent, Written, Failed };

// The desktop entry text that opens links with `executable`.
QString schemeHandlerDesktopEntry(const QString& executable);

// Writes the entry into `applicationsDir` unless one of `searchDirs` (the applications folders, the
// user's first) already holds a desktop entry handling the scheme whose program exists. Then asks
// the desktop database to re-read the folder, when that tool is installed.
SchemeRegistration registerSchemeHandler(const QString& executable, const QString& applicationsDir,
                                         const QStringList& searchDirs);

// The same for this process: the running binary and the standard applications folders.
SchemeRegistration registerSchemeHandlerForThisApp();

// The "kiwa://" links among command-line arguments.
QStringList kiwaLinksIn(const QStringList& arguments);

} // namespace kiwa::frame::navigation
