// The chat screen drawn offscreen over a real kiwa-service (the demo world, signed in as Mika) with a
// real WebSocket: the group chat's rows, Enter sending a text that shows at once as a pending row and
// then as the confirmed message, Shift+Enter and input-method composition not sending, and the private
// agent chat's header saying the agent is typing once the service announces its reply. The session's
// timers (the outbox's 1.5 s, the agent's states) run on a virtual clock; the network is real.
// Screenshots land in <build>/screenshots/chat-*.png.

#include "chat_world.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_screen.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace kiwa;
using namespace Qt::StringLiterals;
using kiwa::messaging::ChatMessageListModel;
using kiwa::messaging::ChatScreen;
using kiwa::testing::ChatWorld;
using kiwa::testing::DM_SCREEN;
using kiwa::testing::GROUP_SCREEN;
using kiwa::testing::ScreenWorld;
using kiwa::testing::ServiceFixture;
using kiwa::testing::spinUntil;

namespace {

class ChatScreenTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (world)
            world->clear();
    }

    // `serviceArgs` e.g. a long agent delay, so "typing" stays on screen.
    void start(const QStringList& serviceArgs = {}, bool costumed = false) {
        service = std::make_unique<ServiceFixture>(serviceArgs);
        ASSERT_TRUE(service->ok()) << service->output().toStdString();
        if (costumed) {
            ASSERT_TRUE(kiwa::testing::dressIslands(*service));
        }
        kiwa::testing::ClientWorldOptions options;
        options.desktopShell = true;
        options.adjustMessaging = [this](messaging::MessagingModuleDeps& deps) {
            deps.openUrl = [this](const QUrl& url) {
                browserOpened.append(url.toString());
                return true;
            };
        };
        world = std::make_unique<ScreenWorld>(*service, u"13800138000"_s, clock, std::move(options));
        chat = std::make_unique<ChatWorld>(*world);
        ASSERT_TRUE(chat->ok()) << chat->error.toStdString();
        groupId = chat->groupId;
        dmId = chat->dmId;
        environment = chat->environment;
    }

    // Shows the screen for the conversation and waits for its first rows.
    void open(const QString& url, const QString& conversationId, QVariantMap params = {}) {
        ASSERT_TRUE(world->show(url));
        QQuickItem* root = world->view.rootObject();
        params.insert(u"conversationId"_s, conversationId);
        root->setProperty("routeParams", params);
        controller = qobject_cast<ChatScreen*>(root->property("controller").value<QObject*>());
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(spinUntil([&] { return controller->phase() == ChatScreen::Phase::Ready; }))
            << controller->errorText().toStdString();
        ASSERT_TRUE(spinUntil([&] { return controller->session()->readyForSending(); }));
        QTest::qWait(50);
    }

    ChatMessageListModel& rows() const { return *controller->messages(); }
    QQuickItem* composer() const { return world->item(u"composerInput"_s); }
    QString composerText() const { return composer()->property("text").toString(); }

    // The row of the newest message with `text`, or -1.
    int rowWithText(const QString& text, bool pending) const {
        for (int i = rows().count() - 1; i >= 0; --i) {
            if (rows().row(i).text == text && rows().row(i).pending == pending)
                return i;
        }
        return -1;
    }

    // Items anywhere in the window, popups included (they live in its overlay).
    QQuickItem* anywhere(const QString& name) const {
        return kiwa::testing::findItem(world->view.contentItem(), name);
    }
    bool shown(const QString& name) const {
        QQuickItem* item = anywhere(name);
        return item && item->isVisible();
    }
    void rightClick(QQuickItem* target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&world->view, Qt::RightButton, Qt::NoModifier, centre.toPoint());
        QTest::qWait(50);
    }
    QQuickItem* bubbleOf(int row) const {
        QQuickItem* item = world->item(u"row_"_s + rows().row(row).key);
        return item ? kiwa::testing::findItem(item, u"bubble"_s) : nullptr;
    }
    QString t(const QString& key) const { return world->i18n->t(key); }
    // The other person in the open chat ("" when there is none).
    QString partnerId() const {
        QString partner;
        for (const auto& p : controller->session()->participants()) {
            if (p.participantType == u"USER" && p.participantId != controller->session()->myParticipantId())
                partner = p.participantId;
        }
        return partner;
    }

    // `count` agent messages "line 0".."line <count-1>" in the group chat.
    void postHistory(int count) {
        for (int i = 0; i < count; ++i) {
            const auto reply = service->call(
                "POST", u"/__test/post-message"_s,
                {{u"conversationId"_s, groupId}, {u"as"_s, u"agent"_s}, {u"text"_s, u"line %1"_s.arg(i)}});
            ASSERT_EQ(reply.body.value(u"code").toInt(-1), 0);
        }
    }

    void type(const QString& text) { world->type(text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        world->press(key, modifiers);
    }

    // ---- The message list as a reader meets it ----
    QQuickItem* listView() const {
        return world->view.rootObject()->property("listView").value<QQuickItem*>();
    }
    double listValue(const char* name) const { return listView()->property(name).toDouble(); }
    // How far the view is from the newest end (0 when it rests there).
    double gapToNewest() const { return listValue("bottomY") - listValue("contentY"); }
    bool restsOnNewest() const { return gapToNewest() < 1 && listView()->property("stuck").toBool(); }
    std::string listState() const {
        return QStringLiteral("gap %1 stuck %2 contentY %3 originY %4 contentHeight %5 height %6")
            .arg(gapToNewest())
            .arg(listView()->property("stuck").toBool())
            .arg(listValue("contentY"))
            .arg(listValue("originY"))
            .arg(listValue("contentHeight"))
            .arg(listView()->height())
            .toStdString();
    }
    // The row in the middle of the view.
    // The row across the middle of the view; the first one below it when the middle falls in the
    // spacing between two rows.
    int rowInMiddle() const {
        const qreal middle = listValue("contentY") + listView()->height() / 2;
        const qreal spacing = listValue("spacing");
        int index = -1;
        for (qreal y = middle; index < 0 && y <= middle + spacing + 1; y += 1)
            QMetaObject::invokeMethod(listView(), "indexAt", Q_RETURN_ARG(int, index),
                                      Q_ARG(qreal, listView()->width() / 2), Q_ARG(qreal, y));
        return index;
    }
    // The row's whole height is inside the list's viewport.
    bool wholeInView(const QString& key) const {
        // Recycled rows wait hidden in the pool under their last name.
        const QRectF v = listView()->mapRectToScene(listView()->boundingRect());
        for (QQuickItem* row : kiwa::testing::findItems(world->view.rootObject(), u"row_"_s + key)) {
            const QRectF r = row->mapRectToScene(row->boundingRect());
            if (row->isVisible() && r.top() >= v.top() - 0.5 && r.bottom() <= v.bottom() + 0.5)
                return true;
        }
        return false;
    }
    // Wheel notches over the middle of the list (positive: away from the reader, toward older rows).
    void wheel(int notches) {
        QQuickItem* list = listView();
        const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QWheelEvent event(at, world->view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&world->view, &event);
        QTest::qWait(20);
    }
    // Drags the scroll bar's handle by `dy` with the mouse, in small steps.
    bool dragScrollBar(int dy) {
        QQuickItem* bar = world->item(u"chatScrollBar"_s);
        QQuickItem* handle = bar ? bar->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!handle || !bar->isVisible() || handle->height() < 4)
            return false;
        QPoint at = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mouseMove(&world->view, at);
        QTest::mousePress(&world->view, Qt::LeftButton, Qt::NoModifier, at);
        const int step = dy > 0 ? 5 : -5;
        for (int moved = 0; std::abs(moved) < std::abs(dy); moved += step) {
            at.ry() += step;
            QTest::mouseMove(&world->view, at);
            QTest::qWait(5);
        }
        QTest::mouseRelease(&world->view, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(20);
        return true;
    }
    // A click in the list beside the rows (no bubble there): the list takes the keys.
    void clickList() {
        QQuickItem* list = listView();
        const QPointF at = list->mapToScene(QPointF(list->width() - 40, list->height() / 2));
        QTest::mouseClick(&world->view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        QTest::qWait(20);
    }
    // A message from the agent in the group chat; its id.
    QString postAsAgent(const QString& text) {
        const auto reply =
            service->call("POST", u"/__test/post-message"_s,
                          {{u"conversationId"_s, groupId}, {u"as"_s, u"agent"_s}, {u"text"_s, text}});
        return reply.body.value(u"data").toObject().value(u"messageId").toString();
    }
    // `count` agent messages of different lengths, so their rows differ in height from any estimate.
    void postVariedHistory(int count) {
        const QString longLine = u"The tide pools by the north rocks fill up twice a day, and the crabs "
                                 u"there have learned exactly when the gulls are looking away. "_s;
        for (int i = 0; i < count; ++i)
            ASSERT_FALSE(postAsAgent(u"story %1: "_s.arg(i) + longLine.repeated(i % 4)).isEmpty());
    }

    QTemporaryDir dir;
    core::VirtualClock clock{QDateTime::currentMSecsSinceEpoch()};
    std::unique_ptr<ServiceFixture> service;
    std::unique_ptr<ScreenWorld> world;
    std::unique_ptr<ChatWorld> chat;
    QString groupId, dmId;
    messaging::ChatEnvironment* environment = nullptr;
    ChatScreen* controller = nullptr;
    QStringList browserOpened; // what the system browser was asked to open
};

} // namespace

