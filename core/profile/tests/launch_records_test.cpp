// The launch switches with their defaults, and the records of the account services.

#include "profile/device_api.h"
#include "profile/launch_switches.h"
#include "profile/profile_records.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kiwa::core;

namespace {

// Invalid JSON yields a null document whose object() is empty, so a broken literal reads as {}.
QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A parse failure is flagged by the EXPECT and then passed on as no configuration, which
// readLaunchSwitches answers with the defaults.
LaunchSwitches switchesOf(const char* json) {
    const Result<LaunchConfig> config = launchConfigSchema.parse(object(json));
    EXPECT_TRUE(config.ok()) << json;
    return readLaunchSwitches(config.ok() ? std::optional<LaunchConfig>(*config) : std::nullopt);
}

} // namespace

// Four switches default to on and three to off; each case below must either keep all of them or
// flip all of them.
TEST(LaunchSwitches, DefaultsAndTheExactValueRules) {
    const LaunchSwitches defaults;
    EXPECT_TRUE(defaults.previewEnabled);
    EXPECT_TRUE(defaults.linkEnabled);
    EXPECT_TRUE(defaults.lastMessageTimeEnabled);
    EXPECT_TRUE(defaults.showBonusBadge);
    EXPECT_FALSE(defaults.aiConsentEnabled);
    EXPECT_FALSE(defaults.islandGuardEnabled);
    EXPECT_FALSE(defaults.friendRelationV2Enabled);

    // No configuration at all gives exactly the defaults.
    EXPECT_EQ(readLaunchSwitches(std::optional<LaunchConfig>()), defaults);

    // Every switch set opposite its default, so matching this proves each switch was read from its
    // own key.
    LaunchSwitches allFlipped;
    allFlipped.islandGuardEnabled = allFlipped.aiConsentEnabled = allFlipped.friendRelationV2Enabled = true;
    allFlipped.lastMessageTimeEnabled = allFlipped.linkEnabled = allFlipped.previewEnabled =
        allFlipped.showBonusBadge = false;

    // Each case is a whole launch configuration and the switches it must produce.
    struct Case {
        const char* json;
        LaunchSwitches expected;
    } cases[] = {
        {"{}", defaults},
        {R"({"settings": null, "popup": null})", defaults},
        {R"({"settings": {}})", defaults},
        {R"({"settings": {"islandGuardConfig": {"enabled": true},
                          "conversationListConfig": {"lastMessageTimeEnabled": false},
                          "aiConsentConfig": {"enabled": true},
                          "messageLinkConfig": {"linkEnabled": false, "previewEnabled": false},
                          "friendRelationV2": {"enabled": true},
                          "rechargeConfig": {"showBonusBadge": false}}})",
         allFlipped},
        // Only exactly true / exactly false count: look-alikes leave the defaults.
        {R"({"settings": {"islandGuardConfig": {"enabled": "true"},
                          "conversationListConfig": {"lastMessageTimeEnabled": 0},
                          "aiConsentConfig": {"enabled": 1},
                          "messageLinkConfig": {"linkEnabled": null, "previewEnabled": "false"},
                          "friendRelationV2": {"enabled": null},
                          "rechargeConfig": {}}})",
         defaults},
        // A switch object of the wrong shape is a default, not a failed configuration.
        {R"({"settings": {"messageLinkConfig": false, "aiConsentConfig": [true]}})", defaults},
    };
    // Each JSON text is traced, so a failing case names its input.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(switchesOf(c.json), c.expected);
    }
}

// The launch records accept null for any field and carry unknown fields in extra through a parse
// and write.
TEST(ProfileRecords, LaunchConfigTakesNullsAndKeepsUnknownFields) {
    const char* json = R"({"popup": {"id": "p1", "title": null, "forceAppear": true, "shape": "round",
                                     "confirmBtn": {"title": "OK", "retainWhenClick": null, "color": "red"},
                                     "frequency": {"type": "cooldown", "hours": 24}},
                           "routerConfig": null,
                           "conversationConfig": {"supportScenes": ["GROUP"], "limit": 3},
                           "settings": {"future": {"x": 1}},
                           "experiment": "B"})";
    const Result<LaunchConfig> config = launchConfigSchema.parse(object(json));
    ASSERT_TRUE(config.ok()) << config.error().toString().toStdString();
    // A JSON integer, here 24, is read into the optional double hours.
    EXPECT_EQ(config->popup->frequency->hours, 24.0);
    // An explicit null reads as an empty optional, the same as an absent field.
    EXPECT_FALSE(config->popup->title.has_value());
    EXPECT_FALSE(config->routerConfig.has_value());
    // Written back, every unknown field at every level is still there (the cache relies on it).
    const QJsonObject written = config->toJson();
    // Unknown fields are checked at the top level, inside popup, inside the nested confirmBtn and
    // inside conversationConfig.
    EXPECT_EQ(written.value(QStringLiteral("experiment")).toString(), QStringLiteral("B"));
    EXPECT_EQ(written[QStringLiteral("popup")][QStringLiteral("shape")].toString(), QStringLiteral("round"));
    EXPECT_EQ(
        written[QStringLiteral("popup")][QStringLiteral("confirmBtn")][QStringLiteral("color")].toString(),
        QStringLiteral("red"));
    EXPECT_EQ(written[QStringLiteral("conversationConfig")][QStringLiteral("limit")].toInt(), 3);
    // Parsing the written object and writing it again gives the same object, so nothing is lost or
    // added when the cached form is read back.
    EXPECT_EQ(launchConfigSchema.parse(written)->toJson(), written);

    // A field of the wrong type fails the configuration (the store then keeps its defaults).
    EXPECT_FALSE(launchConfigSchema.parse(object(R"({"popup": {"forceAppear": "yes"}})")).ok());
    // A top-level value that is not an object fails.
    EXPECT_FALSE(launchConfigSchema.parse(QJsonValue(QStringLiteral("launch"))).ok());
}

