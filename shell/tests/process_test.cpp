// Starts the real kiwa executable (offscreen, with its own data folder) to check what only a whole
// process can show: one instance per user, recovery from a crashed instance, the start-up figure.
#include "test_paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// KiwaProcess launches the program with its data and configuration folders inside the given
// directory and the offscreen platform. Two objects given the same directory therefore share one
// profile, and different directories stay independent. Output is accumulated in m_output so
// several waitFor calls can match against everything printed so far.
class KiwaProcess {
public:
    explicit KiwaProcess(const QString& dataHome, QStringList args = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        // Its link-handler claim goes there too, not into the account's own configuration.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(env);
        // With the channels merged, waitFor and output() see a message whichever stream the
        // program writes it to.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(kiwa::testing::paths::kiwaBinary(), args);
    }
    // A process still running, for example after a failed assertion, is killed here so it cannot
    // keep the profile's single-instance channel occupied for a later test.
    ~KiwaProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Reads output until `needle` appears or the process ends.
    bool waitFor(const QByteArray& needle, int timeoutMs = 20000) {
        QElapsedTimer timer;
        timer.start();
        // Polls in 100 ms slices. The buffer is checked before each read, so text that has already
        // arrived returns at once. Once the process has exited, one last readAll picks up what it
        // printed before ending, and the loop stops without waiting out the timeout.
        while (!m_output.contains(needle) && timer.elapsed() < timeoutMs) {
            if (m_process.state() == QProcess::NotRunning) {
                m_output += m_process.readAll();
                break;
            }
            m_process.waitForReadyRead(100);
            m_output += m_process.readAll();
        }
        return m_output.contains(needle);
    }
    // Returns false on timeout. The process is then still running, and the destructor kills it.
    bool finish(int timeoutMs = 20000) {
        const bool done = m_process.waitForFinished(timeoutMs);
        m_output += m_process.readAll();
        return done;
    }
    // SIGKILL ends the process without any shutdown code running, so whatever it had set up for
    // single-instance detection is left behind as a crashed instance would leave it.
    void crash() {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(5000);
    }
    QProcess& process() { return m_process; }
    const QByteArray& output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The first instance must reach its first frame and register its desktop files under the temporary
// data folder before the second instance starts with the same folder.
TEST(KiwaProcess, ASecondStartBringsTheFirstForwardAndExits) {
    QTemporaryDir home;
    KiwaProcess first(home.path());
    ASSERT_TRUE(first.waitFor("first frame")) << first.output().toStdString();
    // It has made itself known to the desktop: entry (with the link handler) and icon.
    EXPECT_TRUE(
        QFile::exists(home.filePath(QStringLiteral("applications/com.norvale.kiwa.desktop.desktop"))));
    EXPECT_TRUE(QFile::exists(
        home.filePath(QStringLiteral("icons/hicolor/256x256/apps/com.norvale.kiwa.desktop.png"))));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("config/mimeapps.list"))));

    // The second start must exit on its own with code 0 and report the running instance without
    // ever drawing a frame.
    KiwaProcess second(home.path());
    ASSERT_TRUE(second.finish()) << "second instance kept running";
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_TRUE(second.output().contains("already running")) << second.output().toStdString();
    EXPECT_FALSE(second.output().contains("first frame"));

    // The first instance logs the activation only after the second has contacted it, and it stays
    // running.
    EXPECT_TRUE(first.waitFor("bringing the main window forward")) << first.output().toStdString();
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(KiwaProcess, AStaleChannelFromACrashedInstanceIsTakenOver) {
    QTemporaryDir home;
    {
        // The inner scope destroys the killed process object before the next start, so the next
        // start finds the remains of a dead instance and not a live one.
        KiwaProcess crashed(home.path());
        ASSERT_TRUE(crashed.waitFor("first frame")) << crashed.output().toStdString();
        crashed.crash();
    }
    KiwaProcess next(home.path());
    EXPECT_TRUE(next.waitFor("first frame")) << next.output().toStdString();
    EXPECT_FALSE(next.output().contains("already running"));
}

// Different data folders count as different profiles, so the second start must not find the first.
TEST(KiwaProcess, SeparateProfilesRunSideBySide) {
    QTemporaryDir homeA, homeB;
    KiwaProcess a(homeA.path());
    ASSERT_TRUE(a.waitFor("first frame"));
    KiwaProcess b(homeB.path());
    EXPECT_TRUE(b.waitFor("first frame")) << b.output().toStdString();
}

TEST(KiwaProcess, PrintsTheStartupFigureAndQuits) {
    QTemporaryDir home;
    // With this flag the program prints a line such as "startup-ms 412" and exits by itself, so
    // finish() is used instead of waitFor().
    KiwaProcess kiwa(home.path(), {QStringLiteral("--print-startup-ms")});
    ASSERT_TRUE(kiwa.finish());
    EXPECT_EQ(kiwa.process().exitCode(), 0);
    const auto match =
        QRegularExpression(QStringLiteral(R"(startup-ms (\d+))")).match(QString::fromUtf8(kiwa.output()));
    ASSERT_TRUE(match.hasMatch()) << kiwa.output().toStdString();
    EXPECT_GT(match.captured(1).toInt(), 0);
    EXPECT_FALSE(kiwa.output().contains("interface failed to load")) << kiwa.output().toStdString();
    EXPECT_FALSE(kiwa.output().contains("qrc:/")) << kiwa.output().toStdString(); // no QML warnings
}

TEST(KiwaProcess, WritesItsLogFileUnderTheApplicationFolder) {
    QTemporaryDir home;
    {
        KiwaProcess kiwa(home.path(), {QStringLiteral("--print-startup-ms")});
        ASSERT_TRUE(kiwa.finish());
    }
    // The log is read only after the inner scope has ended, so the process has exited before the
    // file is opened.
    QFile log(home.filePath(QStringLiteral("com.norvale.kiwa.desktop/logs/Kiwa.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("first frame"));
}

} // namespace
