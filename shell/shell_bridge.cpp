/*
 * Connects the interface to the shell through a fixed table of eight command names. Each entry
 * reads its JSON arguments through an ArgReader and calls the matching ShellCommands operation
 * only when every argument converted. call looks up the name, runs the entry and turns the
 * reader's first error into a rejection text. invoke adapts call for QML by converting the script
 * arguments and wrapping the outcome in a resolved or rejected Promise, while emitEvent only
 * re-emits events as a signal.
 */
#include "shell_bridge.h"

#include "shell_commands.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <functional>

namespace kiwa::shell {

namespace {

// Renders a wrong value for the rejection text. A Double 3 gives "number 3", and a String x gives
// "string "x"" with the quotes included.
QString describe(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        return QStringLiteral("nothing");
    case QJsonValue::Bool:
        return QStringLiteral("boolean `%1`")
            .arg(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QJsonValue::Double:
        return QStringLiteral("number %1").arg(value.toDouble());
    case QJsonValue::String:
        return QStringLiteral("string \"%1\"").arg(value.toString());
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    }
    // Reached only when the type lies outside the switched cases.
    return QStringLiteral("a value");
}

// Reads named arguments by declared type; the first problem becomes the rejection text.
class ArgReader {
public:
    ArgReader(const QString& command, const QJsonObject& args)
        : m_command(command)
        , m_args(args) {}

    // Each reader returns a harmless default on failure (false, 0 or an empty string), so a
    // handler can read every argument before it checks ok.
    bool boolean(const char* name) {
        const auto v = m_args.value(QLatin1String(name));
        if (!v.isBool()) {
            fail(name, v, "a boolean");
            return false;
        }
        return v.toBool();
    }
    double number(const char* name) {
        const auto v = m_args.value(QLatin1String(name));
        if (!v.isDouble()) {
            fail(name, v, "a 64-bit float");
            return 0;
        }
        return v.toDouble();
    }
    QString string(const char* name) {
        const auto v = m_args.value(QLatin1String(name));
        if (!v.isString()) {
            fail(name, v, "a string");
            return {};
        }
        return v.toString();
    }
    // A missing or null key is not an error and yields nullopt; only a value of another type
    // fails.
    std::optional<QString> optionalString(const char* name) {
        const auto v = m_args.value(QLatin1String(name));
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        if (!v.isString()) {
            fail(name, v, "a string or null");
            return std::nullopt;
        }
        return v.toString();
    }
    QJsonValue json(const char* name) {
        const auto v = m_args.value(QLatin1String(name));
        // Only a missing key fails here; an explicit JSON null is accepted as a payload. The value
        // is returned even on failure.
        if (v.isUndefined()) {
            fail(name, v, "a JSON value");
        }
        return v;
    }

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    void fail(const char* name, const QJsonValue& got, const char* expected) {
        // Only the first failure is kept, so later reads cannot overwrite it. For
        // show_desktop_toast with neither title nor body, the text names title.
        if (!m_error.isEmpty()) {
            return;
        }
        const QString reason =
            got.isUndefined()
                ? QStringLiteral("missing required key %1").arg(QLatin1String(name))
                : QStringLiteral("invalid type: %1, expected %2").arg(describe(got), QLatin1String(expected));
        // A missing payload for set_tray_preview gives "invalid args `payload` for command
        // `set_tray_preview`: missing required key payload".
        m_error = QStringLiteral("invalid args `%1` for command `%2`: %3")
                      .arg(QLatin1String(name), m_command, reason);
    }

