#pragma once

// The command bridge to the native shell, the singleton ShellBridge of Kiwa.Shell. The shell hands
// its bridge to each engine it creates (setBridge) before loading QML; the shell knows nothing of the
// interface's own singletons, so it keeps this one to itself.

#include "desktop_toasts.h"
#include "shell_bridge.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqml.h>

struct ShellBridgeSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::shell::ShellBridge)
    QML_NAMED_ELEMENT(ShellBridge)
    QML_SINGLETON
public:
    static void setBridge(QQmlEngine& engine, kiwa::shell::ShellBridge* bridge) {
        engine.setProperty(key, QVariant::fromValue(QPointer<QObject>(bridge)));
    }
    static kiwa::shell::ShellBridge* create(QQmlEngine*, QJSEngine* engine) {
        auto* bridge =
            qobject_cast<kiwa::shell::ShellBridge*>(engine->property(key).value<QPointer<QObject>>().data());
        if (bridge)
            QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
        return bridge;
    }

private:
    static constexpr const char* key = "_kiwa_shell_bridge";
};

// What a toast calls when it is clicked or closed; the shell creates one per toast.
struct ToastHandleType {
    Q_GADGET
    QML_FOREIGN(kiwa::shell::ToastHandle)
    QML_NAMED_ELEMENT(ToastHandle)
    QML_UNCREATABLE("the shell creates one per toast")
};
