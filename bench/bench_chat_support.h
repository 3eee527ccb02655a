#pragma once

// What the offscreen benchmarks share: the members of the chat benchmarks' group chat, the process's
// resident memory, waiting for a drawn frame, and a main that runs them offscreen.

#include "records.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace kiwa::bench {

// Mika (the user, "p-me"), Juno and the agent Dezo.
inline QList<core::ImParticipantItem> chatParticipants() {
    QList<core::ImParticipantItem> out;
    const char* ids[] = {"p-me", "p-juno", "p-ai"};
    const char* types[] = {"USER", "USER", "AI_AGENT"};
    const char* names[] = {"Mika", "Juno", "Dezo"};
    for (int i = 0; i < 3; ++i) {
        core::ImParticipantItem p;
        p.participantId = QLatin1String(ids[i]);
        p.participantType = QLatin1String(types[i]);
        p.displayName = QLatin1String(names[i]);
        out.append(p);
    }
    return out;
}

// The resident memory of this process in MB (-1 when it cannot be read).
inline double vmRssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Waits for the view's next frame to be swapped; false after two seconds without one.
inline bool waitForFrame(QQuickView& view) {
    QEventLoop loop;
    bool swapped = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    return swapped;
}

// Runs the registered benchmarks in a GUI application, offscreen unless QT_QPA_PLATFORM says otherwise.
inline int runOffscreenBenchmarks(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kiwa::bench