TEST_F(ChatScreenTest, GroupChatShowsItsRowsAndEnterSends) {
    start();
    open(GROUP_SCREEN, groupId);

    // The header names the island; the rows are the session's messages, each drawn.
    EXPECT_EQ(world->item(u"chatTitle"_s)->property("text").toString(), controller->title());
    EXPECT_FALSE(controller->title().isEmpty());
    ASSERT_GT(rows().count(), 0);
    const int before = rows().count();
    const auto& newest = rows().row(before - 1);
    QQuickItem* newestItem = world->item(u"row_"_s + newest.key);
    ASSERT_NE(newestItem, nullptr) << "the list rests on its newest row";
    EXPECT_TRUE(newestItem->isVisible());

    // Enter sends: the text shows at once as the user's pending row, the field empties and keeps focus.
    ASSERT_TRUE(composer()->hasActiveFocus());
    type(u"Picnic on the reef at noon?"_s);
    press(Qt::Key_Return);
    const int pendingRow = rowWithText(u"Picnic on the reef at noon?"_s, true);
    ASSERT_GE(pendingRow, 0);
    EXPECT_TRUE(rows().row(pendingRow).isMine);
    EXPECT_EQ(composerText(), QString());
    EXPECT_TRUE(composer()->hasActiveFocus());
    EXPECT_EQ(world->drafts().getChatDraft(groupId), QString());
    // Drawn once the list has followed it to the bottom (the scroll is queued after the row arrives).
    const QString pendingKey = rows().row(pendingRow).key;
    ASSERT_TRUE(spinUntil([&] { return world->item(u"row_"_s + pendingKey) != nullptr; }));

    // Shift+Enter breaks the line; a composing input method keeps Enter from sending.
    type(u"two"_s);
    press(Qt::Key_Return, Qt::ShiftModifier);
    type(u"lines"_s);
    EXPECT_EQ(composerText(), u"two\nlines"_s);
    QInputMethodEvent composing(u"ni"_s, {});
    QCoreApplication::sendEvent(composer(), &composing);
    press(Qt::Key_Return);
    EXPECT_EQ(rowWithText(u"two\nlines"_s, true), -1);
    QInputMethodEvent commit;
    commit.setCommitString(QString());
    QCoreApplication::sendEvent(composer(), &commit);
    EXPECT_TRUE(world->drafts().getChatDraft(groupId).startsWith(u"two\nlines"_s)); // kept as the draft

    // The outbox flushes 1.5 s after the last keystroke; the confirmed message replaces the pending row.
    clock.advance(1600);
    ASSERT_TRUE(spinUntil([&] { return rowWithText(u"Picnic on the reef at noon?"_s, false) >= 0; }));
    EXPECT_EQ(rowWithText(u"Picnic on the reef at noon?"_s, true), -1);
    const auto& confirmed = rows().row(rowWithText(u"Picnic on the reef at noon?"_s, false));
    EXPECT_FALSE(confirmed.messageId.isEmpty());
    EXPECT_TRUE(confirmed.isMine);
    // One row more, two when the time since the previous message brought a divider with it.
    const bool divided = rows().indexOfKey(u"div-"_s + confirmed.messageId) >= 0;
    EXPECT_EQ(rows().count(), before + (divided ? 2 : 1));

    // A message from the partner arrives over the WebSocket and lands as the newest row.
    const QString partner = partnerId();
    ASSERT_FALSE(partner.isEmpty());
    const auto posted = service->call(
        "POST", u"/__test/post-message"_s,
        {{u"conversationId"_s, groupId}, {u"as"_s, partner}, {u"text"_s, u"Bring the kelp chips!"_s}});
    ASSERT_EQ(posted.body.value(u"code").toInt(-1), 0);
    ASSERT_TRUE(spinUntil([&] { return rowWithText(u"Bring the kelp chips!"_s, false) >= 0; }));
    QTest::qWait(150);
    QQuickItem* arrived = world->item(u"row_"_s + rows().row(rows().count() - 1).key);
    ASSERT_NE(arrived, nullptr);
    EXPECT_TRUE(arrived->isVisible());
    EXPECT_TRUE(world->screenshots(u"chat-group"_s));
}

