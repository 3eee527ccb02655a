#include "process_control.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>

namespace kiwa::shell {

Q_LOGGING_CATEGORY(lcProcess, "kiwa.shell.process")

bool ProcessControl::restart() {
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), args)) {
        qCWarning(lcProcess) << "restart failed: could not start a new process";
        return false;
    }
    qCInfo(lcProcess) << "restarting";
    QCoreApplication::quit();
    return true;
}

} // namespace kiwa::shell
