#pragma once

// Kiwa's place on a Linux desktop: the application's desktop entry (menus, launchers, the "kiwa://"
// link handler and the launcher count all name it) and the product icon in the hicolor theme, in
// the user's data folder. Written when missing or when the entry points at a program that is gone
// (the binary moved); a valid entry is left as it is, so a user's own edits survive.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kiwa::shell {

inline constexpr QLatin1String DESKTOP_ENTRY_FILE{"com.norvale.kiwa.desktop.desktop"};
// The icon's theme name, also the application icon of notifications.
inline constexpr QLatin1String DESKTOP_ICON_NAME{"com.norvale.kiwa.desktop"};
inline constexpr QLatin1String KIWA_LINK_MIME_TYPE{"x-scheme-handler/kiwa"};
inline const QList<int> DESKTOP_ICON_SIZES{16, 24, 32, 48, 64, 128, 256};
// The hidden link-only entry earlier versions wrote beside the main one; it would keep answering
// "kiwa://" links after the main entry took over, so it is removed.
inline constexpr QLatin1String RETIRED_LINK_ENTRY_FILE{"com.norvale.kiwa.desktop-links.desktop"};

enum class DesktopEntryOutcome { AlreadyValid, Written, Failed };

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
QString userDataHome();

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
QString userConfigHome();

// Makes the entry the "kiwa://" handler in `configHome`'s mimeapps.list, where desktops look first:
// added to the scheme's associations, and its default unless the user chose another. Other lines
// stay as they are. False when the file could not be written.
bool claimLinkScheme(const QString& configHome);

// The entry's text for `program`.
QString desktopEntryText(const QString& program);

// The program an Exec value starts (its first word, unquoted and unescaped).
QString execProgram(const QString& execValue);

// Whether `dataHome` holds an entry whose program exists and that handles "kiwa://" links, and
// every icon size.
bool desktopEntryIsValid(const QString& dataHome);

// Writes the entry for `program` and the icon drawn from `iconSvg` at every size into `dataHome`
// unless what is there is valid, and removes the retired link-only entry either way.
DesktopEntryOutcome installDesktopEntry(const QString& dataHome, const QString& program,
                                        const QByteArray& iconSvg);

} // namespace kiwa::shell