TEST_F(ChatScreenTest, GroupRowsShowTheirSendersComposedOctopuses) {
    start({}, true);
    open(GROUP_SCREEN, groupId);
    const QString partner = partnerId();
    ASSERT_FALSE(partner.isEmpty());
    for (const QString& as : {partner, u"agent"_s}) {
        ASSERT_EQ(service
                      ->call("POST", u"/__test/post-message"_s,
                             {{u"conversationId"_s, groupId}, {u"as"_s, as}, {u"text"_s, u"Low tide at noon"_s}})
                      .body.value(u"code")
                      .toInt(-1),
                  0);
    }
    ASSERT_TRUE(spinUntil([&] { return rowWithText(u"Low tide at noon"_s, false) >= 0; }));
    QTest::qWait(150);

    // Every drawn row with a costume avatar shows its sender's octopus, dressed as the sender is.
    int costumed = 0;
    ASSERT_TRUE(spinUntil([&] {
        costumed = 0;
        for (QQuickItem* octopus : kiwa::testing::findItems(world->view.rootObject(), u"avatarOctopus"_s)) {
            if (!octopus->isVisible())
                continue;
            if (!octopus->property("ready").toBool())
                return false;
            costumed += octopus->property("layers").toStringList().size() > 1;
        }
        return costumed >= 2;
    })) << costumed;
    EXPECT_TRUE(world->screenshots(u"chat-group-costumes"_s));
}

TEST_F(ChatScreenTest, PrivateChatHeaderShowsTheAgentTyping) {
    // The agent announces its reply at once and answers only a minute later.
    start({u"--agent-delay-ms"_s, u"60000"_s});
    open(DM_SCREEN, dmId);
    EXPECT_EQ(world->item(u"statusText"_s)->property("text").toString(),
              world->i18n->t(u"chat.dmHeaderSubtitle"_s, {{u"name"_s, controller->agentName()}}));

    type(u"Will it rain on the island tomorrow?"_s);
    press(Qt::Key_Return);
    clock.advance(1600); // the outbox flushes; "looking" may start 800 ms after the send
    ASSERT_TRUE(spinUntil([&] { return controller->agentActivity() == u"typing"; }));
    const QString typing = world->i18n->t(u"chat.agentTyping"_s, {{u"name"_s, controller->agentName()}});
    EXPECT_EQ(controller->statusText(), typing);
    EXPECT_TRUE(controller->statusShimmer());
    QTest::qWait(100);
    EXPECT_EQ(world->item(u"statusText"_s)->property("text").toString(), typing);
    EXPECT_TRUE(world->item(u"statusShimmer"_s)->isVisible());
    ASSERT_GE(rowWithText(u"Will it rain on the island tomorrow?"_s, false), 0);
    EXPECT_TRUE(world->screenshots(u"chat-dm-typing"_s));

    // With reduced motion the same line is plain.
    world->view.rootObject()->setProperty("reducedMotion", true);
    QTest::qWait(20);
    EXPECT_FALSE(world->item(u"statusShimmer"_s)->isVisible());
    EXPECT_EQ(world->item(u"statusText"_s)->property("text").toString(), typing);
}

TEST_F(ChatScreenTest, RowMenuUnsendsAfterConfirmationAndADeleteFailureToasts) {
    start();
    open(GROUP_SCREEN, groupId);
    type(u"oops wrong chat"_s);
    press(Qt::Key_Return);
    clock.advance(1600);
    ASSERT_TRUE(spinUntil([&] { return rowWithText(u"oops wrong chat"_s, false) >= 0; }));
    QTest::qWait(100);

    // Right-click the own message: Unsend and Delete; Unsend asks first, then the row becomes the notice.
    const QString mine = rows().row(rowWithText(u"oops wrong chat"_s, false)).messageId;
    ASSERT_NE(bubbleOf(rows().indexOfKey(mine)), nullptr);
    rightClick(bubbleOf(rows().indexOfKey(mine)));
    QQuickItem* unsend = anywhere(u"menuRecall"_s);
    ASSERT_NE(unsend, nullptr);
    ASSERT_TRUE(unsend->isVisible());
    EXPECT_TRUE(shown(u"menuDelete"_s));
    EXPECT_TRUE(shown(u"menuCopy"_s));
    EXPECT_TRUE(shown(u"menuQuote"_s));
    EXPECT_TRUE(shown(u"menuSelect"_s));
    ASSERT_TRUE(world->click(unsend));
    QTest::qWait(50);
    ASSERT_TRUE(world->item(u"recallConfirm"_s)->isVisible());
    EXPECT_EQ(rows().row(rows().indexOfKey(mine)).rowKind, u"message"_s); // nothing before the answer
    ASSERT_TRUE(world->click(world->item(u"recallConfirmButton"_s)));
    ASSERT_TRUE(spinUntil([&] { return rows().row(rows().indexOfKey(mine)).rowKind == u"system"; }));
    EXPECT_EQ(rows().row(rows().indexOfKey(mine)).text, t(u"chat.recalledByMe"_s));

    // Someone else's message offers no Unsend; a refused delete shows the toast and the row stays.
    int theirs = -1;
    for (int i = rows().count() - 1; i >= 0 && theirs < 0; --i) {
        if (!rows().row(i).isMine && rows().row(i).rowKind == u"message")
            theirs = i;
    }
    ASSERT_GE(theirs, 0);
    const QString theirKey = rows().row(theirs).key;
    world->view.rootObject()->property("listView").value<QQuickItem*>()->setProperty("stuck", false);
    QMetaObject::invokeMethod(world->view.rootObject()->property("listView").value<QObject*>(),
                              "positionViewAtIndex", Q_ARG(int, theirs), Q_ARG(int, 1 /* Center */));
    QTest::qWait(100);
    ASSERT_NE(bubbleOf(theirs), nullptr);
    ASSERT_TRUE(world->failNext(u"/api/im/messages/delete-for-me"_s));
    rightClick(bubbleOf(theirs));
    EXPECT_FALSE(shown(u"menuRecall"_s));
    ASSERT_TRUE(world->click(anywhere(u"menuDelete"_s)));
    ASSERT_TRUE(spinUntil([&] { return world->toast.message() == t(u"chat.deleteFailed"_s); }));
    ASSERT_TRUE(spinUntil([&] { return rows().indexOfKey(theirKey) >= 0; }));
}

