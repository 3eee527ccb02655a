// The agent's tools over the wire and their pure rules: reminders asked for in chat (English and
// Chinese, kept in the asker's time zone), paused and resumed across a restart; notebook pages written
// by the agent, ticked line by line with the version check; the relationship reading that takes a while
// on the service's clock and is told to the chat once reported.

#include "notebook_store.h"
#include "reminder_store.h"
#include "service_harness.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kiwa::service;
using namespace kiwa::service::testing;

namespace {

// Only the representation changes, so the result is the instant the ISO string names. For example,
// "2026-03-10T10:00:00Z" gives the same milliseconds for any zone.
qint64 at(const char* iso, const char* zone) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate)
        .toTimeZone(QTimeZone(zone))
        .toMSecsSinceEpoch();
}

// The offset-free ISO string is read as wall-clock time in `zone`. For example,
// "2026-03-10T09:00:00" in Los Angeles falls after the spring change, so it is 16:00 UTC.
qint64 local(const char* iso, const char* zone) {
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    t.setTimeZone(QTimeZone(zone));
    return t.toMSecsSinceEpoch();
}

// One expected parse per row. Fields a schedule type does not use are empty, and `interval` is in
// minutes, 0 unless the type is INTERVAL.
struct RequestCase {
    const char* text;
    const char* type;
    const char* timeOfDay;
    const char* days;
    int interval;
    const char* title;
};

} // namespace

TEST(ReminderRequest, ReadsTheScheduleAndTitleOfAsksInEnglishAndChinese) {
    const RequestCase cases[] = {
        {"remind me to drink water every day at 8:00", "DAILY", "08:00", "", 0, "drink water"},
        {"Remind me to stretch daily at 3pm", "DAILY", "15:00", "", 0, "stretch"},
        {"remind us to water the plants every saturday at 9:30", "WEEKLY", "09:30", "SAT", 0,
         "water the plants"},
        {"remind me to drink water every two hours", "INTERVAL", "", "", 120, "drink water"},
        {"每天早上8点提醒我吃药", "DAILY", "08:00", "", 0, "吃药"},
        {"提醒我每周一晚上7点半去健身", "WEEKLY", "19:30", "MON", 0, "健身"},
        {"提醒我每2小时喝水", "INTERVAL", "", "", 120, "喝水"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Every row is parsed in Shanghai with now = 0, and the spec must carry that zone back.
        const auto spec = parseReminderRequest(QString::fromUtf8(c.text), u"Asia/Shanghai"_s, 0);
        ASSERT_TRUE(spec.has_value());
        EXPECT_EQ(spec->scheduleType, QString::fromLatin1(c.type));
        EXPECT_EQ(spec->timeOfDay, QString::fromLatin1(c.timeOfDay));
        EXPECT_EQ(spec->daysOfWeek, QString::fromLatin1(c.days));
        EXPECT_EQ(spec->intervalMinutes, c.interval);
        EXPECT_EQ(spec->title, QString::fromUtf8(c.title));
        EXPECT_EQ(spec->timezone, u"Asia/Shanghai"_s);
    }
    // An empty optional means the request is refused: the first text has no time, and the second
    // asks for nothing.
    EXPECT_FALSE(parseReminderRequest(u"remind me about it"_s, u"Asia/Shanghai"_s, 0)) << "no time: ask back";
    EXPECT_FALSE(parseReminderRequest(u"what time is it at 8:00?"_s, u"Asia/Shanghai"_s, 0)) << "no ask";
}

TEST(ReminderRequest, OneOffTimesAreMeantInTheAskersZone) {
    const qint64 now = at("2026-03-10T10:00:00Z", "UTC"); // 03:00 in Los Angeles, 18:00 in Shanghai
    // At 03:00 in Los Angeles, 9:00 is still ahead, so the reminder lands on the same day.
    const auto la = parseReminderRequest(u"remind me to call mum at 9:00"_s, u"America/Los_Angeles"_s, now);
    ASSERT_TRUE(la);
    EXPECT_EQ(la->scheduleType, u"ONCE"_s);
    EXPECT_EQ(la->runAtMs, local("2026-03-10T09:00:00", "America/Los_Angeles"));
    const auto sh = parseReminderRequest(u"remind me to call mum at 9:00"_s, u"Asia/Shanghai"_s, now);
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->runAtMs, local("2026-03-11T09:00:00", "Asia/Shanghai")) << "09:00 passed today: tomorrow";
    const auto soon = parseReminderRequest(u"remind me in 10 minutes to take the tea out"_s, u"UTC"_s, now);
    ASSERT_TRUE(soon);
    // A relative delay ignores the zone: 10 minutes is now + 600000 ms.
    EXPECT_EQ(soon->runAtMs, now + 600000);
    EXPECT_EQ(soon->title, u"take the tea out"_s);
}

