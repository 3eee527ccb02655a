#include "shell_bridge.h"
#include "shell_commands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kiwa::shell;

namespace {

// Records which operation ran with which converted arguments.
class RecordingCommands : public ShellCommands {
public:
    QStringList calls;
    QJsonValue stored = QJsonValue(QJsonValue::Null);

    void set_tray_alert(bool alert) override { calls << QStringLiteral("alert:%1").arg(alert); }
    void set_tray_preview(const QJsonValue& payload) override {
        stored = payload;
        calls << QStringLiteral("preview");
    }
    QJsonValue get_tray_preview() override { return stored; }
    void tray_preview_ready(double w, double h) override {
        calls << QStringLiteral("ready:%1x%2").arg(w).arg(h);
    }
    void tray_preview_mouse(bool inside) override { calls << QStringLiteral("mouse:%1").arg(inside); }
    void tray_preview_open(const QString& id, const QString& type) override {
        calls << QStringLiteral("open:%1:%2").arg(id, type);
    }
    void tray_preview_ignore() override { calls << QStringLiteral("ignore"); }
    void show_desktop_toast(const QString& title, const QString& body, const std::optional<QString>& id,
                            const std::optional<QString>& type, const std::optional<QString>& icon) override {
        calls << QStringLiteral("toast:%1:%2:%3:%4%5")
                     .arg(title, body, id.value_or(QStringLiteral("-")), type.value_or(QStringLiteral("-")),
                          icon ? QStringLiteral(":") + *icon : QString());
    }
};

QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

struct AcceptCase {
    const char* command;
    const char* args;
    const char* expectedCall;
};

class BridgeAccepts : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(BridgeAccepts, ConvertsArgumentsAndRunsTheOperation) {
    RecordingCommands commands;
    ShellBridge bridge(commands);
    const auto& c = GetParam();
    const auto outcome = bridge.call(QString::fromLatin1(c.command), obj(c.args));
    ASSERT_TRUE(outcome.ok) << outcome.rejection.toStdString();
    EXPECT_TRUE(outcome.value.isNull());
    ASSERT_EQ(commands.calls.size(), 1);
    EXPECT_EQ(commands.calls.first().toStdString(), c.expectedCall);
}

INSTANTIATE_TEST_SUITE_P(
    EightCommands, BridgeAccepts,
    ::testing::Values(
        AcceptCase{"set_tray_alert", R"({"alert":true})", "alert:1"},
        AcceptCase{"set_tray_preview", R"({"payload":{"items":[]}})", "preview"},
        AcceptCase{"tray_preview_ready", R"({"width":264,"height":180.5})", "ready:264x180.5"},
        AcceptCase{"tray_preview_mouse", R"({"inside":false})", "mouse:0"},
        AcceptCase{"tray_preview_open", R"({"conversationId":"c1","conversationType":"GROUP"})",
                   "open:c1:GROUP"},
        AcceptCase{"tray_preview_ignore", R"({})", "ignore"},
        AcceptCase{"show_desktop_toast", R"({"title":"T","body":"B","conversationId":null})",
                   "toast:T:B:-:-"},
        AcceptCase{"show_desktop_toast", R"({"title":"T","body":"B"})", "toast:T:B:-:-"},
        AcceptCase{"show_desktop_toast",
                   R"({"title":"T","body":"B","conversationId":"c","conversationType":"DIRECT_AI"})",
                   "toast:T:B:c:DIRECT_AI"},
        AcceptCase{"show_desktop_toast", R"({"title":"T","body":"B","icon":"data:image/png;base64,AA=="})",
                   "toast:T:B:-:-:data:image/png;base64,AA=="},
        // Extra keys are ignored, as a named-argument bridge does.
        AcceptCase{"set_tray_alert", R"({"alert":false,"extra":1})", "alert:0"}));

struct RejectCase {
    const char* command;
    const char* args;
    const char* argument; // named in the rejection, empty for unknown commands
};

class BridgeRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(BridgeRejects, NamesTheArgumentThenTheCommandAndRunsNothing) {
    RecordingCommands commands;
    ShellBridge bridge(commands);
    const auto& c = GetParam();
    const auto outcome = bridge.call(QString::fromLatin1(c.command), obj(c.args));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(commands.calls.isEmpty());
    if (*c.argument != '\0') {
        const QString expectedStart = QStringLiteral("invalid args `%1` for command `%2`")
                                          .arg(QLatin1String(c.argument), QLatin1String(c.command));
        EXPECT_TRUE(outcome.rejection.startsWith(expectedStart)) << outcome.rejection.toStdString();
    } else {
        EXPECT_FALSE(outcome.rejection.isEmpty());
        EXPECT_FALSE(outcome.rejection.startsWith(QStringLiteral("invalid args")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    BadCalls, BridgeRejects,
    ::testing::Values(RejectCase{"set_tray_alert", R"({"alert":"true"})", "alert"},
                      RejectCase{"set_tray_alert", R"({})", "alert"},
                      RejectCase{"set_tray_preview", R"({})", "payload"},
                      RejectCase{"tray_preview_ready", R"({"width":"264","height":10})", "width"},
                      RejectCase{"tray_preview_ready", R"({"width":264})", "height"},
                      RejectCase{"tray_preview_mouse", R"({"inside":1})", "inside"},
                      RejectCase{"tray_preview_open", R"({"conversationId":7,"conversationType":"GROUP"})",
                                 "conversationId"},
                      RejectCase{"show_desktop_toast", R"({"title":"T"})", "body"},
                      RejectCase{"show_desktop_toast", R"({"title":"T","body":"B","conversationType":3})",
                                 "conversationType"},
                      RejectCase{"show_desktop_toast", R"({"title":"T","body":"B","icon":{}})", "icon"},
                      RejectCase{"hide_panel", R"({})", ""}, RejectCase{"schedule_panel_hide", R"({})", ""},
                      RejectCase{"SET_TRAY_ALERT", R"({"alert":true})", ""}));

TEST(Bridge, GetTrayPreviewIsNullUntilSetThenACopy) {
    RecordingCommands commands;
    ShellBridge bridge(commands);
    EXPECT_TRUE(bridge.call(QStringLiteral("get_tray_preview"), {}).value.isNull());
    bridge.call(QStringLiteral("set_tray_preview"), obj(R"({"payload":{"overflow":2}})"));
    EXPECT_EQ(bridge.call(QStringLiteral("get_tray_preview"), {})
                  .value.toObject()
                  .value(QStringLiteral("overflow"))
                  .toInt(),
              2);
}

TEST(Bridge, QmlInvokeResolvesOrRejectsAPromise) {
    RecordingCommands commands;
    QQmlEngine engine;
    auto* bridge = new ShellBridge(commands);
    engine.setObjectOwnership(bridge, QQmlEngine::JavaScriptOwnership);
    engine.globalObject().setProperty(QStringLiteral("bridge"), engine.newQObject(bridge));
    engine.evaluate(QStringLiteral(R"(
        var outcome = [];
        bridge.invoke("set_tray_alert", {alert: "true"}).then(
            function() { outcome.push("resolved"); }, function(e) { outcome.push(String(e)); });
        bridge.invoke("show_desktop_toast", {title: "Hi", body: "there", conversationId: null}).then(
            function(v) { outcome.push("toast " + v); });
        bridge.invoke("get_tray_preview").then(function(v) { outcome.push("preview " + v); });
    )"));
    QCoreApplication::processEvents(); // promise reactions run as microtasks of the engine
    engine.evaluate(QStringLiteral("0"));
    const auto outcome = engine.globalObject().property(QStringLiteral("outcome")).toVariant().toStringList();
    ASSERT_EQ(outcome.size(), 3) << outcome.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(outcome[0].startsWith(QStringLiteral("invalid args `alert` for command `set_tray_alert`")));
    EXPECT_EQ(outcome[1], QStringLiteral("toast null"));
    EXPECT_EQ(outcome[2], QStringLiteral("preview null"));
    EXPECT_EQ(commands.calls, QStringList{QStringLiteral("toast:Hi:there:-:-")});
}

TEST(Bridge, EventsCarryTheTargetWindow) {
    RecordingCommands commands;
    ShellBridge bridge(commands);
    QSignalSpy spy(&bridge, &ShellBridge::shellEvent);
    bridge.emitEvent(QStringLiteral("main"), QString::fromLatin1(EVENT_OPEN_CONVERSATION),
                     obj(R"({"conversationId":"c","conversationType":"GROUP"})"));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("main"));
    EXPECT_EQ(spy[0][1].toString(), QStringLiteral("tray://open-conversation"));
}

} // namespace
