#pragma once
// Reminders the agent keeps for the people of a conversation, and the per-conversation switch for its
// reminder suggestions. The agent creates them from a request in chat; people only list, pause, resume
// and delete them. Times of day are kept in the zone of the person who asked, so a reminder set for
// "08:00" keeps ringing at eight o'clock there across daylight-saving changes.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kiwa::service {

class Clock;
class Database;

struct ReminderSpec {
    QString title;
    QString scheduleType; // ONCE, DAILY, WEEKLY, INTERVAL
    QString timeOfDay;    // HH:MM (DAILY, WEEKLY)
    QString daysOfWeek;   // MON,TUE,... (WEEKLY)
    qint64 runAtMs = 0;   // ONCE
    int intervalMinutes = 0;
    QString timezone; // IANA
    QString intensity = QStringLiteral("LOW");
};

// What a chat message asks for, when it asks for a reminder ("remind me …", "提醒我…"); `zone` is the
// asker's time zone and `nowMs` the service's now.
std::optional<ReminderSpec> parseReminderRequest(const QString& text, const QString& zone, qint64 nowMs);
// The next moment (epoch ms, after `nowMs`) at which `spec` is due; 0 when it never is again.
qint64 nextReminderRun(const ReminderSpec& spec, qint64 nowMs);

struct ReminderRow {
    qint64 id = 0;
    QString conversationId, creatorNo, status;
    ReminderSpec spec;
    qint64 lastRunAtMs = 0;
};

class ReminderStore {
public:
    ReminderStore(Database& db, const Clock& clock)
        : db_(db)
        , clock_(clock) {}

    qint64 create(const QString& conversationId, const QString& creatorNo, const ReminderSpec& spec);
    // {ongoing, completed} as `userNo` sees them; due one-off reminders are completed first.
    QJsonObject list(const QString& conversationId, const QString& userNo);
    // Throws 404 for a reminder not in the conversation, 400 for a status other than ACTIVE/PAUSED and
    // 409 for a completed one.
    QJsonObject setStatus(const QString& conversationId, qint64 id, const QString& status,
                          const QString& userNo);
    void remove(const QString& conversationId, qint64 id);
    // The active reminders of every conversation `conversationIds` names, as alarms.
    QJsonObject alarms(const QStringList& conversationIds, const QString& userNo);
    bool recommendationEnabled(const QString& conversationId) const;
    void setRecommendationEnabled(const QString& conversationId, bool enabled);

private:
    void completeDue(const QString& conversationId);
    QJsonObject toJson(const ReminderRow& row, const QString& userNo) const;
    std::optional<ReminderRow> row(const QString& conversationId, qint64 id) const;

    Database& db_;
    const Clock& clock_;
};

} // namespace kiwa::service