TEST(ReminderRequest, ADailyTimeKeepsItsWallClockAcrossDaylightSaving) {
    ReminderSpec daily;
    daily.scheduleType = u"DAILY"_s;
    daily.timeOfDay = u"08:00"_s;
    daily.timezone = u"America/Los_Angeles"_s;
    // The night the clocks go forward (8 March 2026) and the one they go back (1 November 2026).
    EXPECT_EQ(nextReminderRun(daily, local("2026-03-07T09:00:00", "America/Los_Angeles")),
              local("2026-03-08T08:00:00", "America/Los_Angeles"));
    // Across the autumn change the gap is 24 wall-clock hours but 25 real hours.
    EXPECT_EQ(nextReminderRun(daily, local("2026-10-31T09:00:00", "America/Los_Angeles")),
              local("2026-11-01T08:00:00", "America/Los_Angeles"));
    ReminderSpec weekly = daily;
    weekly.scheduleType = u"WEEKLY"_s;
    weekly.daysOfWeek = u"MON"_s;
    // From Saturday 7 March, the next Monday is the 9th, still at 08:00 wall time.
    EXPECT_EQ(nextReminderRun(weekly, local("2026-03-07T09:00:00", "America/Los_Angeles")),
              local("2026-03-09T08:00:00", "America/Los_Angeles"));
}

TEST(NoteRequest, AListAfterAColonBecomesTaskLinesAndOnlyTaskLinesHaveMarks) {
    const auto page = parseNoteRequest(u"note groceries: milk, eggs, milk"_s);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, u"groceries"_s);
    // The repeated "milk" stays as two separate task lines.
    EXPECT_EQ(page->content, u"# groceries\n\n- [ ] milk\n- [ ] eggs\n- [ ] milk\n"_s);
    EXPECT_FALSE(parseNoteRequest(u"I should note that"_s));
    // The result is the index of the mark inside the brackets. In "  1) [X] done" that is index 6,
    // after the numbered bullet and the '['. Upper-case X is accepted, and a box with no bullet
    // before it gives no index.
    EXPECT_EQ(taskMarkIndex(u"  1) [X] done"_s), 6);
    EXPECT_EQ(taskMarkIndex(u"- [ ]"_s), 3);
    EXPECT_FALSE(taskMarkIndex(u"[ ] no bullet"_s));
}

namespace {

class E2eTools : public ::testing::Test {
protected:
    // Calling `start` again replaces the running service and rebuilds `http` for its URL. This is
    // how a test restarts the service. A failed ASSERT here only leaves this helper.
    void start(const QStringList& args = {}) {
        service = std::make_unique<ServiceProcess>(args);
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        http = std::make_unique<Http>(service->url);
    }
    void SetUp() override { start(); }

