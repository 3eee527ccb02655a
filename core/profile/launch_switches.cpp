/*
 * Reads the feature switches from the launch configuration's settings object, where each switch is
 * a field inside a named group object. Two helpers fix a default for each switch, and only a JSON
 * boolean can override it.
 */
#include "launch_switches.h"

#include "profile_records.h"

#include <QJsonValue>

namespace kiwa::core {

namespace {

QJsonValue switchValue(const QJsonObject& settings, QLatin1String object, QLatin1String field) {
    const QJsonValue group = settings.value(object);
    // A missing or non-object group, or a missing field, yields Undefined, which both helpers
    // treat as the default.
    return group.isObject() ? group.toObject().value(field) : QJsonValue(QJsonValue::Undefined);
}

// On by default: only an explicit false turns it off.
bool onUnlessFalse(const QJsonObject& settings, QLatin1String object, QLatin1String field) {
    const QJsonValue v = switchValue(settings, object, field);
    // Example: "linkEnabled": "false" is a string, not a bool, so linkEnabled stays on.
    return !(v.isBool() && !v.toBool());
}

// Off by default: only an explicit true turns it on.
bool offUnlessTrue(const QJsonObject& settings, QLatin1String object, QLatin1String field) {
    const QJsonValue v = switchValue(settings, object, field);
    return v.isBool() && v.toBool();
}

} // namespace

LaunchSwitches readLaunchSwitches(const QJsonObject& settings) {
    using L = QLatin1String;
    LaunchSwitches s;
    s.islandGuardEnabled = offUnlessTrue(settings, L("islandGuardConfig"), L("enabled"));
    s.lastMessageTimeEnabled =
        onUnlessFalse(settings, L("conversationListConfig"), L("lastMessageTimeEnabled"));
    s.aiConsentEnabled = offUnlessTrue(settings, L("aiConsentConfig"), L("enabled"));
    s.linkEnabled = onUnlessFalse(settings, L("messageLinkConfig"), L("linkEnabled"));
    s.previewEnabled = onUnlessFalse(settings, L("messageLinkConfig"), L("previewEnabled"));
    s.friendRelationV2Enabled = offUnlessTrue(settings, L("friendRelationV2"), L("enabled"));
    s.showBonusBadge = onUnlessFalse(settings, L("rechargeConfig"), L("showBonusBadge"));
    return s;
}

LaunchSwitches readLaunchSwitches(const std::optional<LaunchConfig>& config) {
    // These defaults match the struct's initializers, which are the same values the helpers give
    // for an empty settings object.
    if (!config || !config->settings)
        return {};
    return readLaunchSwitches(*config->settings);
}

} // namespace kiwa::core
