#pragma once

// The feature switches of the launch configuration's `settings`, each with its default. A switch that
// is on by default is off only when its value is exactly false; one that is off by default is on only
// when its value is exactly true. Without a configuration every switch has its default.

#include <QJsonObject>
#include <optional>

namespace kiwa::core {

struct LaunchConfig;

struct LaunchSwitches {
    bool islandGuardEnabled = false;      // islandGuardConfig.enabled
    bool lastMessageTimeEnabled = true;   // conversationListConfig.lastMessageTimeEnabled
    bool aiConsentEnabled = false;        // aiConsentConfig.enabled
    bool linkEnabled = true;              // messageLinkConfig.linkEnabled
    bool previewEnabled = true;           // messageLinkConfig.previewEnabled
    bool friendRelationV2Enabled = false; // friendRelationV2.enabled
    bool showBonusBadge = true;           // rechargeConfig.showBonusBadge
    bool operator==(const LaunchSwitches&) const = default;
};

LaunchSwitches readLaunchSwitches(const QJsonObject& settings);
LaunchSwitches readLaunchSwitches(const std::optional<LaunchConfig>& config);

} // namespace kiwa::core
