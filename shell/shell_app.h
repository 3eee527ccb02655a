#pragma once

#include "platform/platform.h"

#include <QUrl>

#include <functional>

class QQmlEngine;
class QWindow;

namespace kiwa::shell {

struct AppContext;
class LinkOpener;
class ProcessControl;
class ShellBridge;
class SingleInstance;
class Updater;

// What the shell offers the interface it hosts.
struct ShellServices {
    const AppContext* context = nullptr;
    ShellFlavour flavour = ShellFlavour::TrayDesktop;
    ShellBridge* bridge = nullptr;
    LinkOpener* links = nullptr;
    ProcessControl* process = nullptr;
    Updater* updater = nullptr;
    Platform* platform = nullptr;
    QWindow* mainWindow = nullptr;
    // Its argumentReceived carries what a second start was opened with (a "kiwa://" link).
    SingleInstance* instance = nullptr;
};

// What main.cpp hands the shell: the interface's root QML and an installer that registers the
// interface's composition root into the engine before the root is loaded.
struct ShellOptions {
    QUrl interfaceRoot;
    std::function<void(QQmlEngine&, const ShellServices&)> installInterface;
};

// Builds and runs the application; returns the process exit status when the event loop ends.
int run(int argc, char** argv, const ShellOptions& options);

} // namespace kiwa::shell
