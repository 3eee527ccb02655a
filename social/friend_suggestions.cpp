/*
 * Keeps the friend-suggestion list, its unseen badge and the switch that turns suggestions on or
 * off. A refresh loads the first page, sorts it and tracks the highest id loaded, which the badge
 * compares with a seen id cached from storage. Invite and dismiss change the local list at once
 * and send the status change without awaiting it. The switch moves between Unknown, Loading,
 * LoadFailed, On and Off. refreshBadge loads the switch when it is not known and fetches
 * suggestions only when it is On; setEnabled applies a change at once and restores the old value
 * if the save fails.
 */
#include "friend_suggestions.h"

#include "core/analytics.h"
#include "core/clock.h"
#include "core/fire_and_forget.h"
#include "core/friend/friend_api.h"
#include "core/kv_store.h"
#include "friend_rules.h"
#include "share_invites.h"

#include <QPointer>

namespace kiwa::social {

namespace {

// Storage key holding the highest suggestion id the user has seen, written as decimal text.
const QString SEEN_RECO_KEY = QStringLiteral("friend.reco.seenMaxId.v1");
constexpr int PAGE_SIZE = 20;
// A save quicker than this shows no busy mark.
constexpr qint64 SAVING_MARK_DELAY_MS = 250;

} // namespace

// Relies on m_deps being declared before m_savingDelay; deps.clock must be non-null.
FriendSuggestions::FriendSuggestions(FriendSuggestionsDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_savingDelay(std::make_unique<core::Timer>(*m_deps.clock)) {}

FriendSuggestions::~FriendSuggestions() = default;

// The singular key is used only for exactly one mention. Source names are joined with "、", so
// ["A","B"] becomes "A、B"; with no names the text is empty.
QVariantList FriendSuggestions::items() const {
    QVariantList rows;
    for (const auto& item : m_items) {
        const int mentions = int(item.mentionCount);
        rows.append(QVariantMap{
            {QStringLiteral("id"), qint64(item.id)},
            {QStringLiteral("personName"), item.personName},
            {QStringLiteral("inviting"), item.status == QLatin1String(core::FRIEND_RECO_INVITING)},
            {QStringLiteral("mentionText"),
             m_deps.translate(mentions == 1 ? QStringLiteral("friendReco.mention_one")
                                            : QStringLiteral("friendReco.mention_other"),
                              {{QStringLiteral("count"), mentions}})},
            {QStringLiteral("message"), item.message},
            {QStringLiteral("sourceText"),
             item.sourceConversationNames.isEmpty()
                 ? QString()
                 : m_deps.translate(QStringLiteral("friendReco.source"),
                                    {{QStringLiteral("names"), item.sourceConversationNames.join(u"、")}})},
        });
    }
    return rows;
}

// Same lazy read as in FriendStore: outer empty means not yet read, inner empty means nothing
// usable is stored.
std::optional<qint64> FriendSuggestions::seenId() const {
    if (!m_seenId) {
        bool ok = false;
        const qint64 id =
            m_deps.storage
                ? m_deps.storage->getItemOrIgnore(SEEN_RECO_KEY).value_or(QString()).toLongLong(&ok)
                : 0;
        m_seenId = ok ? std::optional<qint64>(id) : std::nullopt;
    }
    return *m_seenId;
}

void FriendSuggestions::changeItems() {
    Q_EMIT itemsChanged();
    Q_EMIT badgeChanged();
}

// Only Off turns counting off; Unknown, Loading and LoadFailed still count.
int FriendSuggestions::unseenCount() const {
    return unseenRecoCount(m_items, seenId(), m_setting != Setting::Off);
}

void FriendSuggestions::markSeen() {
    if (!m_latestId)
        return;
    const std::optional<qint64> seen = seenId();
    if (seen && *seen >= *m_latestId)
        return;
    // Remembered for the session even when storage fails, so the badge clears either way.
    m_seenId = m_latestId;
    if (m_deps.storage)
        m_deps.storage->setItemOrIgnore(SEEN_RECO_KEY, QString::number(*m_latestId));
    Q_EMIT badgeChanged();
}

void FriendSuggestions::refresh() {
    core::fireAndForget(runRefresh(), QStringLiteral("friend suggestions"));
}

// Every refresh asks for the first page, with no cursor. On failure the earlier items stay.
QCoro::Task<bool> FriendSuggestions::runRefresh() {
    QPointer<FriendSuggestions> self(this);
    auto task = core::callFriendRecommendations(*m_deps.http, std::nullopt, PAGE_SIZE);
    const auto page = co_await task;
    if (!self || !page.ok())
        co_return false;
    m_items = sortRecommendations(page->items);
    for (const auto& item : m_items)
        m_latestId = std::max(m_latestId.value_or(qint64(item.id)), qint64(item.id));
    const bool first = !m_loaded;
    m_loaded = true;
    changeItems();
    // Reported only on the first successful load. If that load was empty, later loads do not
    // report it.
    if (first && !m_items.isEmpty())
        report(core::AnalyticsEvent::FRIEND_RECO_SHOW, {{QStringLiteral("count"), int(m_items.size())}});
    co_return true;
}

void FriendSuggestions::refreshBadge() {
    core::fireAndForget(runRefreshBadge(), QStringLiteral("friend suggestion badge"));
}

QCoro::Task<void> FriendSuggestions::runRefreshBadge() {
    QPointer<FriendSuggestions> self(this);
    // LoadFailed is retried, but Loading is not; while another load is in flight, the list is
    // fetched only if the switch is already On.
    if (m_setting == Setting::Unknown || m_setting == Setting::LoadFailed) {
        auto task = runLoadSetting();
        co_await task;
        if (!self)
            co_return;
    }
    if (m_setting == Setting::On) {
        auto task = runRefresh();
        co_await task;
    }
}

void FriendSuggestions::invite(qint64 id, bool copy) {
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [id](const auto& item) { return qint64(item.id) == id; });
    if (it == m_items.end())
        return;
    // Clicking an already inviting suggestion is reported as a reinvite.
    const bool reinvite = it->status == QLatin1String(core::FRIEND_RECO_INVITING);
    it->status = QString(core::FRIEND_RECO_INVITING);
    changeItems();
    const QString form = recoShareForm(copy ? share_form::RECO_COPY : share_form::RECO_SHEET, id);
    report(core::AnalyticsEvent::FRIEND_RECO_INVITE_CLICK, {{QStringLiteral("reco_id"), id},
                                                            {QStringLiteral("form"), form},
                                                            {QStringLiteral("reinvite"), reinvite}});
    core::fireAndForget(
        core::callFriendRecommendationStatus(*m_deps.http, id, QString(core::FRIEND_RECO_INVITING)),
        QStringLiteral("suggestion invited"));
    // Without an invites dependency, only the status change and the report happen.
    if (m_deps.invites) {
        if (copy)
            m_deps.invites->copyInvite(form, QStringLiteral("reco"));
        else
            m_deps.invites->shareInvite(form, QStringLiteral("reco"));
    }
}

void FriendSuggestions::dismiss(qint64 id) {
    // An unknown id removes nothing, and then nothing is emitted, reported or sent.
    const auto removed = m_items.removeIf([id](const auto& item) { return qint64(item.id) == id; });
    if (removed == 0)
        return;
    changeItems();
    report(core::AnalyticsEvent::FRIEND_RECO_DISMISS, {{QStringLiteral("reco_id"), id}});
    // Gone for the user whatever the service says.
    core::fireAndForget(
        core::callFriendRecommendationStatus(*m_deps.http, id, QString(core::FRIEND_RECO_DISMISSED)),
        QStringLiteral("suggestion dismissed"));
}

void FriendSuggestions::loadSetting() {
    core::fireAndForget(runLoadSetting(), QStringLiteral("suggestion setting"));
}

QCoro::Task<bool> FriendSuggestions::runLoadSetting() {
    QPointer<FriendSuggestions> self(this);
    m_setting = Setting::Loading;
    Q_EMIT settingChanged();
    auto task = core::callFriendRecommendSettingGet(*m_deps.http);
    const auto setting = co_await task;
    if (!self)
        co_return false;
    // LoadFailed lets the next refreshBadge try again.
    m_setting = !setting.ok() ? Setting::LoadFailed : setting->enabled ? Setting::On : Setting::Off;
    Q_EMIT settingChanged();
    Q_EMIT badgeChanged(); // the badge depends on the switch
    co_return setting.ok();
}

void FriendSuggestions::setEnabled(bool enabled) {
    // Calls made while a save is running are dropped, not queued.
    if (m_saving)
        return; // one change at a time
    core::fireAndForget(runSetEnabled(enabled), QStringLiteral("suggestion setting"));
}

QCoro::Task<bool> FriendSuggestions::runSetEnabled(bool enabled) {
    QPointer<FriendSuggestions> self(this);
    // Kept so a failed save can restore the state from before the switch.
    const Setting before = m_setting;
    m_saving = true;
    m_setting = enabled ? Setting::On : Setting::Off;
    Q_EMIT settingChanged();
    changeItems();
    // The busy mark appears only if the save is still running after 250 ms; stopping the timer on
    // reply cancels a mark not yet shown.
    m_savingDelay->start(SAVING_MARK_DELAY_MS, [this] {
        m_savingShown = true;
        Q_EMIT settingChanged();
    });
    auto task = core::callFriendRecommendSettingUpdate(*m_deps.http, enabled);
    const auto saved = co_await task;
    if (!self)
        co_return false;
    m_saving = false;
    m_savingShown = false;
    m_savingDelay->stop();
    report(core::AnalyticsEvent::FRIEND_RECO_SETTING_TOGGLE,
           {{QStringLiteral("enabled"), enabled}, {QStringLiteral("failed"), !saved.ok()}});
    if (!saved.ok()) {
        // May restore Unknown or LoadFailed, not only On or Off.
        m_setting = before;
        Q_EMIT settingChanged();
        changeItems();
        Q_EMIT saveFailed(m_deps.translate(QStringLiteral("friendReco.saveFailed"), {}));
        co_return false;
    }
    Q_EMIT settingChanged();
    // Turning suggestions on reloads the list. Turning them off keeps the items, but the badge
    // stops counting them.
    if (enabled)
        refresh();
    co_return true;
}

void FriendSuggestions::report(QLatin1String event, const QJsonObject& properties) {
    if (m_deps.analytics)
        m_deps.analytics->safeTrack(QString(event), properties);
}

// The cached seen id stays, so the badge remembers what was seen after the next sign-in.
void FriendSuggestions::invalidate() {
    m_items.clear();
    m_loaded = false;
    m_latestId.reset();
    m_setting = Setting::Unknown;
    changeItems();
    Q_EMIT settingChanged();
}

} // namespace kiwa::social
