#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlError>
#include <QString>

class QQmlEngine;

namespace kiwa::core {
class Analytics;
}

namespace kiwa::frame {

inline constexpr qsizetype ERROR_STACK_MAX_CHARS = 2000;

struct ScriptError {
    QString message;
    QString name;
    QString stack;
    QString componentStack;
};

// Reports one "app_js_error" event; both stacks are cut to 2000 characters.
void reportScriptError(core::Analytics* analytics, const ScriptError& error, bool isFatal,
                       const QString& source);

// Stands around the screen stack: a screen that fails to build replaces the stack with the boot
// spinner and is reported once, instead of leaving a broken or blank window.
class ErrorBoundary : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool tripped READ tripped NOTIFY trippedChanged)
public:
    explicit ErrorBoundary(core::Analytics* analytics, QObject* parent = nullptr);

    bool tripped() const { return m_tripped; }
    // `componentStack` names the screen that failed; the last engine error gives the message.
    Q_INVOKABLE void reportRenderError(const QString& componentStack);
    void reportRenderError(const ScriptError& error);
    void rememberEngineError(const QQmlError& error) { m_lastEngineError = error; }

Q_SIGNALS:
    void trippedChanged();

private:
    core::Analytics* m_analytics;
    bool m_tripped = false;
    QQmlError m_lastEngineError;
};

// The engine's warning stream is the runtime's global error hook: every script error is reported
// (not fatal), then the warnings still reach the log as before.
class GlobalErrorHandler : public QObject {
    Q_OBJECT
public:
    GlobalErrorHandler(QQmlEngine& engine, core::Analytics* analytics, ErrorBoundary* boundary,
                       QObject* parent = nullptr);

private:
    void onWarnings(const QList<QQmlError>& warnings);

    core::Analytics* m_analytics;
    QPointer<ErrorBoundary> m_boundary;
};

} // namespace kiwa::frame