    // Looks up the caller's own participant id in the conversation, used as the sender of asks.
    QString participant(const QString& conversationId, const QString& token) {
        return http
            ->get(u"/api/im/conversations/%1/participants?avatarScope=global"_s.arg(conversationId), token)
            .obj()
            .value(u"myParticipantId"_s)
            .toString();
    }
    // Says `text` in the chat (from a client in `zone`) and waits for the agent's answer.
    QJsonObject askAgent(const Session& who, const QString& conversationId, const QString& text,
                         const QString& zone = u"America/Los_Angeles"_s) {
        // The `asked` counter gives every ask in one test a distinct client message id.
        const QJsonObject send{{u"conversationId"_s, conversationId},
                               {u"senderParticipantId"_s, participant(conversationId, who.accessToken)},
                               {u"clientMessageId"_s, u"ask-"_s + QString::number(++asked)},
                               {u"messageType"_s, u"TEXT"_s},
                               {u"payloadSchema"_s, u"text.v1"_s},
                               {u"payload"_s, QJsonObject{{u"text"_s, text}}}};
        // `api_tz` tells the service the asker's zone. The reminder test below expects the created
        // reminder to carry this zone.
        const Reply sent = http->post(u"/api/im/messages/send?api_tz="_s + zone, send, who.accessToken);
        EXPECT_EQ(sent.code(), 0) << sent.message().toStdString();
        const QString query = sent.obj().value(u"messageId"_s).toString();
        QJsonObject answer;
        // Polls the latest 50 messages for the reply tagged "agent-reply:" plus the ask's message
        // id. If the wait times out, an empty object is returned, and the caller's checks fail on
        // it.
        waitUntil([&] {
            const QJsonArray items =
                http->get(u"/api/im/conversations/%1/messages?limit=50"_s.arg(conversationId),
                          who.accessToken)
                    .obj()
                    .value(u"items"_s)
                    .toArray();
            for (const QJsonValue& m : items)
                if (m.toObject().value(u"clientMessageId"_s).toString() == u"agent-reply:"_s + query)
                    answer = m.toObject();
            return !answer.isEmpty();
        });
        return answer;
    }
    QJsonObject reminders(const Session& who, const QString& conversationId) {
        return http->get(u"/api/im/conversations/%1/reminders"_s.arg(conversationId), who.accessToken).obj();
    }
    // Sends a PATCH with a JSON body through the generic request call.
    Reply patch(const QString& path, const QJsonObject& body, const QString& token) {
        return http->request("PATCH", path, QJsonDocument(body).toJson(), token);
    }

    std::unique_ptr<ServiceProcess> service;
    std::unique_ptr<Http> http;
    int asked = 0;
};

} // namespace

TEST_F(E2eTools, AReminderAskedInChatIsListedInTheAskersZoneAndItsPauseSurvivesARestart) {
    QTemporaryDir dir;
    // The database is a file in a temporary directory, so the second start reads the same data.
    const QStringList fileDb{u"--db"_s, dir.filePath(u"tools.db"_s)};
    start(fileDb);
    const Session a = signIn(*http, u"13900000701"_s);
    const Session b = signIn(*http, u"13900000702"_s);
    const Island island = pair(*http, a, b);

    const QJsonObject answer = askAgent(a, island.directAiA, u"remind me to stretch every day at 8:00"_s);
    ASSERT_EQ(answer.value(u"messageType"_s).toString(), u"CARD"_s);
    const QJsonObject card = answer.value(u"displayPayload"_s).toObject();
    EXPECT_EQ(card.value(u"card"_s).toObject().value(u"type"_s).toString(), u"reminder.recommendation"_s);
    EXPECT_TRUE(card.value(u"fallbackText"_s).toString().contains(u"stretch"_s));

    const QJsonArray ongoing = reminders(a, island.directAiA).value(u"ongoing"_s).toArray();
    ASSERT_EQ(ongoing.size(), 1);
    const QJsonObject reminder = ongoing.first().toObject();
    EXPECT_EQ(reminder.value(u"title"_s).toString(), u"stretch"_s);
    EXPECT_EQ(reminder.value(u"timeOfDay"_s).toString(), u"08:00"_s);
    EXPECT_EQ(reminder.value(u"timezone"_s).toString(), u"America/Los_Angeles"_s);
    EXPECT_TRUE(reminder.value(u"mine"_s).toBool());
    const QString path = u"/api/im/conversations/%1/reminders/%2"_s.arg(island.directAiA)
                             .arg(reminder.value(u"id"_s).toInteger());
    EXPECT_EQ(patch(path, {{u"status"_s, u"PAUSED"_s}}, a.accessToken).obj().value(u"status"_s).toString(),
              u"PAUSED"_s);
    // DONE is not a status a PATCH may set, and the request is refused with 400.
    EXPECT_EQ(patch(path, {{u"status"_s, u"DONE"_s}}, a.accessToken).code(), 400);
    // The other member of the island gets no list for a's private agent chat.
    EXPECT_EQ(reminders(b, island.directAiA).isEmpty(), true) << "not a member of the private chat";

    // The service is started again on the same file, and the asker signs in again with the same
    // number.
    start(fileDb);
    const Session again = signIn(*http, u"13900000701"_s);
    EXPECT_EQ(reminders(again, island.directAiA)
                  .value(u"ongoing"_s)
                  .toArray()
                  .first()
                  .toObject()
                  .value(u"status"_s),
              u"PAUSED"_s);
    EXPECT_EQ(patch(path, {{u"status"_s, u"ACTIVE"_s}}, again.accessToken).code(), 0);
    EXPECT_EQ(http->request("DELETE", path, {}, again.accessToken).code(), 0);
    // A second delete of the same reminder finds nothing and returns 404.
    EXPECT_EQ(http->request("DELETE", path, {}, again.accessToken).code(), 404);
}

