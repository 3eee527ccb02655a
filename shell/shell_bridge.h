#pragma once

#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

namespace kiwa::shell {

class ShellCommands;

inline constexpr char EVENT_OPEN_CONVERSATION[] = "tray://open-conversation";
inline constexpr char EVENT_TRAY_PREVIEW_DATA[] = "tray-preview-data";

// The one seam between the interface and the shell: exactly eight named commands with named JSON
// arguments, and shell events. Bad arguments are rejected with an "invalid args" text; unknown
// command names are rejected; a known command always resolves.
class ShellBridge : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool ok = true;
        QJsonValue value;   // the result when ok (null for commands without one)
        QString rejection;  // the reason when not ok
    };

    ShellBridge(ShellCommands& commands, QObject* parent = nullptr);

    // C++ callers.
    Outcome call(const QString& command, const QJsonObject& args);

    // QML callers: returns a Promise that resolves with the result or rejects with the text.
    Q_INVOKABLE QJSValue invoke(const QString& command, const QJSValue& args = QJSValue());

    // Sends an event to the windows that listen. `window` is "main" or "tray-preview".
    void emitEvent(const QString& window, const QString& event, const QJsonValue& payload);

Q_SIGNALS:
    // QML listens to this and filters by its own window label.
    void shellEvent(const QString& window, const QString& event, const QJsonValue& payload);

private:
    ShellCommands& m_commands;
};

} // namespace kiwa::shell
