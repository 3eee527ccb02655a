#include "shell_channel.h"

#include <QJSEngine>
#include <QLoggingCategory>

namespace kiwa::frame {

Q_LOGGING_CATEGORY(lcShellChannel, "kiwa.frame.desktop.shell")

ShellChannel::ShellChannel(QObject* bridge, QObject* parent)
    : QObject(parent)
    , m_bridge(bridge) {
    if (m_bridge) {
        connect(m_bridge, SIGNAL(shellEvent(QString, QString, QJsonValue)), this,
                SLOT(onShellEvent(QString, QString, QJsonValue)));
    }
}

ShellChannel::~ShellChannel() = default;

QJSEngine* ShellChannel::argumentEngine() {
    // The page's engine when the bridge is already known to one; otherwise a private engine, only
    // to carry the argument object across.
    if (QJSEngine* engine = qjsEngine(m_bridge.data()))
        return engine;
    if (!m_ownEngine)
        m_ownEngine = std::make_unique<QJSEngine>();
    return m_ownEngine.get();
}

void ShellChannel::send(const QString& command, const QJsonObject& args) {
    if (!m_bridge)
        return;
    const QJSValue jsArgs = argumentEngine()->toScriptValue(args);
    QJSValue promise;
    const bool invoked = QMetaObject::invokeMethod(m_bridge.data(), "invoke", Qt::DirectConnection,
                                                   Q_RETURN_ARG(QJSValue, promise), Q_ARG(QString, command),
                                                   Q_ARG(QJSValue, jsArgs));
    if (!invoked) {
        reportRejection(command, QStringLiteral("the bridge has no invoke(command, args)"));
        return;
    }
    watch(promise, command);
}

void ShellChannel::watch(QJSValue promise, const QString& command) {
    // Without a page engine the bridge runs the command but can hand back no promise.
    QJSEngine* engine = qjsEngine(m_bridge.data());
    const QJSValue then = promise.property(QStringLiteral("then"));
    if (engine == nullptr || !then.isCallable())
        return;
    if (m_watchEngine != engine) {
        m_watchEngine = engine;
        QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
        m_rejectionHandlerFactory = engine->evaluate(
            QStringLiteral("(function (channel, command) {"
                           "  return function (reason) { channel.reportRejection(command, String(reason)); };"
                           "})"));
    }
    const QJSValue onRejected = m_rejectionHandlerFactory.call({engine->newQObject(this), QJSValue(command)});
    then.callWithInstance(promise, {QJSValue(QJSValue::UndefinedValue), onRejected});
}

void ShellChannel::reportRejection(const QString& command, const QString& reason) {
    qCWarning(lcShellChannel) << "shell command" << command << "failed:" << reason;
    Q_EMIT commandRejected(command, reason);
}

void ShellChannel::onShellEvent(const QString& window, const QString& event, const QJsonValue& payload) {
    if (window == QLatin1String("main"))
        Q_EMIT eventReceived(event, payload);
}

} // namespace kiwa::frame