TEST_F(E2eTools, AOneOffReminderInThePastIsCompletedAndAnAskWithoutATimeIsAnsweredWithSuggestions) {
    const Session a = signIn(*http, u"13900000711"_s);
    const Session b = signIn(*http, u"13900000712"_s);
    const Island island = pair(*http, a, b);
    // The reply is not checked. The ask creates one ONCE reminder five minutes ahead.
    askAgent(a, island.directAiA, u"remind me in 5 minutes to take the bread out"_s);
    // Without a time the agent offers reminders to adopt, each said back to it in words it understands.
    const QJsonObject suggestion = askAgent(a, island.directAiA, u"remind me about the bread"_s);
    EXPECT_EQ(suggestion.value(u"messageType"_s).toString(), u"CARD"_s);
    const QJsonObject card = suggestion.value(u"displayPayload"_s).toObject().value(u"card"_s).toObject();
    EXPECT_EQ(card.value(u"type"_s).toString(), u"reminder.recommendation"_s);
    const QJsonArray items = card.value(u"data"_s).toObject().value(u"items"_s).toArray();
    ASSERT_FALSE(items.isEmpty());
    for (const QJsonValue& item : items) {
        const QJsonObject action = item.toObject().value(u"action"_s).toObject();
        EXPECT_EQ(action.value(u"type"_s).toString(), u"say"_s);
        // Each suggestion's "say" text must itself parse as a reminder request, so saying it back
        // creates a reminder.
        EXPECT_TRUE(parseReminderRequest(action.value(u"payload"_s).toObject().value(u"text"_s).toString(),
                                         u"UTC"_s, 0))
            << QJsonDocument(action).toJson().toStdString();
    }
    // Only the one-off is ongoing; the ask without a time created none.
    ASSERT_EQ(reminders(a, island.directAiA).value(u"ongoing"_s).toArray().size(), 1);
    // Moves the service clock 6 minutes, past the 5-minute run time. The one-off then moves to
    // completed with a `lastRunAt`.
    ASSERT_EQ(http->post(u"/__test/clock"_s, {{u"advanceMs"_s, 6 * 60000}}).code(), 0);
    const QJsonObject list = reminders(a, island.directAiA);
    EXPECT_TRUE(list.value(u"ongoing"_s).toArray().isEmpty());
    ASSERT_EQ(list.value(u"completed"_s).toArray().size(), 1);
    EXPECT_TRUE(list.value(u"completed"_s).toArray().first().toObject().contains(u"lastRunAt"_s));
}

