#pragma once

// What the chat benchmarks share: the members of their group chat and a main that runs them offscreen.

#include "records.h"

#include <QGuiApplication>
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