TEST(ProfileRecords, SettingsPresenceAndPresetsValidation) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to a plain function pointer, so checks on different schemas
        // share one table.
        bool (*parses)(const QJsonObject&);
        const char* json;
        bool ok;
    } cases[] = {
        {"settings without the mute flag",
         [](const QJsonObject& o) { return notificationSettingsSchema.parse(o).ok(); },
         R"({"imMessageEnabled": true, "friendEnabled": false})", true},
        {"settings without friendEnabled",
         [](const QJsonObject& o) { return notificationSettingsSchema.parse(o).ok(); },
         R"({"imMessageEnabled": true})", false},
        {"presence", [](const QJsonObject& o) { return desktopPresenceSchema.parse(o).ok(); },
         R"({"online": true, "clientTypes": ["desktop"]})", true},
        {"presence without client types",
         [](const QJsonObject& o) { return desktopPresenceSchema.parse(o).ok(); }, R"({"online": false})",
         false},
        {"presets", [](const QJsonObject& o) { return onboardingPresetsSchema.parse(o).ok(); },
         R"({"presets": [{"id": "a", "title": "A", "userMessage": "do a"}]})", true},
        {"preset with a blank message",
         [](const QJsonObject& o) { return onboardingPresetsSchema.parse(o).ok(); },
         R"({"presets": [{"id": "a", "title": "A", "userMessage": "  "}]})", false},
        {"entry without a title", [](const QJsonObject& o) { return onboardingPresetsSchema.parse(o).ok(); },
         R"({"entry": {"subtitle": "s"}, "presets": []})", false},
        {"no presets", [](const QJsonObject& o) { return onboardingPresetsSchema.parse(o).ok(); },
         R"({"entry": {"title": "t"}})", false},
    };
    // Each row parses its JSON with its own schema and compares only success against the expected
    // flag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.parses(object(c.json)), c.ok);
    }

    // NotificationSettings is closed: an unknown key is accepted on parse, then dropped.
    const Result<NotificationSettings> settings = notificationSettingsSchema.parse(
        object(R"({"imMessageEnabled": true, "friendEnabled": true, "extra": 1})"));
    ASSERT_TRUE(settings.ok());
    // The mute flag is absent here and reads as false.
    EXPECT_FALSE(settings->desktopMutePhoneEnabled);
    // Here extra is only a JSON key name; nothing of it survives in the written form.
    EXPECT_FALSE(settings->toJson().contains(QStringLiteral("extra"))); // closed record

    // The preset id carries spaces and the preset and the outer object each have an unknown field.
    const Result<OnboardingPresets> presets = onboardingPresetsSchema.parse(object(
        R"({"presets": [{"id": " a ", "title": "A", "userMessage": "m", "icon": "x"}], "layout": 2})"));
    ASSERT_TRUE(presets.ok());
    // The id " a " is stored trimmed as "a".
    EXPECT_EQ(presets->presets.first().id, QStringLiteral("a"));
    // The preset's unknown icon goes into that preset's extra, and layout into the outer record's
    // extra.
    EXPECT_EQ(presets->presets.first().extra.value(QStringLiteral("icon")).toString(), QStringLiteral("x"));
    EXPECT_EQ(presets->extra.value(QStringLiteral("layout")).toInt(), 2);
}

// Maps the platform's permission words to the service's switch status.
TEST(DeviceReport, SwitchStatusFromThePermission) {
    EXPECT_EQ(switchStatusForPermission(QStringLiteral("granted")), QStringLiteral("AUTHORIZED"));
    EXPECT_EQ(switchStatusForPermission(QStringLiteral("denied")), QStringLiteral("DENIED"));
    EXPECT_EQ(switchStatusForPermission(QStringLiteral("undetermined")), QStringLiteral("NOT_DETERMINED"));
    // An empty permission falls to NOT_DETERMINED, like undetermined.
    EXPECT_EQ(switchStatusForPermission(QString()), QStringLiteral("NOT_DETERMINED"));
}
