/*
 * Installs and checks the user's desktop entry and themed icons, and registers the entry as the
 * link handler in mimeapps.list. installDesktopEntry removes the retired entry, asks
 * desktopEntryIsValid (which reads the file back through mainGroupKeys, execProgram and
 * programExists), and only when that fails draws the icons and writes the entry. The quoting in
 * quotedExec and the unescaping in mainGroupKeys and execProgram undo each other, so a program
 * path written here reads back unchanged.
 */
#include "desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <functional>
#include <optional>

namespace kiwa::shell {

namespace {
Q_LOGGING_CATEGORY(lcEntry, "kiwa.shell.entry")

QString entryPath(const QString& dataHome) {
    return QDir(dataHome).filePath(QStringLiteral("applications/") + DESKTOP_ENTRY_FILE);
}

QString iconPath(const QString& dataHome, int size) {
    return QDir(dataHome).filePath(
        QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(DESKTOP_ICON_NAME));
}

// Exec quoting: the path in double quotes with " ` $ \ escaped and % doubled (it starts a field
// code); then the backslashes doubled once more, because the whole value is an escaped string.
QString quotedExec(const QString& program) {
    // Example: the path /opt/x$y 50% comes out as "/opt/x\\$y 50%%", one backslash added before
    // '$' by the loop and then doubled by the replace.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

// The main group's keys, values with their string escapes resolved.
QHash<QString, QString> mainGroupKeys(const QString& path) {
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    // Keys are collected only between the [Desktop Entry] header and the next group header;
    // comment lines and lines without '=' are skipped, and a repeated key keeps its last value.
    bool inMain = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
        } else if (inMain && !line.startsWith(u'#') && line.contains(u'=')) {
            QString value = line.section(u'=', 1).trimmed();
            // Only the doubled backslash is undone, the one escape quotedExec adds on top of its
            // own; a missing or unreadable file yields no keys, so the entry then counts as
            // invalid.
            value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
            keys.insert(line.section(u'=', 0, 0).trimmed(), value);
        }
    }
    return keys;
}

bool programExists(const QString& program) {
    if (program.isEmpty())
        return false;
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QImage renderIcon(QSvgRenderer& renderer, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // The image memory starts uninitialized, so it is cleared first; the renderer then scales the
    // SVG to fill the whole square.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short or
    // failed write leaves any earlier file intact.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool writeIcons(const QString& dataHome, const QByteArray& iconSvg) {
    QSvgRenderer renderer(iconSvg);
    if (!renderer.isValid()) {
        qCWarning(lcEntry) << "the product icon does not render";
        return false;
    }
    // Sizes are written in order and the first failure stops the loop, leaving the sizes already
    // written in place.
    for (const int size : DESKTOP_ICON_SIZES) {
        const QString path = iconPath(dataHome, size);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !renderIcon(renderer, size).save(path, "PNG")) {
            qCWarning(lcEntry) << "cannot write" << path;
            return false;
        }
    }
    return true;
}

// Sets `key` in `section` of an INI text through `edit` (given the current value or nothing; it
// returns the value to keep), adding the section or the key when missing. True when it changed.
bool editIniKey(QStringList& lines, const QString& section, const QString& key,
                const std::function<QString(const std::optional<QString>&)>& edit) {
    const QString header = u'[' + section + u']';
    // The header must match a whole line exactly; a missing section is appended at the end, after
    // a blank separator line unless the text already ends in one.
    qsizetype start = lines.indexOf(header);
    if (start < 0) {
        if (!lines.isEmpty() && !lines.last().isEmpty())
            lines.append(QString());
        lines.append(header);
        start = lines.size() - 1;
    }
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(u'['))
        ++end;
    for (qsizetype i = start + 1; i < end; ++i) {
        if (lines[i].section(u'=', 0, 0).trimmed() != key)
            continue;
        const QString current = lines[i].section(u'=', 1).trimmed();
        const QString wanted = edit(current);
        // An unchanged value reports false, so the caller can skip rewriting the file.
        if (wanted == current)
            return false;
        lines[i] = key + u'=' + wanted;
        return true;
    }
    // After the section's last non-blank line.
    qsizetype at = end;
    // Example: in "[A]", "x=1", "", "[B]" the new key lands at index 2 right after x=1, keeping
    // the blank line before [B].
    while (at > start + 1 && lines[at - 1].trimmed().isEmpty())
        --at;
    lines.insert(at, key + u'=' + edit(std::nullopt));
    return true;
}

} // namespace

QString userConfigHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::home().filePath(QStringLiteral(".config"));
}

