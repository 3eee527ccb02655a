// The tools' screens drawn offscreen over a real kiwa-service (the demo island of Mika and Juno) and
// driven as a person does: the reminders screen pauses from a click and deletes after its confirmation;
// the notebook wall opens a page; on the page a click ticks the second of two identical task rows and a
// link goes through the link warning; the relationship reading is picked, analysed and left while it
// runs. Screenshots land in <build>/screenshots/tools-*.png.

#include "screen_world.h"
#include "tools/nbti_store.h"
#include "tools/notebook_store.h"
#include "tools/reminders_store.h"
#include "tools/tools_module.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::testing::ScreenWorld;
using kiwa::testing::spinUntil;

namespace {

// QML screens loaded straight into the test view by their resource URLs.
const QString REMINDERS = u"qrc:/qt/qml/Kiwa/Tools/RemindersScreen.qml"_s;
const QString NOTEBOOK = u"qrc:/qt/qml/Kiwa/Tools/NotebookScreen.qml"_s;
const QString NOTE = u"qrc:/qt/qml/Kiwa/Tools/NoteDetailScreen.qml"_s;
const QString NBTI = u"qrc:/qt/qml/Kiwa/Tools/NbtiScreen.qml"_s;
// The page the note test opens. The wall names its card "note_" plus this path.
const QString SEASIDE_PAGE = u"/notes/seaside-weekend.md"_s;

// Each test starts a fresh local service and signs a ScreenWorld in with the phone number. It then
// picks the group chat whose notebook has pages.
class ToolsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start()) << service.output().toStdString();
        world = std::make_unique<ScreenWorld>(service, u"13800138000"_s, clock);
        ASSERT_TRUE(world->ok()) << world->error.toStdString();
        // Every space card is checked. The last group with a non-empty notes list wins, and its
        // spaceNo is kept for the reading screen.
        for (const QJsonValue& card :
             service.call("GET", u"/api/spaces?avatarScope=global"_s, {}, world->token).data().toArray()) {
            const QString id = card[u"group"_s][u"conversationId"_s].toString();
            if (!service.call("GET", u"/api/im/conversations/%1/workspace/notes"_s.arg(id), {}, world->token)
                     .data()[u"notes"_s]
                     .toArray()
                     .isEmpty()) {
                group = id;
                spaceNo = card[u"spaceNo"_s].toString();
            }
        }
        ASSERT_FALSE(group.isEmpty());
    }
    // SetUp can fail before the world exists, so it is cleared only when it was made.
    void TearDown() override {
        if (world)
            world->clear();
    }

    // The route parameters are set on the root only after the screen has loaded. They are how the
    // screen learns its conversation and page.
    bool show(const QString& url, const QVariantMap& params) {
        if (!world->show(url))
            return false;
        world->view.rootObject()->setProperty("routeParams", params);
        return true;
    }
    // A name that finds no item counts as not shown.
    bool shown(const QString& name) {
        QQuickItem* item = world->item(name);
        return item && item->isVisible();
    }
    // Reads the page as the service stores it, so the checks see what was saved rather than what
    // the screen shows.
    QString content() {
        return service
            .call("GET", u"/api/im/conversations/%1/workspace/note?path=%2"_s.arg(group, SEASIDE_PAGE), {},
                  world->token)
            .data()[u"content"_s]
            .toString();
    }
    tools::ToolsModule& tools() { return *world->client.tools; }

    kiwa::testing::LocalService service;
    // A virtual clock starting at the real time. Its timers fire only when a test advances it.
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<ScreenWorld> world;
    QString group, spaceNo;
};

// Searches inside one row, so buttons that share a name across rows are told apart.
QQuickItem* within(QQuickItem* root, const QString& name) {
    return kiwa::testing::findItem(root, name);
}

} // namespace