TEST_F(E2eTools, ATickChangesOnlyTheLineItNamesAndAStaleVersionIsRefused) {
    const Session a = signIn(*http, u"13900000721"_s);
    const Session b = signIn(*http, u"13900000722"_s);
    const Island island = pair(*http, a, b);
    const QJsonObject answer = askAgent(a, island.directAiA, u"note groceries: milk, eggs, milk"_s);
    EXPECT_TRUE(
        answer.value(u"displayPayload"_s).toObject().value(u"text"_s).toString().contains(u"groceries"_s));
    const QJsonObject list =
        http->get(u"/api/im/conversations/%1/workspace/notes"_s.arg(island.directAiA), a.accessToken).obj();
    ASSERT_EQ(list.value(u"total"_s).toInt(), 1);
    const QString path = list.value(u"notes"_s).toArray().first().toObject().value(u"path"_s).toString();
    const QString notePath = u"/api/im/conversations/%1/workspace/note"_s.arg(island.directAiA);
    const QJsonObject page = http->get(notePath + u"?path="_s + path, a.accessToken).obj();
    const double version = page.value(u"version"_s).toDouble();

    // A tick names a line by its 1-based number and its expected current text, on top of a page
    // version.
    const auto tick = [&](int line, const QString& text, double expected) {
        return patch(notePath + u"/checkbox"_s,
                     {{u"path"_s, path},
                      {u"line"_s, line},
                      {u"lineText"_s, text},
                      {u"checked"_s, true},
                      {u"expectedVersion"_s, expected}},
                     a.accessToken);
    };
    const Reply ticked = tick(5, u"- [ ] milk"_s, version);
    ASSERT_EQ(ticked.code(), 0) << ticked.message().toStdString();
    EXPECT_EQ(ticked.obj().value(u"version"_s).toDouble(), version + 1);
    EXPECT_EQ(http->get(notePath + u"?path="_s + path, a.accessToken).obj().value(u"content"_s).toString(),
              u"# groceries\n\n- [ ] milk\n- [ ] eggs\n- [x] milk\n"_s);
    EXPECT_EQ(tick(3, u"- [ ] milk"_s, version).code(), 409) << "the version the tick was made on is gone";
    EXPECT_EQ(tick(4, u"- [ ] milk"_s, version + 1).code(), 400) << "line 4 is not that line";
    // The heading matches its text but has no task mark, so the service answers 400.
    EXPECT_EQ(tick(1, u"# groceries"_s, version + 1).code(), 400) << "not a task line";
}

TEST_F(E2eTools, ARelationshipReadingTakesItsTimeAndAReportedResultIsToldInTheChat) {
    const Session a = signIn(*http, u"13900000731"_s);
    const Session b = signIn(*http, u"13900000732"_s);
    const Island island = pair(*http, a, b);
    const QString nbti = u"/api/spaces/%1/nbti"_s.arg(island.spaceNo);
    EXPECT_EQ(http->get(nbti, a.accessToken).obj().value(u"status"_s).toString(), u"NOT_STARTED"_s);
    // Two screenshot URLs are refused with 400, while the three below are accepted.
    EXPECT_EQ(http->post(nbti, {{u"screenshotUrls"_s, QJsonArray{u"a"_s, u"b"_s}}}, a.accessToken).code(),
              400);
    const QJsonArray shots{u"http://x/1.png"_s, u"http://x/2.png"_s, u"http://x/3.png"_s};
    EXPECT_EQ(http->post(nbti, {{u"screenshotUrls"_s, shots}}, a.accessToken).obj().value(u"status"_s),
              u"GENERATING"_s);
    EXPECT_EQ(http->get(nbti, a.accessToken).obj().value(u"status"_s).toString(), u"GENERATING"_s);
    // Five seconds on the service's test clock completes the reading. The result is fetched by the
    // other member, so both see it.
    ASSERT_EQ(http->post(u"/__test/clock"_s, {{u"advanceMs"_s, 5000}}).code(), 0);
    const QJsonObject done = http->get(nbti, b.accessToken).obj();
    ASSERT_EQ(done.value(u"status"_s).toString(), u"SUCCESS"_s);
    const QJsonObject result = done.value(u"nbti"_s).toObject();
    EXPECT_FALSE(result.value(u"nbti_type"_s).toString().isEmpty());

    // Reporting the completed game with its result should make a group-chat message naming the
    // type. The check reads the last item of the returned list.
    const QJsonObject report{{u"conversationId"_s, island.groupId},
                             {u"gameplayType"_s, u"nbti"_s},
                             {u"action"_s, u"completed"_s},
                             {u"result"_s, result},
                             {u"clientEventId"_s, u"e-1"_s}};
    ASSERT_EQ(
        http->post(u"/api/spaces/%1/gameplay-events"_s.arg(island.spaceNo), report, a.accessToken).code(), 0);
    const QJsonArray items =
        http->get(u"/api/im/conversations/%1/messages?limit=5"_s.arg(island.groupId), a.accessToken)
            .obj()
            .value(u"items"_s)
            .toArray();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_TRUE(items.last()
                    .toObject()
                    .value(u"displayPayload"_s)
                    .toObject()
                    .value(u"text"_s)
                    .toString()
                    .contains(result.value(u"nbti_type"_s).toString()));
}