TEST_F(ChatScreenTest, ALongCachedChatBuildsItsNewestRowsFirstAndWidensThemOnReadingBack) {
    start();
    // A warm chat whose cache holds 450 messages (as after a long read back before a restart).
    QList<core::ImMessage> cached;
    for (int i = 1; i <= 450; ++i) {
        core::ImMessage m;
        m.messageId = u"cached-%1"_s.arg(i);
        m.conversationId = groupId;
        m.conversationSeq = i;
        m.messageType = u"TEXT"_s;
        m.displayStatus = u"NORMAL"_s;
        m.displayPayload = QJsonObject{{u"text"_s, u"cached %1"_s.arg(i)}};
        cached.append(m);
    }
    environment->cache().seed(groupId, cached, false);
    open(GROUP_SCREEN, groupId);
    auto messageRows = [&] {
        int n = 0;
        for (int i = 0; i < rows().count(); ++i)
            n += rows().row(i).rowKind == u"message" ? 1 : 0;
        return n;
    };
    EXPECT_EQ(rows().indexOfKey(u"cached-250"_s), -1);
    EXPECT_GE(rows().indexOfKey(u"cached-251"_s), 0);
    ASSERT_TRUE(controller->hasMoreOlder()); // more rows to build, though the service has none to give
    const int built = messageRows();

    // Reading back to the top widens the rows before anything is fetched.
    controller->loadOlder();
    EXPECT_FALSE(controller->loadingOlder());
    EXPECT_GE(rows().indexOfKey(u"cached-51"_s), 0);
    EXPECT_EQ(messageRows(), built + 200);
    controller->loadOlder();
    EXPECT_GE(rows().indexOfKey(u"cached-1"_s), 0);
    EXPECT_FALSE(controller->hasMoreOlder());
}

TEST_F(ChatScreenTest, AFailedOlderPageToastsOncePerDrag) {
    start();
    postHistory(110); // more than one page, so the chat has older pages to ask for
    open(GROUP_SCREEN, groupId);
    ASSERT_TRUE(controller->hasMoreOlder());
    const int before = rows().count();
    const QString path = u"/api/im/conversations/"_s + groupId + u"/messages"_s;

    ASSERT_TRUE(world->failNext(path));
    controller->loadOlder();
    ASSERT_TRUE(spinUntil([&] { return world->toast.message() == t(u"chat.loadMoreFailed"_s); }));
    ASSERT_TRUE(spinUntil([&] { return !controller->loadingOlder(); }));
    world->toast.hide();

    // Until the next drag the list does not ask again (nothing is fetched, no second toast).
    controller->loadOlder();
    EXPECT_FALSE(controller->loadingOlder());
    QTest::qWait(100);
    EXPECT_FALSE(world->toast.visible());
    EXPECT_EQ(rows().count(), before);

    // A new drag: the page comes and lands above the rows already shown.
    // (The oldest message's row: its time divider may go once older messages sit close above it.)
    const QString oldestKey = rows().row(0).rowKind == u"divider" ? rows().row(1).key : rows().row(0).key;
    controller->dragStarted();
    controller->loadOlder();
    ASSERT_TRUE(spinUntil([&] { return rows().count() > before; }));
    EXPECT_GT(rows().indexOfKey(oldestKey), 0);
    EXPECT_FALSE(world->toast.visible());
}

TEST_F(ChatScreenTest, RouteJumpShowsTheEarlierStretchUntilBackToLatest) {
    start();
    postHistory(130); // the newest page leaves the first messages out
    open(GROUP_SCREEN, groupId, {{u"jumpSeq"_s, 3.0}});

    // Once ready, the route's target is fetched around, scrolled to and highlighted.
    ASSERT_TRUE(spinUntil([&] { return controller->detached() && rows().indexOfSeq(3) >= 0; }));
    QObject* list = world->view.rootObject()->property("listView").value<QObject*>();
    ASSERT_TRUE(spinUntil(
        [&] { return list->property("highlightKey").toString() == rows().row(rows().indexOfSeq(3)).key; }));
    EXPECT_EQ(rowWithText(u"line 129"_s, false), -1);
    QQuickItem* pill = world->item(u"backToLatest"_s);
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_FALSE(world->item(u"arrivedUnseen"_s)->isVisible());

    // Messages arriving meanwhile are counted on the pill.
    for (const QString& text : {u"fresh one"_s, u"fresh two"_s}) {
        const auto reply =
            service->call("POST", u"/__test/post-message"_s,
                          {{u"conversationId"_s, groupId}, {u"as"_s, u"agent"_s}, {u"text"_s, text}});
        ASSERT_EQ(reply.body.value(u"code").toInt(-1), 0);
    }
    ASSERT_TRUE(spinUntil([&] { return controller->arrivedUnseen() == u"2"_s; }));
    QTest::qWait(20);
    EXPECT_TRUE(world->item(u"arrivedUnseen"_s)->isVisible());
    EXPECT_TRUE(controller->detached());

    // "Back to latest" leaves the earlier stretch for the newest rows.
    ASSERT_TRUE(world->click(pill));
    ASSERT_TRUE(
        spinUntil([&] { return !controller->detached() && rowWithText(u"fresh two"_s, false) >= 0; }));
    EXPECT_FALSE(pill->isVisible());
    EXPECT_EQ(controller->arrivedUnseen(), QString());
}