bool claimLinkScheme(const QString& configHome) {
    const QString path = QDir(configHome).filePath(QStringLiteral("mimeapps.list"));
    QStringList lines;
    QFile existing(path);
    // A missing or unreadable file starts from empty text, so both sections are then created from
    // scratch.
    if (existing.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(existing.readAll()).split(u'\n');
    existing.close();
    // Trailing empty lines are dropped so the rewrite ends in exactly one newline and appended
    // sections do not gain extra blank lines.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString entry = DESKTOP_ENTRY_FILE;
    bool changed = editIniKey(lines, QStringLiteral("Default Applications"), KIWA_LINK_MIME_TYPE,
                              [&](const std::optional<QString>& current) {
                                  // A non-empty default already present is kept, so this only
                                  // fills in the default when there is none.
                                  return current && !current->isEmpty() ? *current : entry;
                              });
    // |= rather than || so the second edit runs even when the first one already changed the text.
    changed |= editIniKey(lines, QStringLiteral("Added Associations"), KIWA_LINK_MIME_TYPE,
                          [&](const std::optional<QString>& current) {
                              // Example: "other.desktop" becomes "other.desktop;" followed by this
                              // entry's file name and ';'; an existing mention is not added twice
                              // and the list always ends in ';'.
                              QStringList handlers =
                                  current.value_or(QString()).split(u';', Qt::SkipEmptyParts);
                              if (!handlers.contains(entry))
                                  handlers.append(entry);
                              return handlers.join(u';') + u';';
                          });
    if (!changed)
        return true;
    if (!writeFile(path, (lines.join(u'\n') + u'\n').toUtf8())) {
        qCWarning(lcEntry) << "cannot write" << path;
        return false;
    }
    return true;
}

QString userDataHome() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::home().filePath(QStringLiteral(".local/share"));
}

// %u is the field code where the launcher puts the opened link; the program path goes through
// quotedExec so it survives the entry's escaping.
QString desktopEntryText(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=Kiwa\n"
                          "GenericName=Messenger\n"
                          "Comment=Chat with your island friends and their octopus\n"
                          "Exec=%1 %u\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "StartupNotify=true\n"
                          "Categories=Network;InstantMessaging;Chat;\n"
                          "MimeType=%3;\n")
        .arg(quotedExec(program), DESKTOP_ICON_NAME, KIWA_LINK_MIME_TYPE);
}

QString execProgram(const QString& execValue) {
    const QString line = execValue.trimmed();
    // An unquoted value ends at its first space, and only %% is unescaped.
    if (!line.startsWith(u'"'))
        return line.section(u' ', 0, 0).replace(QStringLiteral("%%"), QStringLiteral("%"));
    QString program;
    for (qsizetype i = 1; i < line.size(); ++i) {
        // Inside quotes a backslash keeps the next character literally and the first unescaped
        // quote ends the path; without a closing quote the rest of the line is taken.
        if (line[i] == u'\\' && i + 1 < line.size())
            program += line[++i];
        else if (line[i] == u'"')
            break;
        else
            program += line[i];
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool desktopEntryIsValid(const QString& dataHome) {
    const QHash<QString, QString> keys = mainGroupKeys(entryPath(dataHome));
    // Each check fails closed: no file, a program that no longer runs, a MimeType without the
    // scheme type, or any missing icon size makes the entry invalid.
    if (!programExists(execProgram(keys.value(QStringLiteral("Exec")))))
        return false;
    if (!keys.value(QStringLiteral("MimeType")).split(u';').contains(KIWA_LINK_MIME_TYPE))
        return false;
    return std::all_of(DESKTOP_ICON_SIZES.begin(), DESKTOP_ICON_SIZES.end(),
                       [&](int size) { return QFileInfo::exists(iconPath(dataHome, size)); });
}

DesktopEntryOutcome installDesktopEntry(const QString& dataHome, const QString& program,
                                        const QByteArray& iconSvg) {
    const QString retired =
        QDir(dataHome).filePath(QStringLiteral("applications/") + RETIRED_LINK_ENTRY_FILE);
    // The retired entry is removed before the validity check, so it goes even when the main entry
    // is left untouched; a failed removal only logs.
    if (QFileInfo::exists(retired) && !QFile::remove(retired))
        qCWarning(lcEntry) << "cannot remove the retired link entry";
    if (desktopEntryIsValid(dataHome))
        return DesktopEntryOutcome::AlreadyValid;
    // Icons are drawn before the entry is written, so when they fail no new entry is written that
    // names them.
    if (!writeIcons(dataHome, iconSvg))
        return DesktopEntryOutcome::Failed;
    if (!writeFile(entryPath(dataHome), desktopEntryText(program).toUtf8())) {
        qCWarning(lcEntry) << "cannot write the desktop entry into" << dataHome;
        return DesktopEntryOutcome::Failed;
    }
    qCInfo(lcEntry) << "installed the desktop entry and icons into" << dataHome;
    return DesktopEntryOutcome::Written;
}

} // namespace kiwa::shell