    QString m_command;
    QJsonObject m_args;
    QString m_error;
};

using Handler = std::function<QJsonValue(ShellCommands&, ArgReader&)>;

// Each handler reads its arguments first and runs the operation only when all of them converted.
const QHash<QString, Handler>& handlers() {
    // The table is built once, on first use. Keys the command does not read are ignored, so extra
    // arguments never cause a rejection.
    static const QHash<QString, Handler> table{
        {QStringLiteral("set_tray_alert"),
         [](ShellCommands& c, ArgReader& a) {
             const bool alert = a.boolean("alert");
             if (a.ok()) {
                 c.set_tray_alert(alert);
             }
             // Null is returned even after a failed read; call discards the value whenever the
             // reader is not ok.
             return QJsonValue(QJsonValue::Null);
         }},
        {QStringLiteral("set_tray_preview"),
         [](ShellCommands& c, ArgReader& a) {
             const auto payload = a.json("payload");
             if (a.ok()) {
                 c.set_tray_preview(payload);
             }
             return QJsonValue(QJsonValue::Null);
         }},
        {QStringLiteral("get_tray_preview"),
         [](ShellCommands& c, ArgReader&) { return c.get_tray_preview(); }},
        {QStringLiteral("tray_preview_ready"),
         [](ShellCommands& c, ArgReader& a) {
             const double width = a.number("width");
             const double height = a.number("height");
             if (a.ok()) {
                 c.tray_preview_ready(width, height);
             }
             return QJsonValue(QJsonValue::Null);
         }},
        {QStringLiteral("tray_preview_mouse"),
         [](ShellCommands& c, ArgReader& a) {
             const bool inside = a.boolean("inside");
             if (a.ok()) {
                 c.tray_preview_mouse(inside);
             }
             return QJsonValue(QJsonValue::Null);
         }},
        {QStringLiteral("tray_preview_open"),
         [](ShellCommands& c, ArgReader& a) {
             const auto id = a.string("conversationId");
             const auto type = a.string("conversationType");
             if (a.ok()) {
                 c.tray_preview_open(id, type);
             }
             return QJsonValue(QJsonValue::Null);
         }},
        {QStringLiteral("tray_preview_ignore"),
         [](ShellCommands& c, ArgReader&) {
             c.tray_preview_ignore();
             return QJsonValue(QJsonValue::Null);
         }},
        {QStringLiteral("show_desktop_toast"),
         [](ShellCommands& c, ArgReader& a) {
             const auto title = a.string("title");
             const auto body = a.string("body");
             const auto id = a.optionalString("conversationId");
             // All five reads run before the single ok check, so the rejection reports the first
             // problem in read order.
             const auto type = a.optionalString("conversationType");
             const auto icon = a.optionalString("icon");
             if (a.ok()) {
                 c.show_desktop_toast(title, body, id, type, icon);
             }
             return QJsonValue(QJsonValue::Null);
         }},
    };
    return table;
}

} // namespace

ShellBridge::ShellBridge(ShellCommands& commands, QObject* parent)
    : QObject(parent)
    , m_commands(commands) {}

ShellBridge::Outcome ShellBridge::call(const QString& command, const QJsonObject& args) {
    // An unknown name is rejected as "command <name> not found" before any argument is read.
    const auto handler = handlers().constFind(command);
    if (handler == handlers().constEnd()) {
        return {false, {}, QStringLiteral("command %1 not found").arg(command)};
    }
    ArgReader reader(command, args);
    QJsonValue result = (*handler)(m_commands, reader);
    if (!reader.ok()) {
        return {false, {}, reader.error()};
    }
    return {true, result, {}};
}

QJSValue ShellBridge::invoke(const QString& command, const QJSValue& args) {
    QJSEngine* engine = qjsEngine(this);
    // Anything that is not an object, including the default undefined, becomes an empty object, so
    // commands with required keys then reject for a missing key.
    const QJsonObject object =
        args.isObject() ? QJsonObject::fromVariantMap(args.toVariant().toMap()) : QJsonObject();
    // The command runs before the engine check, so it takes effect even when no engine is found;
    // the caller then gets an undefined value instead of a Promise.
    const Outcome outcome = call(command, object);
    if (engine == nullptr) {
        return {};
    }
    QJSValue promise = engine->globalObject().property(QStringLiteral("Promise"));
    if (outcome.ok) {
        // resolve and reject are called with Promise as their this value, which they need in order
        // to build the result Promise.
        return promise.property(QStringLiteral("resolve"))
            .callWithInstance(promise, {engine->toScriptValue(outcome.value.toVariant())});
    }
    return promise.property(QStringLiteral("reject"))
        .callWithInstance(promise, {QJSValue(outcome.rejection)});
}

void ShellBridge::emitEvent(const QString& window, const QString& event, const QJsonValue& payload) {
    // Every listener receives every event; each QML window compares the window argument with its
    // own label.
    Q_EMIT shellEvent(window, event, payload);
}

} // namespace kiwa::shell
