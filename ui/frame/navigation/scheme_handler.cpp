#include "scheme_handler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace kiwa::frame::navigation {

Q_LOGGING_CATEGORY(lcScheme, "kiwa.frame.scheme")

namespace {

// Desktop entry Exec quoting: the path in double quotes with " ` $ \ escaped, and % doubled
// because % starts a field code.
QString quotedExec(const QString& executable) {
    QString escaped;
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            escaped += QLatin1Char('%');
        escaped += c;
    }
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The program of an Exec line: its first word, unquoted.
QString execProgram(const QString& exec) {
    const QString line = exec.trimmed();
    if (!line.startsWith(QLatin1Char('"')))
        return line.section(QLatin1Char(' '), 0, 0);
    QString program;
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\') && i + 1 < line.size()) {
            program += line[++i];
        } else if (line[i] == QLatin1Char('"')) {
            break;
        } else {
            program += line[i];
        }
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool programExists(const QString& program) {
    if (program.isEmpty())
        return false;
    if (program.contains(QLatin1Char('/')))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The keys of a desktop entry's main group.
QHash<QString, QString> desktopEntryKeys(const QString& path) {
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        } else if (inMainGroup && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#'))) {
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(),
                        line.section(QLatin1Char('='), 1).trimmed());
        }
    }
    return keys;
}

// A desktop entry in `dir` that handles the scheme and whose program is there.
bool dirHandlesScheme(const QString& dir) {
    const QFileInfoList entries = QDir(dir).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files);
    for (const QFileInfo& file : entries) {
        const auto keys = desktopEntryKeys(file.absoluteFilePath());
        const QStringList mimeTypes = keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
        if (mimeTypes.contains(KIWA_SCHEME_MIME_TYPE) &&
            programExists(execProgram(keys.value(QStringLiteral("Exec")))))
            return true;
    }
    return false;
}

} // namespace

QString schemeHandlerDesktopEntry(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Kiwa\n"
                          "Comment=Opens Kiwa links\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n")
        .arg(quotedExec(executable), KIWA_SCHEME_MIME_TYPE);
}

SchemeRegistration registerSchemeHandler(const QString& executable, const QString& applicationsDir,
                                         const QStringList& searchDirs) {
    for (const QString& dir : searchDirs)
        if (dirHandlesScheme(dir))
            return SchemeRegistration::AlreadyPresent;
    if (!QDir().mkpath(applicationsDir)) {
        qCWarning(lcScheme) << "cannot create" << applicationsDir;
        return SchemeRegistration::Failed;
    }
    QSaveFile file(QDir(applicationsDir).filePath(QString(KIWA_SCHEME_DESKTOP_FILE)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        file.write(schemeHandlerDesktopEntry(executable).toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcScheme) << "cannot write the link handler entry:" << file.errorString();
        return SchemeRegistration::Failed;
    }
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!updater.isEmpty())
        QProcess::startDetached(updater, {applicationsDir});
    qCInfo(lcScheme) << "registered as the kiwa link handler";
    return SchemeRegistration::Written;
}

SchemeRegistration registerSchemeHandlerForThisApp() {
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (userDir.isEmpty())
        return SchemeRegistration::Failed;
    return registerSchemeHandler(QCoreApplication::applicationFilePath(), userDir, dirs);
}

QStringList kiwaLinksIn(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("kiwa://"), Qt::CaseInsensitive))
            links.append(argument);
    return links;
}

} // namespace kiwa::frame::navigation
