/*
 * Turns QML engine warnings and screen build failures into "app_js_error" analytics events.
 * `GlobalErrorHandler` receives each batch of engine warnings, gives every warning to the
 * `ErrorBoundary`, and reports those that read like thrown errors as non-fatal. When a screen
 * fails to build, the boundary uses the last warning it was given to report a single fatal error,
 * then trips.
 */
#include "error_reporting.h"

#include "analytics.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QRegularExpression>

namespace kiwa::frame {

namespace {
// The colon must not be the first character, and the head must be one word ending in "Error". For
// example, "TypeError: x" gives "TypeError", while "Binding loop: …" or "My Error: …" give
// "Error".
QString errorNameOf(const QString& description) {
    // Script errors read "TypeError: …"; anything else is a component error.
    const qsizetype colon = description.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        const QString head = description.left(colon).trimmed();
        if (head.endsWith(QLatin1String("Error")) && !head.contains(QLatin1Char(' '))) {
            return head;
        }
    }
    return QStringLiteral("Error");
}

bool isThrownError(const QString& description) {
    // Anchored at the start of the trimmed text. `\w*` also allows a bare "Error: ".
    static const QRegularExpression thrown(QStringLiteral(R"(^\w*Error: )"));
    return thrown.match(description.trimmed()).hasMatch();
}

// The stack is the warning's full string form, so it includes the location that the description
// lacks.
ScriptError scriptErrorOf(const QQmlError& error) {
    ScriptError out;
    out.message = error.description().trimmed();
    out.name = errorNameOf(out.message);
    out.stack = error.toString();
    return out;
}
} // namespace

// With no analytics the event is dropped. An empty or whitespace-only message is replaced by the
// error's name.
void reportScriptError(core::Analytics* analytics, const ScriptError& error, bool isFatal,
                       const QString& source) {
    if (!analytics) {
        return;
    }
    const QString message = error.message.trimmed().isEmpty() ? error.name : error.message.trimmed();
    analytics->safeTrack(
        QStringLiteral("app_js_error"),
        {{QStringLiteral("error_message"), message},
         {QStringLiteral("error_name"), error.name},
         {QStringLiteral("error_stack"), error.stack.left(ERROR_STACK_MAX_CHARS)},
         {QStringLiteral("is_fatal"), isFatal},
         {QStringLiteral("source"), source},
         {QStringLiteral("component_stack"), error.componentStack.left(ERROR_STACK_MAX_CHARS)}});
}

ErrorBoundary::ErrorBoundary(core::Analytics* analytics, QObject* parent)
    : QObject(parent)
    , m_analytics(analytics) {}

// With no remembered warning, a fixed message and the name "Error" are reported instead.
void ErrorBoundary::reportRenderError(const QString& componentStack) {
    ScriptError error = m_lastEngineError.isValid()
                            ? scriptErrorOf(m_lastEngineError)
                            : ScriptError{QStringLiteral("screen failed to load"), QStringLiteral("Error"),
                                          QString(), QString()};
    error.componentStack = componentStack;
    reportRenderError(error);
}

void ErrorBoundary::reportRenderError(const ScriptError& error) {
    // Only the first failure is reported, and `trippedChanged` is emitted just once.
    if (m_tripped) {
        return;
    }
    m_tripped = true;
    reportScriptError(m_analytics, error, true, QStringLiteral("error_boundary"));
    Q_EMIT trippedChanged();
}

GlobalErrorHandler::GlobalErrorHandler(QQmlEngine& engine, core::Analytics* analytics,
                                       ErrorBoundary* boundary, QObject* parent)
    : QObject(parent)
    , m_analytics(analytics)
    , m_boundary(boundary) {
    // Keep the default output: the warnings still go to the log after they are reported.
    engine.setOutputWarningsToStandardError(true);
    connect(&engine, &QQmlEngine::warnings, this, &GlobalErrorHandler::onWarnings);
}

// Every warning is remembered, not only thrown errors, so the boundary's message comes from the
// latest warning of any kind.
void GlobalErrorHandler::onWarnings(const QList<QQmlError>& warnings) {
    for (const QQmlError& warning : warnings) {
        if (m_boundary) {
            m_boundary->rememberEngineError(warning);
        }
        // Binding loops and similar notices are not script errors; thrown errors read "TypeError: …".
        if (isThrownError(warning.description())) {
            reportScriptError(m_analytics, scriptErrorOf(warning), false, QStringLiteral("global_handler"));
        }
    }
}

} // namespace kiwa::frame
