/*
 * Restarts the application by starting a detached copy of itself and then ending the current
 * process. The old pid travels in KIWA_RESTART_OF from restart() to waitForRestartedPredecessor(),
 * which reads it in the new process and waits for the old one to exit.
 */
#include "process_control.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QThread>
#include <csignal>

namespace kiwa::shell {

Q_LOGGING_CATEGORY(lcProcess, "kiwa.shell.process")

ProcessControl::ProcessControl(QString program, std::function<void()> quit)
    : m_program(std::move(program))
    , m_quit(std::move(quit)) {}

QString ProcessControl::program() const {
    // An explicit program wins; next comes an executable named by KIWA_LAUNCHER; last comes this
    // binary.
    if (!m_program.isEmpty())
        return m_program;
    // Started through the launcher: it follows `current`, which an update may have moved on.
    const QString launcher = qEnvironmentVariable("KIWA_LAUNCHER");
    if (!launcher.isEmpty() && QFileInfo(launcher).isExecutable())
        return launcher;
    return QCoreApplication::applicationFilePath();
}

bool ProcessControl::restart() {
    QProcess next;
    next.setProgram(program());
    // mid(1) drops the program name, leaving only the user's arguments.
    next.setArguments(QCoreApplication::arguments().mid(1));
    // The new process waits for this one to be gone before it claims the single-instance channel.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KIWA_RESTART_OF"),
                       QString::number(QCoreApplication::applicationPid()));
    next.setProcessEnvironment(environment);
    if (!next.startDetached()) {
        qCWarning(lcProcess) << "restart failed: could not start a new process";
        return false;
    }
    qCInfo(lcProcess) << "restarting";
    // The quit comes only after the new process has started; on failure this one keeps running.
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
    return true;
}

void waitForRestartedPredecessor() {
    bool ok = false;
    const qint64 pid = qEnvironmentVariable("KIWA_RESTART_OF").toLongLong(&ok);
    qunsetenv("KIWA_RESTART_OF");
    // A missing or unparsable value, or a pid equal to this process's own, means there is nothing
    // to wait for.
    if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
        return;
    QDeadlineTimer deadline(RESTART_WAIT_MS);
    // Signal 0 only tests that the process exists. Polling every 20 ms gives up after
    // RESTART_WAIT_MS, about 500 polls.
    while (::kill(pid_t(pid), 0) == 0 && !deadline.hasExpired())
        QThread::msleep(20);
}

} // namespace kiwa::shell
