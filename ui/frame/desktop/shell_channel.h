#pragma once

// The interface's side of the host's command bridge, for C++ callers: the same invokable
// `invoke(command, args)` and `shellEvent(window, event, payload)` signal that a page uses, without
// including any host header. Commands are best effort: a rejection is logged and reported through
// commandRejected, never thrown back at the caller.

#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <memory>

class QJSEngine;

namespace kiwa::frame {

class ShellChannel : public QObject {
    Q_OBJECT
public:
    // `bridge` may be null (not in the desktop shell): then nothing is sent and nothing arrives.
    explicit ShellChannel(QObject* bridge, QObject* parent = nullptr);
    ~ShellChannel() override;

    void send(const QString& command, const QJsonObject& args = {});

    // Called by the rejection handler attached to a command's promise.
    Q_INVOKABLE void reportRejection(const QString& command, const QString& reason);

Q_SIGNALS:
    // A shell event addressed to the main window.
    void eventReceived(const QString& event, const QJsonValue& payload);
    void commandRejected(const QString& command, const QString& reason);

private Q_SLOTS:
    void onShellEvent(const QString& window, const QString& event, const QJsonValue& payload);

private:
    QJSEngine* argumentEngine();
    void watch(QJSValue promise, const QString& command);

    QPointer<QObject> m_bridge;
    std::unique_ptr<QJSEngine> m_ownEngine;
    QJSEngine* m_watchEngine = nullptr;
    QJSValue m_rejectionHandlerFactory;
};

} // namespace kiwa::frame