TEST_F(E2eTools, TheFirstReminderAndTheFirstNotePayTheirMissionsOnce) {
    const Session a = signIn(*http, u"13900000731"_s);
    const Session b = signIn(*http, u"13900000732"_s);
    const Island island = pair(*http, a, b);
    // Finds the mission with `code` within this island's entry. It returns an empty string when
    // there is none.
    const auto missionStatus = [&](const QString& code) {
        for (const QJsonValue& isl :
             http->get(u"/api/missions/me"_s, a.accessToken).obj().value(u"islands"_s).toArray())
            for (const QJsonValue& m : isl[u"missions"_s].toArray())
                if (isl[u"spaceNo"_s].toString() == island.spaceNo && m[u"code"_s].toString() == code)
                    return m[u"status"_s].toString();
        return QString();
    };
    const auto balance = [&] {
        return http->get(u"/api/wallet/me"_s, a.accessToken).obj().value(u"balance"_s).toInteger();
    };
    const qint64 before = balance();
    ASSERT_NE(missionStatus(u"FIRST_REMINDER"_s), u"COMPLETED"_s);

    askAgent(a, island.directAiA, u"remind me to stretch every day at 8:00"_s);
    askAgent(a, island.directAiA, u"remind me to drink water every day at 9:00"_s);
    EXPECT_EQ(missionStatus(u"FIRST_REMINDER"_s), u"COMPLETED"_s);
    // The first reminder pays 50. The second reminder leaves the balance unchanged.
    EXPECT_EQ(balance(), before + 50) << "the second reminder pays nothing more";

    askAgent(a, island.directAiA, u"note groceries: milk, eggs"_s);
    EXPECT_EQ(missionStatus(u"FIRST_NOTEBOOK"_s), u"COMPLETED"_s);
    // The first note pays another 50, for 100 in total.
    EXPECT_EQ(balance(), before + 100);
}

TEST_F(E2eTools, SnippetsLeaveOutAPagesHeadingButNotTheScratchpadsFirstLine) {
    const Session a = signIn(*http, u"13900000741"_s);
    const Session b = signIn(*http, u"13900000742"_s);
    const Island island = pair(*http, a, b);
    // Writes a page directly through the test endpoint, without the agent.
    const auto write = [&](const QString& path, const QString& content) {
        return http
            ->post(u"/__test/notebook-write"_s,
                   {{u"conversationId"_s, island.directAiA}, {u"path"_s, path}, {u"content"_s, content}})
            .code();
    };
    ASSERT_EQ(write(u"/notebook.md"_s, u"buy stamps\ncall the vet"_s), 0);
    ASSERT_EQ(write(u"/notes/trip.md"_s, u"# Trip\n\n- [ ] tickets\n- [ ] towels"_s), 0);
    const QJsonObject list =
        http->get(u"/api/im/conversations/%1/workspace/notes"_s.arg(island.directAiA), a.accessToken).obj();
    // The scratchpad's snippet keeps its first line. The page's snippet below drops the "# Trip"
    // heading and the blank line after it.
    EXPECT_EQ(list.value(u"scratch"_s).toObject().value(u"snippet"_s).toString(),
              u"buy stamps\ncall the vet"_s);
    ASSERT_EQ(list.value(u"notes"_s).toArray().size(), 1);
    EXPECT_EQ(list.value(u"notes"_s).toArray().first().toObject().value(u"snippet"_s).toString(),
              u"- [ ] tickets\n- [ ] towels"_s);
}

