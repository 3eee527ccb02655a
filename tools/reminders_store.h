#pragma once

// The reminders screen of one conversation: the ongoing and completed lists as rows, one operation at
// a time (pause, resume, delete; never optimistic, the list reloaded after each success), and the
// switch for reminder suggestions (shown at once, reverted when the service refuses it).

#include "core/im/reminder_api.h"
#include "core/text_lookup.h"
#include "reminder_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimeZone>
#include <QVariantList>

namespace kiwa::core {
class Analytics;
class Clock;
} // namespace kiwa::core

namespace kiwa::tools {

class RemindersStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY listChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    // Rows: id, title, schedule, byline, paused, intensityBadge, mine, deleteBody, completedAt.
    Q_PROPERTY(QVariantList ongoingRows READ ongoingRows NOTIFY listChanged)
    Q_PROPERTY(QVariantList completedRows READ completedRows NOTIFY listChanged)
    Q_PROPERTY(QString busyId READ busyId NOTIFY busyChanged)
    Q_PROPERTY(bool recommendKnown READ recommendKnown NOTIFY recommendChanged)
    Q_PROPERTY(bool recommendEnabled READ recommendEnabled NOTIFY recommendChanged)
    Q_PROPERTY(bool recommendSaving READ recommendSaving NOTIFY recommendChanged)
public:
    RemindersStore(core::ReminderApi& api, core::Clock& clock, core::TextLookup translate,
                   core::Analytics* analytics = nullptr, QObject* parent = nullptr);

    QString conversationId() const { return m_conversationId; }
    bool loaded() const { return m_loaded; }
    QVariantList ongoingRows() const { return rows(m_list.ongoing); }
    QVariantList completedRows() const { return rows(m_list.completed); }
    QString busyId() const { return m_busyId; }
    bool recommendKnown() const { return m_recommend.has_value(); }
    bool recommendEnabled() const { return m_recommend.value_or(false); }
    bool recommendSaving() const { return m_saving; }
    const ReminderList& list() const { return m_list; }

    // Tests read times in a zone of their choosing; the device's otherwise.
    void setDeviceZone(const QTimeZone& zone) { m_deviceZone = zone; }

    // The screen of `conversationId` opened (or gained focus): the list and the switch are read.
    Q_INVOKABLE void open(const QString& conversationId);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void pause(const QString& id) { runStatus(id, QStringLiteral("PAUSED")); }
    Q_INVOKABLE void resume(const QString& id) { runStatus(id, QStringLiteral("ACTIVE")); }
    // After the confirmation.
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void setRecommendation(bool enabled);
    void invalidate();

    QCoro::Task<core::Result<void>> load();
    QCoro::Task<core::Result<void>> setStatus(QString id, QString status);
    QCoro::Task<core::Result<void>> removeNow(QString id);
    QCoro::Task<void> loadRecommendation();
    QCoro::Task<void> saveRecommendation(bool enabled);

Q_SIGNALS:
    void listChanged();
    void busyChanged();
    void recommendChanged();
    void notice(const QString& text);

private:
    QVariantList rows(const QList<Reminder>& reminders) const;
    void runStatus(const QString& id, const QString& status);
    bool begin(const QString& id);
    void end();
    QString t(const char* key, const QVariantMap& params = {}) const;

    core::ReminderApi& m_api;
    core::Clock& m_clock;
    core::TextLookup m_translate;
    core::Analytics* m_analytics;
    QTimeZone m_deviceZone = QTimeZone::systemTimeZone();
    QString m_conversationId;
    ReminderList m_list;
    bool m_loaded = false;
    QString m_busyId;
    std::optional<bool> m_recommend;
    bool m_saving = false;
    int m_generation = 0;
};

} // namespace kiwa::tools
