/*
 * Backs the reminders screen of one conversation. open records the conversation, then starts a
 * list load and a read of the suggestion setting, both run detached through fireAndForget. Each
 * coroutine copies m_generation before awaiting. It drops its answer if invalidate has bumped the
 * generation or the store is gone, so answers for an earlier conversation never land. Status
 * changes and deletes hold a single busy slot through begin and end, and reload the list on
 * success. The suggestion switch shows the new value at once, then takes the service's answer or
 * goes back.
 */
#include "reminders_store.h"

#include "core/analytics.h"
#include "core/clock.h"
#include "core/fire_and_forget.h"

#include <QJsonObject>
#include <QPointer>

namespace kiwa::tools {

RemindersStore::RemindersStore(core::ReminderApi& api, core::Clock& clock, core::TextLookup translate,
                               core::Analytics* analytics, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_clock(clock)
    , m_translate(std::move(translate))
    , m_analytics(analytics) {}

// Uses the same fallback as the rules' helper: without a lookup, the raw key is returned.
QString RemindersStore::t(const char* key, const QVariantMap& params) const {
    return m_translate ? m_translate(QLatin1String(key), params) : QLatin1String(key);
}

QVariantList RemindersStore::rows(const QList<Reminder>& reminders) const {
    // now comes from the injected clock in the device zone. A test clock therefore decides which
    // dates count as "this year" in the row texts.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.now(), m_deviceZone);
    QVariantList out;
    for (const Reminder& r : reminders) {
        const QString creator = reminderCreatorLabel(r, m_translate);
        QString badge;
        // LOW, which is also the parse default, gets no badge text.
        if (r.intensity == QLatin1String("MEDIUM"))
            badge = t("reminder.intensityBadgeMedium");
        else if (r.intensity == QLatin1String("HIGH"))
            badge = t("reminder.intensityBadgeHigh");
        out.append(QVariantMap{
            {QStringLiteral("id"), QString::number(r.id)},
            {QStringLiteral("title"), r.title},
            {QStringLiteral("schedule"), formatReminderSchedule(r, m_translate, now, m_deviceZone)},
            {QStringLiteral("byline"), t("reminder.byCreator", {{QStringLiteral("name"), creator}})},
            {QStringLiteral("paused"), r.status == QLatin1String("PAUSED")},
            {QStringLiteral("intensityBadge"), badge},
            {QStringLiteral("mine"), r.mine},
            {QStringLiteral("deleteBody"),
             r.mine ? t("reminder.deleteConfirmBody")
                    : t("reminder.deleteConfirmBodyOthers", {{QStringLiteral("name"), creator}})},
            {QStringLiteral("completedAt"),
             r.lastRunAt ? t("reminder.completedAt",
                             {{QStringLiteral("date"),
                               formatReminderDate(*r.lastRunAt, m_translate, now, m_deviceZone)}})
                         : QString()}});
    }
    return out;
}

void RemindersStore::open(const QString& conversationId) {
    // Reopening the same conversation keeps the current rows while reloading. A different
    // conversation clears them first. invalidate also empties m_conversationId, so the new id has
    // to be set after it.
    if (conversationId != m_conversationId) {
        invalidate();
        m_conversationId = conversationId;
        Q_EMIT listChanged();
    }
    reload();
    core::fireAndForget(loadRecommendation(), QStringLiteral("reminder suggestions"));
}

void RemindersStore::reload() {
    core::fireAndForget(load(), QStringLiteral("reminders"));
}

void RemindersStore::invalidate() {
    // The bump makes every pending coroutine drop its answer. Busy and saving are reset here
    // because those coroutines will no longer call end or clear m_saving.
    ++m_generation;
    m_conversationId.clear();
    m_list = {};
    m_loaded = false;
    m_busyId.clear();
    m_recommend.reset();
    m_saving = false;
    Q_EMIT listChanged();
    Q_EMIT busyChanged();
    Q_EMIT recommendChanged();
}

QCoro::Task<core::Result<void>> RemindersStore::load() {
    // QPointer notices if the store is destroyed during the await. The id is copied before the
    // await so the request uses the conversation current at the start.
    QPointer<RemindersStore> self(this);
    const int generation = m_generation;
    const QString conversationId = m_conversationId;
    if (conversationId.isEmpty())
        co_return core::Error::validation(QStringLiteral("no conversation"));
    const core::Result<QJsonObject> answer = co_await m_api.list(conversationId);
    // A dropped answer emits no notice and leaves the list untouched.
    if (!self || generation != m_generation)
        co_return core::Error::network(QStringLiteral("dropped"));
    core::Result<ReminderList> list =
        answer.ok() ? parseReminderList(answer.value()) : core::Result<ReminderList>(answer.error());
    // Transport errors and malformed replies share one notice. The previous list stays until a
    // good one arrives.
    if (!list.ok()) {
        Q_EMIT notice(t("reminder.loadFailed"));
        co_return list.error();
    }
    m_list = list.value();
    m_loaded = true;
    Q_EMIT listChanged();
    co_return core::Result<void>::success();
}

bool RemindersStore::begin(const QString& id) {
    // Only one operation at a time: while the slot is held, or with no conversation open, a
    // further pause, resume or delete is refused.
    if (!m_busyId.isEmpty() || m_conversationId.isEmpty())
        return false;
    m_busyId = id;
    Q_EMIT busyChanged();
    return true;
}

void RemindersStore::end() {
    m_busyId.clear();
    Q_EMIT busyChanged();
}

void RemindersStore::runStatus(const QString& id, const QString& status) {
    core::fireAndForget(setStatus(id, status), QStringLiteral("reminder status"));
}

void RemindersStore::remove(const QString& id) {
    core::fireAndForget(removeNow(id), QStringLiteral("reminder delete"));
}

QCoro::Task<core::Result<void>> RemindersStore::setStatus(QString id, QString status) {
    if (!begin(id))
        co_return core::Error::validation(QStringLiteral("another operation is running"));
    QPointer<RemindersStore> self(this);
    const int generation = m_generation;
    const core::Result<QJsonObject> answer = co_await m_api.setStatus(m_conversationId, id, status);
    if (!self || generation != m_generation)
        co_return core::Error::network(QStringLiteral("dropped"));
    // The returned reminder is only validated. The rows come from the reload that follows.
    const core::Result<Reminder> updated =
        answer.ok() ? parseReminder(answer.value()) : core::Result<Reminder>(answer.error());
    if (!updated.ok()) {
        end();
        Q_EMIT notice(t("reminder.opFailed"));
        co_return updated.error();
    }
    // The reload runs while busyId is still set, so the row stays busy until the new list is in.
    // end is skipped after a generation change because invalidate has already cleared the slot.
    const core::Result<void> reloaded = co_await load();
    if (self && generation == m_generation)
        end();
    co_return reloaded;
}

QCoro::Task<core::Result<void>> RemindersStore::removeNow(QString id) {
    if (!begin(id))
        co_return core::Error::validation(QStringLiteral("another operation is running"));
    QPointer<RemindersStore> self(this);
    const int generation = m_generation;
    const core::Result<void> answer = co_await m_api.remove(m_conversationId, id);
    if (!self || generation != m_generation)
        co_return core::Error::network(QStringLiteral("dropped"));
    if (!answer.ok()) {
        end();
        Q_EMIT notice(t("reminder.opFailed"));
        co_return answer.error();
    }
    const core::Result<void> reloaded = co_await load();
    if (self && generation == m_generation)
        end();
    co_return reloaded;
}

QCoro::Task<void> RemindersStore::loadRecommendation() {
    QPointer<RemindersStore> self(this);
    const int generation = m_generation;
    const core::Result<QJsonObject> answer = co_await m_api.getRecommendationSetting(m_conversationId);
    // A read that arrives while a save is running is ignored, so it cannot overwrite the value
    // just chosen.
    if (!self || generation != m_generation || m_saving)
        co_return;
    if (answer.ok() && answer->value(QStringLiteral("enabled")).isBool()) {
        m_recommend = answer->value(QStringLiteral("enabled")).toBool();
        Q_EMIT recommendChanged();
    }
}

void RemindersStore::setRecommendation(bool enabled) {
    core::fireAndForget(saveRecommendation(enabled), QStringLiteral("reminder suggestions switch"));
}

QCoro::Task<void> RemindersStore::saveRecommendation(bool enabled) {
    // Does nothing until the current setting is known, while a save runs, or when the value would
    // not change.
    if (!m_recommend || m_saving || *m_recommend == enabled)
        co_return;
    const bool before = *m_recommend;
    if (m_analytics)
        m_analytics->track(
            QStringLiteral("chat_reminder_recommend_toggle_click"),
            {{QStringLiteral("from_enabled"), before}, {QStringLiteral("to_enabled"), enabled}});
    // The new value shows before the request is sent; before keeps the value to go back to.
    m_recommend = enabled;
    m_saving = true;
    Q_EMIT recommendChanged();
    QPointer<RemindersStore> self(this);
    const int generation = m_generation;
    const core::Result<QJsonObject> answer =
        co_await m_api.setRecommendationSetting(m_conversationId, enabled);
    if (!self || generation != m_generation)
        co_return;
    m_saving = false;
    const bool ok = answer.ok() && answer->value(QStringLiteral("enabled")).isBool();
    // The value kept is the service's reply, not enabled. A failed or malformed reply restores
    // before.
    m_recommend = ok ? answer->value(QStringLiteral("enabled")).toBool() : before;
    if (m_analytics)
        m_analytics->track(
            QStringLiteral("chat_reminder_recommend_toggle_result"),
            {{QStringLiteral("outcome"), ok ? QStringLiteral("success") : QStringLiteral("fail")}});
    if (!ok)
        Q_EMIT notice(t("reminder.opFailed"));
    // Emitted on both outcomes so QML also sees recommendSaving turn false.
    Q_EMIT recommendChanged();
}

} // namespace kiwa::tools
