/*
 * Turns a user's chat text into an agent reply. It tries, in order, a complete reminder request, a
 * bare request to be reminded, and a note request, and returns nothing when none matches. For
 * reminders and notes, the reply carries an act callback that stores the reminder or page, records
 * the mission tool use and fills the payload. Until act runs, nothing is stored and the payload is
 * empty. Reminder replies are cards built from the parsed spec.
 */
#include "reminder_agent.h"

#include "agent_cards.h"
#include "common.h"
#include "mission_store.h"
#include "notebook_store.h"
#include "reminder_store.h"
#include "service_app.h"

#include <QDateTime>
#include <QTimeZone>

namespace kiwa::service {

namespace {

// DAILY, WEEKLY and INTERVAL are described from their fields, and any other type is shown as one
// date and time in the spec's zone. INTERVAL 120 reads "every 2 h", and 90 reads "every 90 min".
QString scheduleText(const ReminderSpec& spec) {
    if (spec.scheduleType == u"DAILY"_s)
        return u"every day at %1"_s.arg(spec.timeOfDay);
    if (spec.scheduleType == u"WEEKLY"_s)
        return u"every %1 at %2"_s.arg(spec.daysOfWeek, spec.timeOfDay);
    if (spec.scheduleType == u"INTERVAL"_s)
        return spec.intervalMinutes % 60 == 0 ? u"every %1 h"_s.arg(spec.intervalMinutes / 60)
                                              : u"every %1 min"_s.arg(spec.intervalMinutes);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(spec.runAtMs, QTimeZone(spec.timezone.toUtf8()));
    return u"on %1"_s.arg(at.toString(u"yyyy-MM-dd HH:mm"_s));
}

QJsonObject reminderCard(const QString& conversationId, qint64 id, const ReminderSpec& spec) {
    const QString when = scheduleText(spec);
    // The item's id comes from the stored reminder id, and tapping it routes to the conversation's
    // reminder list.
    const QJsonObject item{
        {u"id"_s, u"reminder-%1"_s.arg(id)},
        {u"icon"_s, u"⏰"_s},
        {u"title"_s, spec.title},
        {u"subtitle"_s, u"%1 (%2)"_s.arg(when, spec.timezone)},
        {u"action"_s,
         QJsonObject{{u"type"_s, u"route"_s},
                     {u"payload"_s, QJsonObject{{u"path"_s, u"/reminders/"_s + conversationId}}}}}};
    const QJsonObject data{{u"title"_s, u"Reminder set"_s},
                           {u"description"_s, u"I'll remind you %1."_s.arg(when)},
                           {u"items"_s, QJsonArray{item}},
                           {u"footerHint"_s, u"Pause or delete it any time under Reminders."_s}};
    return {{u"schema"_s, u"kiwa.card.message.v1"_s},
            {u"cardInstanceId"_s, newUuid()},
            {u"fallbackText"_s, u"⏰ Reminder set: %1, %2."_s.arg(spec.title, when)},
            {u"card"_s, QJsonObject{{u"type"_s, u"reminder.recommendation"_s},
                                    {u"version"_s, u"1"_s},
                                    {u"locale"_s, u"en-US"_s},
                                    {u"data"_s, data}}}};
}

AgentReply textReply(const QString& text) {
    return {u"TEXT"_s, QJsonObject{{u"text"_s, text}}};
}

} // namespace

std::optional<AgentReply> toolReply(Services& s, const QString& conversationId, const QString& userNo,
                                    const QString& text) {
    // A user with no stored zone passes an empty zone to the parser.
    const QString zone = s.userZones.value(userNo);
    if (auto spec = parseReminderRequest(text, zone, s.clock.nowMs())) {
        AgentReply reply{u"CARD"_s, {}};
        // act holds s by reference and copies of the rest, so Services must outlive the reply
        // until act runs. The reminder id is known only then.
        reply.act = [&s, conversationId, userNo, spec = *spec](AgentReply& out) {
            const qint64 id = s.reminders->create(conversationId, userNo, spec);
            s.missions->onToolUsed(conversationId, userNo, u"FIRST_REMINDER"_s);
            out.payload = reminderCard(conversationId, id, spec);
        };
        return reply;
    }
    // Tried only after a full parse failed. The suggestion card needs no act because nothing is
    // stored.
    static const QRegularExpression asksReminder(u"remind\\s+(me|us)|提醒我"_s,
                                                 QRegularExpression::CaseInsensitiveOption);
    // Asked for a reminder without what or when: a few suggestions to adopt with one tap.
    if (asksReminder.match(text).hasMatch())
        return AgentReply{u"CARD"_s, reminderSuggestionCard()};
    // Note requests come last, so text that is both a reminder request and a note request becomes
    // a reminder.
    if (auto page = parseNoteRequest(text)) {
        AgentReply reply = textReply(QString());
        reply.act = [&s, conversationId, userNo, page = *page](AgentReply& out) {
            s.notebooks->addPage(conversationId, page);
            s.missions->onToolUsed(conversationId, userNo, u"FIRST_NOTEBOOK"_s);
            out.payload = QJsonObject{{u"text"_s, u"📒 Noted in our notebook: **%1**."_s.arg(page.title)}};
        };
        return reply;
    }
    return std::nullopt;
}

} // namespace kiwa::service