// A pair's island starts (both seats taken) with the agent's boarding pass in the group chat: both
// members on the ticket, the founding day, and the pairing code marked as spent.
TEST_F(E2eTools, AStartedIslandWelcomesThePairWithABoardingPass) {
    const Session a = signIn(*http, u"13900000781"_s);
    const Session b = signIn(*http, u"13900000782"_s);
    const Island island = pair(*http, a, b);
    const QJsonArray items =
        http->get(u"/api/im/conversations/%1/messages?limit=50"_s.arg(island.groupId), b.accessToken)
            .obj()
            .value(u"items"_s)
            .toArray();
    QList<QJsonObject> passes;
    for (const QJsonValue& m : items) {
        const QJsonObject card = m.toObject().value(u"displayPayload"_s).toObject().value(u"card"_s).toObject();
        // Only CARD messages whose card type is onboarding.choice_list count as a boarding pass.
        if (m.toObject().value(u"messageType"_s).toString() == u"CARD"_s &&
            card.value(u"type"_s).toString() == u"onboarding.choice_list"_s)
            passes << m.toObject();
    }
    ASSERT_EQ(passes.size(), 1) << "one welcome, when the last seat is taken";
    const QJsonObject payload = passes[0].value(u"displayPayload"_s).toObject();
    EXPECT_FALSE(payload.value(u"cardInstanceId"_s).toString().isEmpty());
    const QJsonObject ticket = payload.value(u"card"_s).toObject().value(u"data"_s).toObject().value(u"ticket"_s).toObject();
    EXPECT_EQ(ticket.value(u"members"_s).toArray().size(), 2);
    // `foundedAt` only has to look like a date, which here means it contains '-'.
    EXPECT_TRUE(ticket.value(u"foundedAt"_s).toString().contains(u'-'));
    EXPECT_FALSE(ticket.value(u"code"_s).toObject().value(u"value"_s).toString().isEmpty());
    EXPECT_TRUE(ticket.value(u"code"_s).toObject().value(u"voided"_s).toBool());
    const QJsonArray participants =
        http->get(u"/api/im/conversations/%1/participants?avatarScope=global"_s.arg(island.groupId), a.accessToken)
            .obj()
            .value(u"participants"_s)
            .toArray();
    // Finds the group's agent participant. The boarding pass must have been sent by it.
    QString agentId;
    for (const QJsonValue& p : participants)
        if (p.toObject().value(u"participantType"_s).toString() == u"AI_AGENT"_s)
            agentId = p.toObject().value(u"participantId"_s).toString();
    EXPECT_EQ(passes[0].value(u"senderParticipantId"_s).toString(), agentId);
}

// Adopting a suggestion twice is one adoption: the first answer is the first acknowledgement, the
// repeat is not; someone outside the chat cannot adopt.
TEST_F(E2eTools, AdoptingASuggestionIsIdempotent) {
    const Session a = signIn(*http, u"13900000791"_s);
    const Session b = signIn(*http, u"13900000792"_s);
    const Session outsider = signIn(*http, u"13900000793"_s);
    const Island island = pair(*http, a, b);
    const QString path = u"/api/im/conversations/%1/reminder-recommendation/items/water/adopt"_s.arg(island.groupId);
    const Reply first = http->post(path, {}, a.accessToken);
    ASSERT_EQ(first.code(), 0) << first.raw.toStdString();
    EXPECT_TRUE(first.obj().value(u"adopted"_s).toBool());
    EXPECT_TRUE(first.obj().value(u"firstAck"_s).toBool());
    // Adoption is per conversation and item, not per user: repeats from a and from b are both
    // adopted, and neither is a first acknowledgement.
    for (const Session* who : {&a, &b}) {
        const Reply again = http->post(path, {}, who->accessToken);
        ASSERT_EQ(again.code(), 0);
        EXPECT_TRUE(again.obj().value(u"adopted"_s).toBool());
        EXPECT_FALSE(again.obj().value(u"firstAck"_s).toBool()) << who->userNo.toStdString();
    }
    const Reply other = http->post(
        u"/api/im/conversations/%1/reminder-recommendation/items/stretch/adopt"_s.arg(island.groupId), {}, b.accessToken);
    EXPECT_TRUE(other.obj().value(u"firstAck"_s).toBool()) << "another item is its own adoption";
    // Someone outside the group chat gets a non-zero code.
    EXPECT_NE(http->post(path, {}, outsider.accessToken).code(), 0);
}
