#pragma once

// Records of the account services: notification settings, desktop presence, the server-driven launch
// configuration and the onboarding presets of the chat. The me profile is in records.h.

#include "records.h"
#include "schema.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::core {

// Closed: unknown fields are dropped. `desktopMutePhoneEnabled` reads as false when absent.
struct NotificationSettings {
    bool imMessageEnabled = false;
    bool friendEnabled = false;
    bool desktopMutePhoneEnabled = false; // while a desktop or web client is online the phone stays quiet
    QJsonObject toJson() const;
    bool operator==(const NotificationSettings&) const = default;
};
extern const Schema<NotificationSettings> notificationSettingsSchema;

// The fields a settings save sends: only those that are set.
struct NotificationSettingsChange {
    std::optional<bool> imMessageEnabled, friendEnabled, desktopMutePhoneEnabled;
    QJsonObject toJson() const;
};

// Closed. `clientTypes` are the realtime client types online ("desktop", "web").
struct DesktopPresence {
    bool online = false;
    QStringList clientTypes;
    QJsonObject toJson() const;
};
extern const Schema<DesktopPresence> desktopPresenceSchema;

// ---- Launch configuration: every field may be absent or null; every record keeps unknown fields. ----

struct LaunchPopupButton {
    std::optional<QString> title, action, type;
    std::optional<bool> retainWhenClick;
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<LaunchPopupButton> launchPopupButtonSchema;

struct LaunchPopupFrequency {
    std::optional<QString> type; // "once" or "cooldown"
    std::optional<double> hours;
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<LaunchPopupFrequency> launchPopupFrequencySchema;

struct LaunchPopup {
    std::optional<QString> id, title, content;
    std::optional<bool> forceAppear;
    std::optional<LaunchPopupButton> confirmBtn, cancelBtn;
    std::optional<LaunchPopupFrequency> frequency;
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<LaunchPopup> launchPopupSchema;

struct LaunchRouterConfig {
    std::optional<QString> startUpPage, onboardingLandingPage;
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<LaunchRouterConfig> launchRouterConfigSchema;

struct LaunchConversationConfig {
    std::optional<QStringList> supportScenes;
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<LaunchConversationConfig> launchConversationConfigSchema;

struct LaunchConfig {
    std::optional<LaunchPopup> popup;
    std::optional<LaunchRouterConfig> routerConfig;
    std::optional<LaunchConversationConfig> conversationConfig;
    // The feature switches, read with readLaunchSwitches (kept as sent: a switch object of the wrong
    // shape falls back to its default instead of failing the whole configuration).
    std::optional<QJsonObject> settings;
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<LaunchConfig> launchConfigSchema;

// ---- Onboarding presets (open records) ----------------------------------------------------------------

struct OnboardingPresetsEntry {
    QString title; // trimmed, non-empty
    std::optional<QString> subtitle;
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<OnboardingPresetsEntry> onboardingPresetsEntrySchema;

struct OnboardingPreset {
    QString id;    // trimmed, non-empty
    QString title; // trimmed, non-empty
    std::optional<QString> subtitle;
    QString userMessage; // the text sent into the chat when the preset is chosen; trimmed, non-empty
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<OnboardingPreset> onboardingPresetSchema;

struct OnboardingPresets {
    std::optional<OnboardingPresetsEntry> entry;
    QList<OnboardingPreset> presets;
    QJsonObject extra;
    QJsonObject toJson() const;
};
extern const Schema<OnboardingPresets> onboardingPresetsSchema;

} // namespace kiwa::core
