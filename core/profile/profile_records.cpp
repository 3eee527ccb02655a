/*
 * Defines the schemas that validate service answers for notification settings, desktop presence,
 * the launch configuration and onboarding presets, with fields declared by req or opt. Each record
 * gets a toJson that serializes through its own schema. A third schema argument checks a nested
 * object, and NonEmpty adds the nonEmpty rule. NotificationSettingsChange alone builds its body by
 * hand.
 */
#include "profile_records.h"

namespace kiwa::core {

namespace {
// Shared rule for the onboarding fields marked non-empty: the preset id, title and user message,
// and the entry title.
const Rule NonEmpty{.nonEmpty = true};
} // namespace

// Makes each record's toJson delegate to its schema, so parsing and serializing follow one field
// list, and a field added to a schema is also written out.
#define KIWA_PROFILE_TO_JSON(Type, schema)                                                                   \
    QJsonObject Type::toJson() const {                                                                       \
        return schema.toJson(*this);                                                                         \
    }

const Schema<NotificationSettings> notificationSettingsSchema{{
    req("imMessageEnabled", &NotificationSettings::imMessageEnabled),
    req("friendEnabled", &NotificationSettings::friendEnabled),
    opt("desktopMutePhoneEnabled", &NotificationSettings::desktopMutePhoneEnabled),
}};
KIWA_PROFILE_TO_JSON(NotificationSettings, notificationSettingsSchema)

QJsonObject NotificationSettingsChange::toJson() const {
    // Only fields set on the change are inserted; an empty change gives {}.
    QJsonObject body;
    if (imMessageEnabled)
        body.insert(QStringLiteral("imMessageEnabled"), *imMessageEnabled);
    if (friendEnabled)
        body.insert(QStringLiteral("friendEnabled"), *friendEnabled);
    if (desktopMutePhoneEnabled)
        body.insert(QStringLiteral("desktopMutePhoneEnabled"), *desktopMutePhoneEnabled);
    return body;
}

const Schema<DesktopPresence> desktopPresenceSchema{{
    req("online", &DesktopPresence::online),
    req("clientTypes", &DesktopPresence::clientTypes),
}};
KIWA_PROFILE_TO_JSON(DesktopPresence, desktopPresenceSchema)

const Schema<LaunchPopupButton> launchPopupButtonSchema = Schema<LaunchPopupButton>::open({
    opt("title", &LaunchPopupButton::title),
    opt("action", &LaunchPopupButton::action),
    opt("type", &LaunchPopupButton::type),
    opt("retainWhenClick", &LaunchPopupButton::retainWhenClick),
});
// Nested schemas are defined before the schemas that use them, because constants in one file are
// initialized in definition order; launchPopupSchema needs both the button and frequency schemas
// ready.
KIWA_PROFILE_TO_JSON(LaunchPopupButton, launchPopupButtonSchema)

const Schema<LaunchPopupFrequency> launchPopupFrequencySchema = Schema<LaunchPopupFrequency>::open({
    opt("type", &LaunchPopupFrequency::type),
    opt("hours", &LaunchPopupFrequency::hours),
});
KIWA_PROFILE_TO_JSON(LaunchPopupFrequency, launchPopupFrequencySchema)

const Schema<LaunchPopup> launchPopupSchema = Schema<LaunchPopup>::open({
    opt("id", &LaunchPopup::id),
    opt("title", &LaunchPopup::title),
    opt("content", &LaunchPopup::content),
    opt("forceAppear", &LaunchPopup::forceAppear),
    opt("confirmBtn", &LaunchPopup::confirmBtn, launchPopupButtonSchema),
    opt("cancelBtn", &LaunchPopup::cancelBtn, launchPopupButtonSchema),
    opt("frequency", &LaunchPopup::frequency, launchPopupFrequencySchema),
});
KIWA_PROFILE_TO_JSON(LaunchPopup, launchPopupSchema)

const Schema<LaunchRouterConfig> launchRouterConfigSchema = Schema<LaunchRouterConfig>::open({
    opt("startUpPage", &LaunchRouterConfig::startUpPage),
    opt("onboardingLandingPage", &LaunchRouterConfig::onboardingLandingPage),
});
KIWA_PROFILE_TO_JSON(LaunchRouterConfig, launchRouterConfigSchema)

const Schema<LaunchConversationConfig> launchConversationConfigSchema =
    Schema<LaunchConversationConfig>::open({
        opt("supportScenes", &LaunchConversationConfig::supportScenes),
    });
KIWA_PROFILE_TO_JSON(LaunchConversationConfig, launchConversationConfigSchema)

const Schema<LaunchConfig> launchConfigSchema = Schema<LaunchConfig>::open({
    opt("popup", &LaunchConfig::popup, launchPopupSchema),
    opt("routerConfig", &LaunchConfig::routerConfig, launchRouterConfigSchema),
    opt("conversationConfig", &LaunchConfig::conversationConfig, launchConversationConfigSchema),
    opt("settings", &LaunchConfig::settings),
});
// LaunchStore caches this output and reads it back through launchConfigSchema, so the cached text
// must pass the same checks as a server answer.
KIWA_PROFILE_TO_JSON(LaunchConfig, launchConfigSchema)

const Schema<OnboardingPresetsEntry> onboardingPresetsEntrySchema = Schema<OnboardingPresetsEntry>::open({
    req("title", &OnboardingPresetsEntry::title, NonEmpty),
    opt("subtitle", &OnboardingPresetsEntry::subtitle),
});
KIWA_PROFILE_TO_JSON(OnboardingPresetsEntry, onboardingPresetsEntrySchema)

const Schema<OnboardingPreset> onboardingPresetSchema = Schema<OnboardingPreset>::open({
    req("id", &OnboardingPreset::id, NonEmpty),
    req("title", &OnboardingPreset::title, NonEmpty),
    opt("subtitle", &OnboardingPreset::subtitle),
    req("userMessage", &OnboardingPreset::userMessage, NonEmpty),
});
KIWA_PROFILE_TO_JSON(OnboardingPreset, onboardingPresetSchema)

const Schema<OnboardingPresets> onboardingPresetsSchema = Schema<OnboardingPresets>::open({
    opt("entry", &OnboardingPresets::entry, onboardingPresetsEntrySchema),
    req("presets", &OnboardingPresets::presets, onboardingPresetSchema),
});
// OnboardingApi validates both preset lists against this schema; presets is declared with req and
// entry with opt.
KIWA_PROFILE_TO_JSON(OnboardingPresets, onboardingPresetsSchema)

#undef KIWA_PROFILE_TO_JSON

} // namespace kiwa::core