TEST_F(ToolsScreenTest, RemindersPauseFromAClickAndDeleteOnlyAfterTheConfirmation) {
    ASSERT_TRUE(show(REMINDERS, {{u"conversationId"_s, group}}));
    // The demo data holds three ongoing reminders.
    ASSERT_TRUE(
        spinUntil([&] { return shown(u"ongoingCard"_s) && tools().reminders().ongoingRows().size() == 3; }));
    ASSERT_TRUE(world->click(world->item(u"completedToggle"_s)));
    ASSERT_TRUE(world->screenshots(u"tools-reminders"_s));

    // The first ongoing row's id. Its screen row is named "reminder_" plus that id.
    const QString water = tools().reminders().ongoingRows().first().toMap().value(u"id"_s).toString();
    QQuickItem* row = world->item(u"reminder_"_s + water);
    ASSERT_TRUE(world->click(within(row, u"pauseButton"_s)));
    // Waits until the paused flag appears in the store's rows, not just until the click lands.
    ASSERT_TRUE(spinUntil(
        [&] { return tools().reminders().ongoingRows().first().toMap().value(u"paused"_s).toBool(); }));

    ASSERT_TRUE(world->click(within(world->item(u"reminder_"_s + water), u"deleteButton"_s)));
    ASSERT_TRUE(spinUntil([&] { return shown(u"confirmDialog"_s); }));
    // Escape closes the confirmation as a cancel.
    world->press(Qt::Key_Escape);
    EXPECT_FALSE(shown(u"confirmDialog"_s));
    EXPECT_EQ(tools().reminders().ongoingRows().size(), 3) << "cancelled: nothing deleted";
    ASSERT_TRUE(world->click(within(world->item(u"reminder_"_s + water), u"deleteButton"_s)));
    // Only the confirm button's click deletes, leaving two rows.
    ASSERT_TRUE(world->click(world->item(u"confirmYes"_s)));
    ASSERT_TRUE(spinUntil([&] { return tools().reminders().ongoingRows().size() == 2; }));
}

TEST_F(ToolsScreenTest, TheNotebookWallOpensAPageWhoseSecondIdenticalTaskTicksAndWhoseLinkIsWarnedAbout) {
    ASSERT_TRUE(show(NOTEBOOK, {{u"conversationId"_s, group}}));
    ASSERT_TRUE(spinUntil([&] { return shown(u"note_"_s + SEASIDE_PAGE) && shown(u"scratchCard"_s); }));
    // The wall's showing is counted once, with the chat's kind and its pages.
    const auto wallShown = world->client.named(QLatin1String("notebook_wall_show"));
    ASSERT_EQ(wallShown.size(), 1);
    EXPECT_EQ(wallShown.first().props.value(u"conversation_type"_s).toString(), u"group"_s);
    EXPECT_EQ(wallShown.first().props.value(u"note_count"_s).toInt(), tools().wall().noteCount());
    const QString listPath = u"/api/im/conversations/%1/workspace/notes"_s.arg(group);
    // Counts list calls so far, so the wait below can tell that the reload really asked the
    // service again.
    const int listed = world->client.callsTo(listPath);
    tools().wall().reload();
    ASSERT_TRUE(spinUntil([&] { return world->client.callsTo(listPath) > listed; }));
    // A short wait lets any late event arrive before checking that the reload logged no second
    // showing.
    QTest::qWait(20);
    EXPECT_EQ(world->client.named(QLatin1String("notebook_wall_show")).size(), 1);
    ASSERT_TRUE(world->screenshots(u"tools-notebook"_s));
    ASSERT_TRUE(world->click(world->item(u"note_"_s + SEASIDE_PAGE)));
    // The click only navigates. The test then loads the page screen itself with its parameters.
    EXPECT_TRUE(world->router().currentPathname().endsWith(u"/note"_s))
        << world->router().currentPathname().toStdString();

    ASSERT_TRUE(show(NOTE, {{u"conversationId"_s, group}, {u"path"_s, SEASIDE_PAGE}}));
    ASSERT_TRUE(spinUntil([&] { return shown(u"task_8"_s) && shown(u"task_7"_s); }));
    ASSERT_TRUE(world->screenshots(u"tools-note"_s));
    ASSERT_TRUE(world->click(world->item(u"task_8"_s)));
    ASSERT_TRUE(spinUntil(
        [&] { return !tools().note().flipping() && content().split(u'\n').value(7) == u"- [x] Snacks"_s; }));
    EXPECT_EQ(content().split(u'\n').value(6), u"- [ ] Snacks"_s);

    // The harbour link is on no trusted site: a click on it brings the warning first.
    QQuickItem* tides = nullptr;
    // The last rich text mentioning "harbour" is taken as the paragraph holding the link.
    for (QQuickItem* text : kiwa::testing::findItems(world->view.rootObject(), u"richText"_s))
        if (text->property("text").toString().contains(u"harbour"_s))
            tides = text;
    ASSERT_NE(tides, nullptr);
    QPointF onLink;
    // Walks across the paragraph's middle in 4 px steps, asking linkAt until it names a link. It
    // then clicks 2 px further in, to land on the link rather than its edge.
    for (qreal x = 0; x < tides->width() && onLink.isNull(); x += 4) {
        QString link;
        const qreal y = tides->height() / 2;
        QMetaObject::invokeMethod(tides, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                  Q_ARG(qreal, y));
        if (!link.isEmpty())
            onLink = QPointF(x + 2, y);
    }
    ASSERT_FALSE(onLink.isNull());
    // mouseClick takes window coordinates, so the point is mapped from the item to the scene.
    QTest::mouseClick(&world->view, Qt::LeftButton, Qt::NoModifier, tides->mapToScene(onLink).toPoint());
    ASSERT_TRUE(spinUntil([&] { return shown(u"confirmDialog"_s); }));
    // The warning body names the link's target.
    EXPECT_TRUE(world->item(u"confirmBody"_s)->property("text").toString().contains(u"example.com/tides"_s));
    ASSERT_TRUE(world->screenshots(u"tools-note-link"_s));
}

