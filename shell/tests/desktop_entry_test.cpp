// The desktop entry and icons written into a temporary data folder, read back as a desktop would.
#include "desktop_entry.h"
#include "embedded_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa::shell;

namespace {

QByteArray productSvg() {
    return EmbeddedFiles(builtInEmbeddedTable())
        .readExact(QStringLiteral("/icons/kiwa.svg"))
        .value_or(QByteArray());
}

QString entryFile(const QTemporaryDir& home) {
    return home.filePath(QStringLiteral("applications/") + DESKTOP_ENTRY_FILE);
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString valueOf(const QByteArray& entry, const char* key) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith(QByteArray(key) + '='))
            return QString::fromUtf8(line.mid(qsizetype(qstrlen(key)) + 1));
    return {};
}

QString thisProgram() {
    return QCoreApplication::applicationFilePath();
}

TEST(DesktopEntry, WritesTheEntryAndEveryIconSize) {
    QTemporaryDir home;
    ASSERT_EQ(installDesktopEntry(home.path(), thisProgram(), productSvg()), DesktopEntryOutcome::Written);

    const QByteArray entry = read(entryFile(home));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_EQ(valueOf(entry, "Name"), QStringLiteral("Kiwa"));
    EXPECT_EQ(valueOf(entry, "Type"), QStringLiteral("Application"));
    EXPECT_TRUE(valueOf(entry, "Exec").endsWith(QStringLiteral(" %u")));
    EXPECT_EQ(execProgram(valueOf(entry, "Exec")), thisProgram());
    EXPECT_EQ(valueOf(entry, "Icon"), QStringLiteral("com.norvale.kiwa.desktop"));
    EXPECT_TRUE(valueOf(entry, "Categories").split(u';').contains(QStringLiteral("InstantMessaging")));
    EXPECT_EQ(valueOf(entry, "MimeType"), QStringLiteral("x-scheme-handler/kiwa;"));

    for (const int size : DESKTOP_ICON_SIZES) {
        const QImage icon(
            home.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/com.norvale.kiwa.desktop.png").arg(size)));
        ASSERT_FALSE(icon.isNull()) << size;
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_GT(qAlpha(icon.pixel(size / 2, size / 2)), 0) << "the product icon is drawn at " << size;
    }
    EXPECT_TRUE(desktopEntryIsValid(home.path()));
}

TEST(DesktopEntry, AValidEntryIsLeftAloneAndOneForAMissingProgramIsRewritten) {
    QTemporaryDir home;
    ASSERT_EQ(installDesktopEntry(home.path(), thisProgram(), productSvg()), DesktopEntryOutcome::Written);
    // The user's own touch stays while the entry still works.
    const QByteArray edited = read(entryFile(home)) + "X-Edited-By-User=true\n";
    write(entryFile(home), edited);
    EXPECT_EQ(installDesktopEntry(home.path(), thisProgram(), productSvg()),
              DesktopEntryOutcome::AlreadyValid);
    EXPECT_EQ(read(entryFile(home)), edited);

    // The hidden link-only entry of earlier versions goes, even beside a valid entry.
    const QString retired = home.filePath(QStringLiteral("applications/") + RETIRED_LINK_ENTRY_FILE);
    write(retired, "[Desktop Entry]\nNoDisplay=true\nMimeType=x-scheme-handler/kiwa;\n");
    EXPECT_EQ(installDesktopEntry(home.path(), thisProgram(), productSvg()),
              DesktopEntryOutcome::AlreadyValid);
    EXPECT_FALSE(QFileInfo::exists(retired));

    // The binary moved: the entry is written again for the program that runs now.
    write(entryFile(home), QByteArray(edited).replace(thisProgram().toUtf8(), "/nowhere/kiwa"));
    EXPECT_FALSE(desktopEntryIsValid(home.path()));
    EXPECT_EQ(installDesktopEntry(home.path(), thisProgram(), productSvg()), DesktopEntryOutcome::Written);
    EXPECT_EQ(execProgram(valueOf(read(entryFile(home)), "Exec")), thisProgram());

    // A missing icon size is drawn again too.
    ASSERT_TRUE(QFile::remove(
        home.filePath(QStringLiteral("icons/hicolor/48x48/apps/com.norvale.kiwa.desktop.png"))));
    EXPECT_EQ(installDesktopEntry(home.path(), thisProgram(), productSvg()), DesktopEntryOutcome::Written);
    EXPECT_TRUE(desktopEntryIsValid(home.path()));
}

TEST(DesktopEntry, ProgramPathsSurviveExecQuoting) {
    // Spaces, quotes, dollar, backquote, backslash and per cent each have their own escape.
    const char* paths[] = {"/opt/kiwa/bin/kiwa", "/home/a b/Kiwa App/kiwa",
                           "/tmp/x\"y/$HOME/`k`/back\\slash/100%/kiwa"};
    for (const char* path : paths) {
        const QString program = QString::fromUtf8(path);
        QString exec = valueOf(desktopEntryText(program).toUtf8(), "Exec");
        // The desktop reads the value as an escaped string first.
        exec.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        EXPECT_EQ(execProgram(exec), program) << path;
    }
}

TEST(DesktopEntry, TheDesktopFindsItAsTheKiwaLinkHandler) {
    QTemporaryDir home;
    ASSERT_EQ(installDesktopEntry(home.path(), thisProgram(), productSvg()), DesktopEntryOutcome::Written);
    ASSERT_TRUE(claimLinkScheme(home.filePath(QStringLiteral("config"))));
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (gio.isEmpty() && xdgMime.isEmpty())
        GTEST_SKIP() << "neither gio (Debian package libglib2.0-bin) nor xdg-mime (xdg-utils) is installed";

    QProcess query;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    query.setProcessEnvironment(env);
    query.setProcessChannelMode(QProcess::MergedChannels);
    if (!gio.isEmpty())
        query.start(gio, {QStringLiteral("mime"), QStringLiteral("x-scheme-handler/kiwa")});
    else
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("x-scheme-handler/kiwa")});
    ASSERT_TRUE(query.waitForFinished(30000));
    const QString answer = QString::fromUtf8(query.readAll());
    EXPECT_TRUE(answer.contains(DESKTOP_ENTRY_FILE)) << answer.toStdString();
}