// Reading back from the newest end with the wheel, the scroll bar or the keys: each moves the list at
// once, the rows built on the way leave it where the reader put it, and a message arriving meanwhile
// is counted on "Back to latest" instead of pulling the list down. End or the pill bring it back.
TEST_F(ChatScreenTest, WheelScrollBarAndKeysReadBackFromTheNewestEnd) {
    start();
    postVariedHistory(60);
    open(GROUP_SCREEN, groupId);
    ASSERT_TRUE(spinUntil([&] { return restsOnNewest(); })) << listState();
    QQuickItem* pill = world->item(u"backToLatest"_s);
    ASSERT_NE(pill, nullptr);

    struct Way {
        const char* name;
        std::function<bool()> readBack, backToLatest;
    };
    const auto clickPill = [&] { return world->click(pill); };
    const auto endKey = [&] {
        clickList();
        press(Qt::Key_End);
        return true;
    };
    const std::vector<Way> ways = {
        {"PageUp in the composer",
         [&] {
             const bool typing = composer()->hasActiveFocus();
             press(Qt::Key_PageUp);
             return typing;
         },
         clickPill},
        {"one wheel notch",
         [&] {
             wheel(1);
             return true;
         },
         endKey},
        {"four wheel notches",
         [&] {
             wheel(4);
             return true;
         },
         clickPill},
        {"scroll bar", [&] { return dragScrollBar(-60); }, endKey},
        {"Ctrl+Home on the list",
         [&] {
             clickList();
             press(Qt::Key_Home, Qt::ControlModifier);
             return true;
         },
         clickPill},
        {"PageUp on the list",
         [&] {
             clickList();
             press(Qt::Key_PageUp);
             return true;
         },
         endKey},
    };
    int arrivals = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(spinUntil([&] { return restsOnNewest(); })) << listState();
        EXPECT_FALSE(pill->isVisible());

        ASSERT_TRUE(way.readBack());
        ASSERT_TRUE(spinUntil([&] { return gapToNewest() > 40; })) << "the list did not move";
        ASSERT_TRUE(spinUntil([&] { return !controller->loadingOlder(); })); // an older page may land
        QTest::qWait(100);
        ASSERT_FALSE(listView()->property("stuck").toBool());
        const QString middle = rows().keyAt(rowInMiddle());
        ASSERT_FALSE(middle.isEmpty());

        const int rowsBefore = rows().count();
        const std::string stateBefore = listState() + " mid " + std::to_string(rowInMiddle());
        const QString arrived = postAsAgent(u"meanwhile %1"_s.arg(++arrivals));
        ASSERT_TRUE(spinUntil([&] { return rows().indexOfKey(arrived) >= 0 && pill->isVisible(); }));
        QTest::qWait(100); // whatever the arrival queued for the list has run
        EXPECT_EQ(controller->arrivedUnseen(), u"1"_s);
        EXPECT_TRUE(world->item(u"arrivedUnseen"_s)->isVisible());
        EXPECT_GT(gapToNewest(), 40) << "pulled back to the newest end";
        EXPECT_EQ(rows().keyAt(rowInMiddle()), middle)
            << "the reader's place moved " << rowsBefore << " " << rows().count() << " " << listState()
            << " mid " << rowInMiddle() << " before: " << stateBefore;
        EXPECT_FALSE(wholeInView(arrived));

        ASSERT_TRUE(way.backToLatest());
        ASSERT_TRUE(spinUntil([&] { return restsOnNewest() && wholeInView(arrived); })) << listState();
        QTest::qWait(20);
        EXPECT_FALSE(pill->isVisible());
        EXPECT_EQ(controller->arrivedUnseen(), QString());
    }
}

// Sending while reading back brings the chat to its newest end and keeps following it: the own message
// shows whole, and so does the agent's answer. Messages arriving while the reader is back in the
// history are counted on "Back to latest" (screenshot chat-back-to-latest).
TEST_F(ChatScreenTest, SendingFromTheHistoryFollowsTheAnswerAndArrivalsAreCounted) {
    start();
    postVariedHistory(40);
    open(GROUP_SCREEN, groupId);
    ASSERT_TRUE(spinUntil([&] { return restsOnNewest(); })) << listState();

    wheel(8);
    ASSERT_TRUE(spinUntil([&] { return gapToNewest() > 300; }));
    ASSERT_TRUE(composer()->hasActiveFocus());
    const QString question = u"Is the tide low enough for the north rocks?"_s;
    type(question);
    press(Qt::Key_Return);
    const int pending = rowWithText(question, true);
    ASSERT_GE(pending, 0);
    const QString pendingKey = rows().row(pending).key;
    ASSERT_TRUE(spinUntil([&] { return restsOnNewest() && wholeInView(pendingKey); }));

    // Confirmed, then answered: the answer is followed too.
    clock.advance(1600);
    ASSERT_TRUE(spinUntil([&] { return rowWithText(question, false) >= 0; }));
    const QString answer = postAsAgent(u"Low tide is at 10:40; the north rocks are dry by eleven."_s);
    ASSERT_TRUE(spinUntil([&] { return rows().indexOfKey(answer) >= 0; }));
    ASSERT_TRUE(spinUntil([&] { return restsOnNewest() && wholeInView(answer); }));
    EXPECT_FALSE(world->item(u"backToLatest"_s)->isVisible());

    // Back in the history, two messages arrive: the list stays, the pill counts them.
    wheel(8);
    ASSERT_TRUE(spinUntil([&] { return gapToNewest() > 300; }));
    const QString middle = rows().keyAt(rowInMiddle());
    const QString first = postAsAgent(u"The gulls are back."_s);
    const QString second = postAsAgent(u"And they brought friends."_s);
    ASSERT_TRUE(spinUntil([&] { return controller->arrivedUnseen() == u"2"_s; }));
    QTest::qWait(100);
    QQuickItem* pill = world->item(u"backToLatest"_s);
    ASSERT_TRUE(pill->isVisible());
    ASSERT_TRUE(world->item(u"arrivedUnseen"_s)->isVisible());
    EXPECT_EQ(world->item(u"arrivedUnseenText"_s)->property("text").toString(), u"2"_s);
    EXPECT_EQ(rows().keyAt(rowInMiddle()), middle);
    EXPECT_FALSE(wholeInView(second));
    EXPECT_TRUE(world->screenshots(u"chat-back-to-latest"_s));

    ASSERT_TRUE(world->click(pill));
    ASSERT_TRUE(spinUntil([&] { return restsOnNewest() && wholeInView(second); }));
    EXPECT_GE(rows().indexOfKey(first), 0);
    QTest::qWait(20);
    EXPECT_FALSE(pill->isVisible());
}

TEST_F(ChatScreenTest, AFailedFirstLoadOffersRetry) {
    start();
    ASSERT_TRUE(world->failNext(u"/api/im/conversations/"_s + groupId + u"/messages"_s));
    ASSERT_TRUE(world->show(GROUP_SCREEN));
    QQuickItem* root = world->view.rootObject();
    root->setProperty("routeParams", QVariantMap{{u"conversationId"_s, groupId}});
    controller = qobject_cast<ChatScreen*>(root->property("controller").value<QObject*>());
    ASSERT_NE(controller, nullptr);

    // Nothing cached: the spinner, then the failure with its Retry instead of a list.
    EXPECT_TRUE(world->item(u"chatLoading"_s)->isVisible());
    ASSERT_TRUE(spinUntil([&] { return controller->phase() == ChatScreen::Phase::Error; }));
    QTest::qWait(20);
    EXPECT_TRUE(world->item(u"chatError"_s)->isVisible());
    EXPECT_FALSE(world->item(u"messageList"_s)->isVisible());

    ASSERT_TRUE(world->click(world->item(u"chatRetry"_s)));
    ASSERT_TRUE(
        spinUntil([&] { return controller->phase() == ChatScreen::Phase::Ready && rows().count() > 0; }));
    QTest::qWait(20);
    EXPECT_FALSE(world->item(u"chatError"_s)->isVisible());
    EXPECT_TRUE(world->item(u"messageList"_s)->isVisible());
}