TEST_F(ToolsScreenTest, TheReadingIsPickedAnalysedAndReportedAfterTheScreenIsGone) {
    ASSERT_TRUE(show(NBTI, {{u"spaceNo"_s, spaceNo}, {u"conversationId"_s, group}}));
    ASSERT_TRUE(spinUntil([&] { return shown(u"pickTile"_s); }));
    QTemporaryDir dir;
    QList<QUrl> shots;
    // Three solid 90x120 pictures of different hues are saved as PNG files and handed over as
    // local file URLs.
    for (int i = 0; i < 3; ++i) {
        QImage picture(90, 120, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(200 + i * 40, 90, 240));
        const QString file = dir.filePath(u"shot-%1.png"_s.arg(i));
        ASSERT_TRUE(picture.save(file));
        shots.append(QUrl::fromLocalFile(file));
    }
    tools().nbti().addFiles(shots);
    ASSERT_TRUE(spinUntil([&] { return tools().nbti().canAnalyze(); }));
    ASSERT_TRUE(world->screenshots(u"tools-nbti-picked"_s));
    ASSERT_TRUE(world->click(world->item(u"analyzeButton"_s)));
    // The pending timer is the poll on the virtual clock. It only fires when the clock is
    // advanced.
    ASSERT_TRUE(spinUntil([&] { return shown(u"nbtiGenerating"_s) && clock.pendingTimers() > 0; }));
    ASSERT_TRUE(world->screenshots(u"tools-nbti-generating"_s));

    // Leaving the screen must not stop the analysis. The service's clock moves 5 s so that it
    // finishes, then one poll interval fires the client's poll.
    world->clear(); // the user leaves the screen
    service.advanceClock(5000);
    clock.advance(tools::NBTI_POLL_MS);
    // The report is sent once, with no screen showing.
    ASSERT_TRUE(spinUntil([&] { return tools().nbti().reportsSent() == 1; }));

    // Coming back shows the result, and the count stays at 1, so no second report goes out.
    ASSERT_TRUE(show(NBTI, {{u"spaceNo"_s, spaceNo}, {u"conversationId"_s, group}}));
    ASSERT_TRUE(spinUntil([&] { return shown(u"nbtiResult"_s); }));
    ASSERT_TRUE(world->screenshots(u"tools-nbti-result"_s));
    EXPECT_EQ(tools().nbti().reportsSent(), 1);
}

TEST_F(ToolsScreenTest, TheChatHeaderShowsTheNotebooksNewPagesAndItsButtonsLeadToTheTools) {
    // The badge is the dot inside the notebook button. A missing dot counts as not shown.
    const auto badgeShown = [&] {
        QQuickItem* dot = within(world->item(u"notebookButton"_s), u"badgeDot"_s);
        return dot && dot->isVisible();
    };
    ASSERT_TRUE(show(u"qrc:/qt/qml/Kiwa/Messaging/GroupChatScreen.qml"_s, {{u"conversationId"_s, group}}));
    // Nothing has been seen yet in this fresh world, so the demo pages count as new.
    ASSERT_TRUE(spinUntil([&] { return shown(u"notebookButton"_s) && badgeShown(); }))
        << "pages newer than anything seen";
    EXPECT_TRUE(shown(u"remindersButton"_s));
    EXPECT_TRUE(shown(u"nbtiButton"_s)) << "the island's group chat offers the reading";
    ASSERT_TRUE(world->screenshots(u"tools-chat-header"_s));

    ASSERT_TRUE(world->click(world->item(u"notebookButton"_s)));
    // The route carries the conversation id percent-encoded.
    EXPECT_EQ(world->router().currentPathname(),
              u"/notebook/"_s + QString::fromLatin1(QUrl::toPercentEncoding(group)));
    // Opening the notebook stores a seen time for the group, which hides the dot.
    EXPECT_TRUE(spinUntil([&] { return !badgeShown(); })) << "opened: the pages count as seen";
    EXPECT_TRUE(tools().badges().seenAt(group).has_value());

    ASSERT_TRUE(world->click(world->item(u"remindersButton"_s)));
    EXPECT_EQ(world->router().currentPathname(),
              u"/reminders/"_s + QString::fromLatin1(QUrl::toPercentEncoding(group)));
    ASSERT_TRUE(world->click(world->item(u"nbtiButton"_s)));
    EXPECT_TRUE(world->router().currentPathname().startsWith(u"/nbti"_s))
        << world->router().currentPathname().toStdString();
}