TEST(DesktopEntry, ClaimingTheLinkSchemeKeepsTheUsersOwnChoicesAndOtherLines) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"", "[Default Applications]\nx-scheme-handler/kiwa=com.norvale.kiwa.desktop.desktop\n\n"
             "[Added Associations]\nx-scheme-handler/kiwa=com.norvale.kiwa.desktop.desktop;\n"},
        // Someone else's default stays; we are only added to the list.
        {"[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/kiwa=other.desktop\n\n"
         "[Added Associations]\nx-scheme-handler/kiwa=other.desktop;\n",
         "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/kiwa=other.desktop\n\n"
         "[Added Associations]\nx-scheme-handler/kiwa=other.desktop;com.norvale.kiwa.desktop.desktop;\n"},
        // Already ours: nothing changes.
        {"[Default Applications]\nx-scheme-handler/kiwa=com.norvale.kiwa.desktop.desktop\n"
         "[Added Associations]\nx-scheme-handler/kiwa=com.norvale.kiwa.desktop.desktop;\n",
         "[Default Applications]\nx-scheme-handler/kiwa=com.norvale.kiwa.desktop.desktop\n"
         "[Added Associations]\nx-scheme-handler/kiwa=com.norvale.kiwa.desktop.desktop;\n"},
    };
    for (const Case& c : cases) {
        QTemporaryDir config;
        const QString list = config.filePath(QStringLiteral("mimeapps.list"));
        if (*c.before != 0)
            write(list, c.before);
        ASSERT_TRUE(claimLinkScheme(config.path()));
        EXPECT_EQ(read(list).toStdString(), std::string(c.after));
    }
}

} // namespace