TEST_F(ChatScreenTest, AFailedSendIsMarkedAndItsMarkRetries) {
    start();
    open(GROUP_SCREEN, groupId);
    ASSERT_TRUE(world->failNext(u"/api/im/messages/sendBatch"_s));
    type(u"Lanterns at dusk"_s);
    press(Qt::Key_Return);
    clock.advance(1600);
    ASSERT_TRUE(spinUntil([&] {
        const int row = rowWithText(u"Lanterns at dusk"_s, true);
        return row >= 0 && rows().row(row).failed;
    }));
    QTest::qWait(50);
    QQuickItem* row = world->item(u"row_"_s + rows().row(rowWithText(u"Lanterns at dusk"_s, true)).key);
    ASSERT_NE(row, nullptr);
    QQuickItem* mark = kiwa::testing::findItem(row, u"failedMark"_s);
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    const QQuickItem* spinner = kiwa::testing::findItem(row, u"pendingSpinner"_s);
    EXPECT_TRUE(!spinner || !spinner->isVisible()) << "no spinner beside a failed message";

    // Tapping the mark sends it again; the confirmed message takes the row's place.
    ASSERT_TRUE(world->click(mark));
    ASSERT_TRUE(spinUntil([&] { return rowWithText(u"Lanterns at dusk"_s, false) >= 0; }));
    EXPECT_EQ(rowWithText(u"Lanterns at dusk"_s, true), -1);
}

// One group chat holding every kind of row, drawn in a tall window so all of it shows: a time divider,
// recall notices (the user's with Re-edit), text with a mention and a link with its preview, the
// agent's markdown, a picture, a sticker, a voice message, a quote, a failed and a pending message.
TEST_F(ChatScreenTest, EveryRowKindIsDrawn) {
    start();
    open(GROUP_SCREEN, groupId);
    const QString partner = partnerId();
    ASSERT_FALSE(partner.isEmpty());

    // Pictures the rows load from disk.
    auto picture = [&](const QString& name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return QUrl::fromLocalFile(path).toString();
    };
    const QString photo = picture(u"reef.png"_s, {640, 480}, QColor(0x5B, 0xA4, 0xC9));
    const QString stickerUrl = picture(u"sticker.png"_s, {240, 240}, QColor(0xF5, 0xCB, 0x5C));

    auto post = [&](const QString& as, QJsonObject fields) {
        fields.insert(u"conversationId"_s, groupId);
        fields.insert(u"as"_s, as);
        const auto reply = service->call("POST", u"/__test/post-message"_s, fields);
        EXPECT_EQ(reply.body.value(u"code").toInt(-1), 0) << QJsonDocument(reply.body).toJson().toStdString();
        return reply.body.value(u"data").toObject().value(u"messageId").toString();
    };
    post(partner, {{u"text"_s, u"Morning! @Dezo is the tide low? https://tides.example/reef"_s}});
    post(u"agent"_s,
         {{u"text"_s,
           u"## Tide table\n- low at **10:40**\n- high at 16:55\n\n```\nreef.walk(depth = 0.4)\n```\n\n"
           u"| spot | depth |\n|---|---|\n| north | 0.4 m |\n| lagoon | 1.2 m |"_s}});
    const QString image = post(
        partner,
        {{u"messageType"_s, u"IMAGE"_s},
         {u"payload"_s,
          QJsonObject{{u"image"_s, QJsonObject{{u"url"_s, photo}, {u"width"_s, 640}, {u"height"_s, 480}}}}}});
    post(partner, {{u"messageType"_s, u"STICKER"_s},
                   {u"payload"_s, QJsonObject{{u"sticker"_s, QJsonObject{{u"source"_s, u"PRESET"_s},
                                                                         {u"memeId"_s, 7},
                                                                         {u"filename"_s, u"sticker.png"_s},
                                                                         {u"url"_s, stickerUrl}}}}}});
    post(partner,
         {{u"messageType"_s, u"VOICE"_s},
          {u"payload"_s, QJsonObject{{u"audio"_s, QJsonObject{{u"url"_s, u"https://cdn.example/v.m4a"_s},
                                                              {u"durationMs"_s, 23000}}}}}});
    post(partner, {{u"text"_s, u"Look at this one"_s}, {u"quotedMessageId"_s, image}});
    const QString last = post(partner, {{u"text"_s, u"wrong island, sorry"_s}});
    ASSERT_TRUE(spinUntil([&] { return rows().indexOfKey(last) >= 0; }));

    // The user's own: one unsent (its text can be put back), one refused, one on its way.
    ASSERT_TRUE(controller->send(u"see you at the pier"_s));
    clock.advance(1600);
    ASSERT_TRUE(spinUntil([&] { return rowWithText(u"see you at the pier"_s, false) >= 0; }));
    const QString mine = rows().row(rowWithText(u"see you at the pier"_s, false)).messageId;
    controller->recall(mine);
    // The recall's push may turn the row before the service's answer, which brings the re-edit link.
    ASSERT_TRUE(spinUntil([&] {
        const auto& row = rows().row(rows().indexOfKey(mine));
        return row.rowKind == u"system" && row.reedit;
    }));
    EXPECT_EQ(controller->reeditText(mine), u"see you at the pier"_s);

    ASSERT_TRUE(world->failNext(u"/api/im/messages/sendBatch"_s));
    ASSERT_TRUE(controller->send(u"this one did not go"_s));
    clock.advance(1600);
    ASSERT_TRUE(spinUntil([&] {
        const int row = rowWithText(u"this one did not go"_s, true);
        return row >= 0 && rows().row(row).failed;
    }));
    ASSERT_TRUE(controller->send(u"on its way"_s));
    ASSERT_GE(rowWithText(u"on its way"_s, true), 0);

    // Every kind is in the model.
    QSet<QString> kinds;
    for (int i = 0; i < rows().count(); ++i) {
        const auto& r = rows().row(i);
        kinds << r.rowKind;
        if (r.hasLinkPreview)
            kinds << u"linkPreview"_s;
        if (!r.blocks.isEmpty())
            kinds << u"markdown"_s;
        if (!r.imageUri.isEmpty())
            kinds << u"image"_s;
        if (!r.stickerUri.isEmpty())
            kinds << u"sticker"_s;
        if (!r.voiceUri.isEmpty())
            kinds << u"voice"_s;
        if (r.hasQuote)
            kinds << u"quote"_s;
        if (r.reedit)
            kinds << u"reedit"_s;
        if (r.richText.contains(u"<b"_s))
            kinds << u"mention"_s;
    }
    for (const QString& kind : {u"divider"_s, u"system"_s, u"message"_s, u"linkPreview"_s, u"markdown"_s,
                                u"image"_s, u"sticker"_s, u"voice"_s, u"quote"_s, u"reedit"_s, u"mention"_s})
        EXPECT_TRUE(kinds.contains(kind)) << kind.toStdString();

    // Tall enough for the newest rows; the notice's Re-edit and the link card are on screen.
    world->view.resize(560, 1900);
    QTest::qWait(300);
    QMetaObject::invokeMethod(world->view.rootObject()->property("listView").value<QObject*>(),
                              "positionViewAtEnd");
    QTest::qWait(300);
    QQuickItem* recallRow = world->item(u"row_"_s + mine);
    ASSERT_NE(recallRow, nullptr);
    EXPECT_TRUE(kiwa::testing::findItem(recallRow, u"reeditButton"_s)->isVisible());
    EXPECT_TRUE(world->screenshots(u"chat-rows"_s));
    int linkedRow = rows().count() - 1;
    while (linkedRow >= 0 && !rows().row(linkedRow).hasLinkPreview)
        --linkedRow;
    QQuickItem* linked = linkedRow >= 0 ? world->item(u"row_"_s + rows().row(linkedRow).key) : nullptr;
    ASSERT_NE(linked, nullptr);
    EXPECT_TRUE(kiwa::testing::findItem(linked, u"linkPreviewCard"_s)->isVisible());

    // Quotes line up under their bubbles, on the sender's side (rows are reused for either side).
    int quotesChecked = 0;
    for (int i = 0; i < rows().count(); ++i) {
        QQuickItem* item = rows().row(i).hasQuote ? world->item(u"row_"_s + rows().row(i).key) : nullptr;
        QQuickItem* quoteBlock = item ? kiwa::testing::findItem(item, u"quoteBlock"_s) : nullptr;
        QQuickItem* quoteBubble = item ? kiwa::testing::findItem(item, u"bubble"_s) : nullptr;
        if (!quoteBlock || !quoteBubble)
            continue;
        const QRectF q = quoteBlock->mapRectToScene(quoteBlock->boundingRect());
        const QRectF b = quoteBubble->mapRectToScene(quoteBubble->boundingRect());
        if (rows().row(i).isMine) {
            EXPECT_NEAR(q.right(), b.right(), 1.0);
        } else {
            EXPECT_NEAR(q.left(), b.left(), 1.0);
        }
        EXPECT_GE(q.top(), b.bottom());
        ++quotesChecked;
    }
    EXPECT_GT(quotesChecked, 0);

    // Re-edit puts the unsent text back into the composer.
    ASSERT_TRUE(world->click(kiwa::testing::findItem(recallRow, u"reeditButton"_s)));
    EXPECT_EQ(composerText(), u"see you at the pier"_s);

    // The pending text goes out before the screen is torn down.
    clock.advance(1600);
    EXPECT_TRUE(spinUntil([&] { return rowWithText(u"on its way"_s, false) >= 0; }));
}

