// Profile, nickname check, notification settings, desktop presence, launch configuration,
// onboarding presets and device reports.

#include "common.h"
#include "database.h"
#include "router.h"
#include "service_app.h"
#include "space_store.h"
#include "user_store.h"

namespace kiwa::service {

namespace {

// Why a nickname is refused, or an empty text when it is acceptable.
QString nicknameProblem(const Services& s, const QString& raw) {
    // The checks apply to the trimmed text in this order: blank, weight over 32, the blocked list,
    // then control characters. The first failure is the reason returned. The limit uses
    // nicknameWeight, not the character count.
    const QString n = raw.trimmed();
    if (n.isEmpty()) return u"nickname must not be blank"_s;
    if (nicknameWeight(n) > 32) return u"nickname is longer than 32 letters (16 Chinese characters)"_s;
    if (s.isBlocked(n)) return u"that name won't work, try another"_s;
    for (const QChar c : n)
        if (c.category() == QChar::Other_Control) return u"nickname contains control characters"_s;
    return {};
}

// Only "reminder" selects the reminder set; any other kind gets the notebook set. The notebook
// "shopping" preset has no subtitle.
QJsonObject presets(const QString& kind) {
    if (kind == u"reminder"_s)
        return {{u"entry"_s, QJsonObject{{u"title"_s, u"Let the octopus remind you"_s}, {u"subtitle"_s, u"Pick one to start"_s}}},
                {u"presets"_s,
                 QJsonArray{QJsonObject{{u"id"_s, u"water"_s},
                                        {u"title"_s, u"Drink water"_s},
                                        {u"subtitle"_s, u"Every two hours"_s},
                                        {u"userMessage"_s, u"Remind me to drink water every two hours"_s}},
                            QJsonObject{{u"id"_s, u"stretch"_s},
                                        {u"title"_s, u"Stretch"_s},
                                        {u"subtitle"_s, u"At 3 pm on weekdays"_s},
                                        {u"userMessage"_s, u"Remind me to stretch at 3 pm on weekdays"_s}},
                            QJsonObject{{u"id"_s, u"sleep"_s},
                                        {u"title"_s, u"Go to bed"_s},
                                        {u"subtitle"_s, u"Every night at 23:00"_s},
                                        {u"userMessage"_s, u"Remind me to go to bed at 23:00 every night"_s}}}}};
    return {{u"entry"_s, QJsonObject{{u"title"_s, u"Keep a notebook with the octopus"_s}, {u"subtitle"_s, u"Pick a page"_s}}},
            {u"presets"_s,
             QJsonArray{QJsonObject{{u"id"_s, u"shopping"_s},
                                    {u"title"_s, u"Shopping list"_s},
                                    {u"userMessage"_s, u"Start a shopping list for us"_s}},
                        QJsonObject{{u"id"_s, u"trip"_s},
                                    {u"title"_s, u"Trip plan"_s},
                                    {u"subtitle"_s, u"Where shall we go?"_s},
                                    {u"userMessage"_s, u"Let's plan a weekend trip"_s}}}}};
}

// Every call adds a new row holding the body as JSON text, with no deduplication.
void storeReport(Services& s, const QString& userNo, const QString& kind, const QJsonObject& body) {
    s.db->exec(u"INSERT INTO device_reports (user_no, kind, body, created_at) VALUES (?, ?, ?, ?)"_s,
               {userNo, kind, jsonText(body), s.clock.nowMs()});
}

// The avatar is replaced by its servedAvatar form only when it is a text; any other value is
// returned unchanged.
QJsonObject servedProfile(const Services& s, const QString& userNo) {
    QJsonObject profile = s.users->profile(userNo);
    if (profile.value(u"avatar"_s).isString())
        profile.insert(u"avatar"_s, s.spaces->servedAvatar(profile.value(u"avatar"_s).toString()));
    return profile;
}

}  // namespace

void registerProfileApi(Services& s) {
    Router& r = *s.router;
    r.add("GET", u"/api/me/profile"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue { return servedProfile(s, ctx.userNo); });
    r.add("PUT", u"/api/me/profile"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        // 256 is only the parse limit; nicknameProblem applies the tighter weight rule, and the
        // trimmed nickname is what gets stored.
        auto nickname = optString(body, u"nickname"_s, 256);
        const auto avatar = optString(body, u"avatar"_s, 8192);
        if (!nickname && !avatar) throw ApiError::badRequest(u"send nickname and/or avatar"_s);
        if (nickname) {
            const QString problem = nicknameProblem(s, *nickname);
            if (!problem.isEmpty()) throw ApiError::biz(400, problem);
            nickname = nickname->trimmed();
        }
        return s.inTransaction([&] {
            // The old avatar is read before the update, in the same transaction, so
            // followProfileAvatar receives both the previous and the new value.
            const QString previous = s.users->avatar(ctx.userNo);
            s.users->updateProfile(ctx.userNo, nickname, avatar);
            if (avatar)
                s.spaces->followProfileAvatar(ctx.userNo, previous, *avatar);
            return servedProfile(s, ctx.userNo);
        });
    });
    r.add("POST", u"/api/user/check-nickname"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const auto nickname = optString(ctx.body(), u"nickname"_s, 256);
        // A missing nickname answers false instead of raising an error.
        return nickname && nicknameProblem(s, *nickname).isEmpty();
    });
    r.add("GET", u"/api/me/notification-settings"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        return s.users->notificationSettings(ctx.userNo);
    });
    r.add("PUT", u"/api/me/notification-settings"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        return s.inTransaction([&] {
            // The whole body goes to the store, and the response returns the settings as they were
            // stored.
            s.users->updateNotificationSettings(ctx.userNo, body);
            return s.users->notificationSettings(ctx.userNo);
        });
    });
    r.add("GET", u"/api/me/desktop-presence"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QStringList types = s.hub->clientTypes(ctx.userNo);
        // The user counts as online exactly when the hub reports at least one client type.
        return QJsonObject{{u"online"_s, !types.isEmpty()}, {u"clientTypes"_s, QJsonArray::fromStringList(types)}};
    });
    r.add("GET", u"/api/launch"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        // Fixed defaults; only friendRelationV2 comes from the service configuration.
        QJsonObject launch{
            {u"popup"_s, QJsonValue::Null},
            {u"routerConfig"_s, QJsonObject{{u"startUpPage"_s, u"/"_s}, {u"onboardingLandingPage"_s, u"/add-friends"_s}}},
            {u"conversationConfig"_s, QJsonObject{{u"supportScenes"_s, QJsonArray{u"GROUP"_s, u"DIRECT_AI"_s}}}},
            {u"settings"_s,
             QJsonObject{{u"islandGuardConfig"_s, QJsonObject{{u"enabled"_s, false}}},
                         {u"conversationListConfig"_s, QJsonObject{{u"lastMessageTimeEnabled"_s, true}}},
                         {u"aiConsentConfig"_s, QJsonObject{{u"enabled"_s, false}}},
                         {u"messageLinkConfig"_s, QJsonObject{{u"linkEnabled"_s, true}, {u"previewEnabled"_s, true}}},
                         {u"friendRelationV2"_s, QJsonObject{{u"enabled"_s, s.config.friendRelationV2}}},
                         {u"rechargeConfig"_s, QJsonObject{{u"showBonusBadge"_s, true}}}}}};
        // Each override replaces a whole top-level key inside settings, with no deeper merge. For
        // example, {"aiConsentConfig": {"enabled": true}} replaces that whole object.
        const QJsonObject overrides = s.launchOverrides.value(ctx.userNo);
        if (!overrides.isEmpty()) {
            QJsonObject settings = launch.value(u"settings"_s).toObject();
            for (auto it = overrides.begin(); it != overrides.end(); ++it)
                settings.insert(it.key(), it.value());
            launch.insert(u"settings"_s, settings);
        }
        return launch;
    });
    r.add("GET", u"/api/onboarding/reminder-presets"_s, Access::User,
          [](RequestContext&) -> QJsonValue { return presets(u"reminder"_s); });
    r.add("GET", u"/api/onboarding/notebook-presets"_s, Access::User,
          [](RequestContext&) -> QJsonValue { return presets(u"notebook"_s); });
    r.add("POST", u"/api/device/report"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        // The returned values are discarded; these calls only apply optString's checks to the two
        // fields, and the body is stored whole.
        optString(body, u"deviceId"_s, 256);
        optString(body, u"deviceToken"_s, 4096);
        const auto status = optString(body, u"switchStatus"_s, 32);
        // switchStatus is optional, but when present it must be one of the three values.
        if (status && !QStringList{u"AUTHORIZED"_s, u"DENIED"_s, u"NOT_DETERMINED"_s}.contains(*status))
            throw ApiError::badRequest(u"switchStatus must be AUTHORIZED, DENIED or NOT_DETERMINED"_s);
        storeReport(s, ctx.userNo, u"device"_s, body);
        return QJsonValue::Null;
    });
    // kind is captured by value, so each of the two routes keeps its own name. Their bodies are
    // stored without any field checks.
    for (const QString& kind : {u"generate-advertising-id"_s, u"report-advertising-id"_s}) {
        r.add("POST", u"/api/device/"_s + kind, Access::User, [&s, kind](RequestContext& ctx) -> QJsonValue {
            storeReport(s, ctx.userNo, kind, ctx.body());
            return QJsonValue::Null;
        });
    }
}

}  // namespace kiwa::service