// The message menu on someone else's text: its entries next to the bubble, Escape closing it, Copy
// putting the text on the clipboard; Select entering selection mode where taps pick rows and the delete
// bar removes them after the confirmation; voice to text showing the service's transcript under the
// bubble; a picture opening full-window and closing on a click.
TEST_F(ChatScreenTest, MessageMenuCopySelectTranscriptAndPicture) {
    start();
    open(GROUP_SCREEN, groupId);
    const QString partner = partnerId();
    ASSERT_FALSE(partner.isEmpty());
    auto post = [&](QJsonObject fields) {
        fields.insert(u"conversationId"_s, groupId);
        fields.insert(u"as"_s, partner);
        const auto reply = service->call("POST", u"/__test/post-message"_s, fields);
        return reply.body.value(u"data").toObject().value(u"messageId").toString();
    };
    QImage pixels(QSize(64, 48), QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    ASSERT_TRUE(pixels.save(dir.filePath(u"p.png"_s)));
    const QString picture = post(
        {{u"messageType"_s, u"IMAGE"_s},
         {u"payload"_s,
          QJsonObject{{u"image"_s,
                       QJsonObject{{u"url"_s, QUrl::fromLocalFile(dir.filePath(u"p.png"_s)).toString()}}}}}});
    const QString voice =
        post({{u"messageType"_s, u"VOICE"_s},
              {u"payload"_s, QJsonObject{{u"audio"_s, QJsonObject{{u"url"_s, u"https://cdn.example/v.m4a"_s},
                                                                  {u"durationMs"_s, 4000}}}}}});
    const QString first = post({{u"text"_s, u"first of two"_s}});
    const QString second = post({{u"text"_s, u"second of two"_s}});
    ASSERT_TRUE(spinUntil([&] { return rows().indexOfKey(second) >= 0; }));
    QTest::qWait(150);
    auto bubbleOfKey = [&](const QString& key) { return bubbleOf(rows().indexOfKey(key)); };

    // The menu: Copy, Quote, Delete, Select (no Unsend on someone else's), beside the bubble.
    ASSERT_NE(bubbleOfKey(second), nullptr);
    rightClick(bubbleOfKey(second));
    for (const QString& entry : {u"menuCopy"_s, u"menuQuote"_s, u"menuDelete"_s, u"menuSelect"_s})
        EXPECT_TRUE(shown(entry)) << entry.toStdString();
    EXPECT_FALSE(shown(u"menuRecall"_s));
    const QRectF bubble = bubbleOfKey(second)->mapRectToScene(bubbleOfKey(second)->boundingRect());
    const QRectF entry = anywhere(u"menuCopy"_s)->mapRectToScene(anywhere(u"menuCopy"_s)->boundingRect());
    EXPECT_LE(std::abs(entry.bottom() - bubble.top()), 16 + 46 + 1) << "the menu sits just above the bubble";
    press(Qt::Key_Escape);
    EXPECT_FALSE(world->item(u"messageActionSheet"_s)->isVisible());

    // Copy.
    rightClick(bubbleOfKey(second));
    ASSERT_TRUE(world->click(anywhere(u"menuCopy"_s)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"second of two"_s);
    EXPECT_EQ(world->toast.message(), t(u"chat.copied"_s));

    // Voice to text: the service's transcript under the bubble; the menu then offers to hide it.
    rightClick(bubbleOfKey(voice));
    ASSERT_TRUE(world->click(anywhere(u"menuVoiceToText"_s)));
    ASSERT_TRUE(spinUntil([&] { return controller->transcripts()->status(voice) == u"done"; }));
    EXPECT_TRUE(controller->transcripts()->text(voice).contains(u"Hello from the island"_s));
    QTest::qWait(50);
    QQuickItem* voiceRow = world->item(u"row_"_s + voice);
    ASSERT_NE(voiceRow, nullptr);
    EXPECT_TRUE(kiwa::testing::findItem(voiceRow, u"voiceTranscript"_s)->isVisible());
    rightClick(bubbleOfKey(voice));
    EXPECT_TRUE(shown(u"menuVoiceToTextHide"_s));
    press(Qt::Key_Escape);

    // The picture opens over everything and a click closes it.
    QQuickItem* imageRow = world->item(u"row_"_s + picture);
    ASSERT_NE(imageRow, nullptr);
    ASSERT_TRUE(world->click(kiwa::testing::findItem(imageRow, u"imageBubble"_s)));
    EXPECT_TRUE(world->item(u"imagePreview"_s)->isVisible());
    ASSERT_TRUE(world->click(world->item(u"imagePreview"_s)));
    EXPECT_FALSE(world->item(u"imagePreview"_s)->isVisible());

    // Quote hands the message to the composer.
    rightClick(bubbleOfKey(first));
    ASSERT_TRUE(world->click(anywhere(u"menuQuote"_s)));
    QTest::qWait(50);
    EXPECT_TRUE(shown(u"quoteBar"_s)) << "the composer shows the quote";

    // Select: the header counts, a tap picks another row, the delete bar removes both after asking.
    rightClick(bubbleOfKey(second));
    ASSERT_TRUE(world->click(anywhere(u"menuSelect"_s)));
    ASSERT_TRUE(controller->selection()->active());
    EXPECT_TRUE(world->item(u"selectedCount"_s)->isVisible());
    ASSERT_TRUE(world->click(bubbleOfKey(first)));
    EXPECT_EQ(controller->selection()->count(), 2);
    EXPECT_EQ(world->item(u"selectedCount"_s)->property("text").toString(),
              world->i18n->t(u"chat.selectedCount"_s, {{u"count"_s, 2}}));
    ASSERT_TRUE(world->click(world->item(u"deleteSelected"_s)));
    ASSERT_TRUE(world->item(u"deleteSelectedConfirm"_s)->isVisible());
    ASSERT_TRUE(world->click(world->item(u"deleteSelectedConfirmButton"_s)));
    ASSERT_TRUE(spinUntil([&] { return rows().indexOfKey(first) < 0 && rows().indexOfKey(second) < 0; }));
    EXPECT_FALSE(controller->selection()->active());
}

// A menu open on someone's message closes when they unsend it; the row turns into the recall notice.
TEST_F(ChatScreenTest, TheMenuClosesWhenItsMessageIsUnsent) {
    // Pushed messages (the recalled one) reach the cache through the session's realtime lifecycle.
    start();
    open(GROUP_SCREEN, groupId);
    const QString junoToken = service->signIn(u"13800138001"_s);
    const auto posted = service->call(
        "POST", u"/__test/post-message"_s,
        {{u"conversationId"_s, groupId}, {u"as"_s, service->userNo()}, {u"text"_s, u"soon unsent"_s}});
    const QString messageId = posted.body.value(u"data").toObject().value(u"messageId").toString();
    ASSERT_FALSE(messageId.isEmpty()) << "Juno shares the first island with Mika";
    ASSERT_TRUE(spinUntil([&] { return rows().indexOfKey(messageId) >= 0; }));
    QTest::qWait(150);
    rightClick(bubbleOf(rows().indexOfKey(messageId)));
    ASSERT_TRUE(shown(u"menuCopy"_s));

    ASSERT_EQ(service->call("POST", u"/api/im/messages/"_s + messageId + u"/recall"_s, {}, junoToken).status,
              200);
    ASSERT_TRUE(spinUntil([&] { return rows().isRecalled(messageId); }));
    QTest::qWait(20);
    EXPECT_FALSE(world->item(u"messageActionSheet"_s)->isVisible());
}

// Link preview cards: the product's own link opens at once; a third-party one shows the warning, and
// Continue opens it once the service allowed it.
TEST_F(ChatScreenTest, LinkCardsOpenOwnLinksAtOnceAndOthersAfterTheWarning) {
    start();
    open(GROUP_SCREEN, groupId);
    auto cardOf = [&](const QString& text) -> QQuickItem* {
        const auto reply =
            service->call("POST", u"/__test/post-message"_s,
                          {{u"conversationId"_s, groupId}, {u"as"_s, u"agent"_s}, {u"text"_s, text}});
        const QString id = reply.body.value(u"data").toObject().value(u"messageId").toString();
        if (!spinUntil([&] { return rows().indexOfKey(id) >= 0; }))
            return nullptr;
        QTest::qWait(150);
        QQuickItem* row = world->item(u"row_"_s + id);
        return row ? kiwa::testing::findItem(row, u"linkPreviewCard"_s) : nullptr;
    };

    QQuickItem* own = cardOf(u"The guide: https://help.kiwa.cn/reef"_s);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(world->click(own));
    EXPECT_EQ(browserOpened, QStringList{u"https://help.kiwa.cn/reef"_s});
    EXPECT_FALSE(world->item(u"linkConfirm"_s)->isVisible());

    QQuickItem* other = cardOf(u"Tides: https://tides.example/reef"_s);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(world->click(other));
    ASSERT_TRUE(world->item(u"linkConfirm"_s)->isVisible());
    QQuickItem* warning = world->item(u"linkConfirmMessage"_s);
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->property("text").toString(), t(u"chat.externalLinkBody"_s));
    EXPECT_EQ(browserOpened.size(), 1) << "nothing opens before Continue";
    ASSERT_TRUE(world->click(world->item(u"linkConfirmButton"_s)));
    ASSERT_TRUE(spinUntil([&] { return browserOpened.size() == 2; }));
    EXPECT_EQ(browserOpened.last(), u"https://tides.example/reef"_s);
}
