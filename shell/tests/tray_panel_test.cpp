// The panel page rendered offscreen against a real bridge and tray controller.
#include "embedded_files.h"
#include "embedded_scheme.h"
#include "platform/fake_platform.h"
#include "shell_bridge.h"
#include "shell_command_handlers.h"
#include "shell_singletons.h"
#include "step_sleeper.h"
#include "test_paths.h"
#include "tray_controller.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiwa::shell;

namespace {

// Visual children, depth first (Repeater delegates are not QObject children of the page).
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    // The root is tested before its children, so matches come out in pre-order. A name may match
    // many items, as it does for each repeated row.
    if (item->objectName() == name) {
        out.append(item);
    }
    for (QQuickItem* child : item->childItems()) {
        collect(child, name, out);
    }
}
// QList::value returns a default value for a missing index, so this yields the first match in
// pre-order or nullptr when nothing carries the name.
QQuickItem* find(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> out;
    collect(root, name, out);
    return out.value(0);
}

// Builds a tray payload of `items` rows. Row i gets id "c-i" and an unread count of i + 1, except
// row 0, which takes firstUnread. Only row 1 is DIRECT_AI. Titles and previews repeat after five
// rows. For example, payloadWith(3, 0, "") yields c-0 with 3 unread, c-1 (DIRECT_AI) with 2 and
// c-2 with 3.
QJsonObject payloadWith(int items, int overflow, const QString& more, int firstUnread = 3) {
    QJsonArray list;
    const char* titles[] = {"Sunny Island", "Private chat with Dezo", "Moss & Fern", "Tide Pool",
                            "Coral Corner"};
    const char* previews[] = {"Mira: are we still on for tonight?", "[Photo]", "Leo: haha yes",
                              "[Voice message]", "You have a new message"};
    for (int i = 0; i < items; ++i) {
        list.append(QJsonObject{{QStringLiteral("conversationId"), QStringLiteral("c-%1").arg(i)},
                                {QStringLiteral("conversationType"),
                                 i == 1 ? QStringLiteral("DIRECT_AI") : QStringLiteral("GROUP")},
                                {QStringLiteral("title"), QString::fromUtf8(titles[i % 5])},
                                {QStringLiteral("preview"), QString::fromUtf8(previews[i % 5])},
                                {QStringLiteral("unreadCount"), i == 0 ? firstUnread : i + 1}});
    }
    return {
        {QStringLiteral("items"), list},
        {QStringLiteral("overflow"), overflow},
        {QStringLiteral("labels"), QJsonObject{{QStringLiteral("ignoreAll"), QStringLiteral("Ignore all")},
                                               {QStringLiteral("more"), more}}}};
}

// Runs the real tray controller against a QML engine that resolves pages from the embedded file
// table. The controller's hooks count main-window shows and record open-conversation payloads,
// then forward every event to the bridge.
class PanelPageTest : public ::testing::Test {
protected:
    EmbeddedFiles files{builtInEmbeddedTable()};
    EmbeddedNetworkAccessManagerFactory namFactory{files};
    QQmlEngine engine;
    FakePlatform platform;
    std::unique_ptr<ShellCommandHandlers> handlers;
    std::unique_ptr<ShellBridge> bridge;
    std::unique_ptr<TrayController> tray;
    QList<QJsonValue> opened;
    int mainShown = 0;

    void SetUp() override {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.setNetworkAccessManagerFactory(&namFactory);
        // Handlers come first because the bridge holds a reference to them. The tray comes after
        // the bridge because its event hook calls into the bridge.
        handlers =
            std::make_unique<ShellCommandHandlers>(ShellFlavour::TrayDesktop, nullptr, nullptr, nullptr);
        bridge = std::make_unique<ShellBridge>(*handlers);
        ShellBridgeSingleton::setBridge(engine, bridge.get());
        tray = std::make_unique<TrayController>(
            platform, &engine,
            TrayController::Hooks{[this] { ++mainShown; },
                                  [this](const QString& w, const QString& e, const QJsonValue& p) {
                                      if (e == QStringLiteral("tray://open-conversation")) {
                                          opened.append(p);
                                      }
                                      bridge->emitEvent(w, e, p);
                                  }});
        handlers->setTrayController(tray.get());
    }
    void TearDown() override {
        // The handlers are pointed away from the controller before it is destroyed, so they never
        // keep a pointer to a deleted controller.
        handlers->setTrayController(nullptr);
        tray.reset();
    }

    QQuickItem* page() {
        // The panel page is loaded on first use, so each accessor first makes sure it exists.
        tray->ensurePanelLoaded();
        return tray->panelView()->rootObject();
    }
    // Only visible rows are counted, so the checks below see what the page actually shows rather
    // than every item carrying the name.
    QList<QQuickItem*> rows() {
        QList<QQuickItem*> out;
        QList<QQuickItem*> all;
        collect(page(), QStringLiteral("trayPreviewRow"), all);
        for (auto* item : all) {
            if (item->isVisible()) {
                out.append(item);
            }
        }
        return out;
    }
    // Store a payload and let the tray deliver it, as a click on the icon does.
    void deliver(const QJsonObject& payload) {
        // Stores the payload through the same bridge command the page's client uses. Pointer entry
        // on the icon then delivers the cached payload. The 50 ms wait lets QML react before the
        // test inspects the page.
        bridge->call(QStringLiteral("set_tray_preview"), {{QStringLiteral("payload"), payload}});
        tray->trayPointerEntered(PhysicalRect{1800, 1040, 24, 24});
        QTest::qWait(50);
    }
};

// An empty item list must leave the render counter at 0. Because the page never reports a size,
// the panel window stays hidden.
TEST_F(PanelPageTest, LoadsHiddenAndAnEmptyPayloadShowsNothing) {
    ASSERT_NE(page(), nullptr) << "panel page failed to load";
    EXPECT_FALSE(tray->panelView()->isVisible());
    deliver(QJsonObject{{QStringLiteral("items"), QJsonArray()}, {QStringLiteral("overflow"), 0}});
    EXPECT_EQ(page()->property("renders").toInt(), 0);
    EXPECT_FALSE(tray->panelView()->isVisible()); // tray_preview_ready was never called
}

// The view must be 16 pixels larger than the panel item in each direction: a width of 248 + 16 =
// 264 and a height of panel height + 16.
TEST_F(PanelPageTest, RendersRowsReportsItsSizeAndIsPlacedAboveTheIcon) {
    deliver(payloadWith(3, 0, QString()));
    EXPECT_EQ(rows().size(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->panelView()->isVisible(); }, 2000));
    const QSize size = tray->panelView()->size();
    EXPECT_EQ(size.width(), 248 + 16);
    auto* panel = find(page(), QStringLiteral("panel"));
    EXPECT_EQ(size.height(), qRound(panel->height()) + 16);
    EXPECT_FALSE(find(page(), QStringLiteral("overflowLine"))->isVisible());
}

// One badge case: an unread count and the exact text the first row's badge must show for it.
struct BadgeCase {
    int unread;
    const char* text;
};
class PanelBadge : public PanelPageTest, public ::testing::WithParamInterface<BadgeCase> {};

// Counts up to 99 are shown as they are. From 100 upward the badge shows "99+", as in the cases
// below.
TEST_P(PanelBadge, ShowsTheCountOr99Plus) {
    deliver(payloadWith(1, 0, QString(), GetParam().unread));
    auto* badge = find(rows().first(), QStringLiteral("badgeText"));
    EXPECT_EQ(badge->property("text").toString().toStdString(), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Counts, PanelBadge,
                         ::testing::Values(BadgeCase{1, "1"}, BadgeCase{99, "99"}, BadgeCase{100, "99+"},
                                           BadgeCase{4321, "99+"}));

TEST_F(PanelPageTest, OverflowLineNeedsBothACountAndAText) {
    // A count of 3 with an empty label must still leave the overflow line hidden. It appears only
    // once the label is also given.
    deliver(payloadWith(5, 3, QString()));
    EXPECT_FALSE(find(page(), QStringLiteral("overflowLine"))->isVisible());
    deliver(payloadWith(5, 3, QStringLiteral("3 more conversations with new messages")));
    EXPECT_TRUE(find(page(), QStringLiteral("overflowLine"))->isVisible());
}

TEST_F(PanelPageTest, FooterFallsBackToIgnoreAll) {
    QJsonObject payload = payloadWith(1, 0, QString());
    // The labels object is emptied, so the footer must supply its own text. That text equals what
    // payloadWith normally passes as ignoreAll.
    payload.insert(QStringLiteral("labels"), QJsonObject{});
    deliver(payload);
    EXPECT_EQ(find(page(), QStringLiteral("footerText"))->property("text").toString(),
              QStringLiteral("Ignore all"));
}

// Clicks the centre of the second row, mapped to scene coordinates. That row must open c-1 with
// its DIRECT_AI type, show the main window once and hide the panel.
TEST_F(PanelPageTest, ClickingARowOpensThatConversation) {
    deliver(payloadWith(2, 0, QString()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->panelView()->isVisible(); }, 2000));
    QQuickItem* second = rows().at(1);
    const QPointF centre = second->mapToScene(QPointF(second->width() / 2, second->height() / 2));
    QTest::mouseClick(tray->panelView(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 2000));
    EXPECT_EQ(opened[0].toObject().value(QStringLiteral("conversationId")).toString(), QStringLiteral("c-1"));
    EXPECT_EQ(opened[0].toObject().value(QStringLiteral("conversationType")).toString(),
              QStringLiteral("DIRECT_AI"));
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(tray->panelView()->isVisible());
}

// Linux tray hosts report a click on the icon, never the pointer over it: the panel opened by a
// click has to close by itself.
class ClickedPanelTest : public PanelPageTest {
protected:
    // Held through shared_ptr because the sleep hook captures a copy. A blink or hide thread still
    // blocked at teardown then keeps the sleeper alive.
    std::shared_ptr<StepSleeper> sleeper = std::make_shared<StepSleeper>();

    void SetUp() override {
        PanelPageTest::SetUp();
        // With the step sleeper as the sleep hook, the grace period after a click lasts until the
        // test releases it.
        tray->panelContext().state->sleep = [s = sleeper](std::chrono::milliseconds d) { s->sleep(d); };
        // A payload is cached in advance, so a click on the icon has rows to show.
        bridge->call(QStringLiteral("set_tray_preview"),
                     {{QStringLiteral("payload"), payloadWith(2, 0, {})}});
    }
    QQuickView* panel() { return tray->panelView(); }
    void clickTrayIcon() {
        // The fake platform reports a click on the icon with its rectangle, as a Linux tray host
        // would.
        platform.onTrayActivated(QRectF(1800, 1040, 24, 24));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isVisible(); }, 5000));
    }
};

TEST_F(ClickedPanelTest, HidesWhenThePointerDoesNotComeWithinTheGraceTime) {
    // The panel's thread must be asleep for exactly PANEL_CLICK_GRACE. Once released with the
    // pointer never having arrived, the panel must hide.
    clickTrayIcon();
    ASSERT_TRUE(sleeper->waitForSleepers(1));
    EXPECT_EQ(sleeper->slept(), PANEL_CLICK_GRACE);
    sleeper->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel()->isVisible(); }, 5000));
}

TEST_F(ClickedPanelTest, StaysWhileThePointerIsOnIt) {
    clickTrayIcon();
    ASSERT_TRUE(sleeper->waitForSleepers(1));
    // The pointer is moved onto the panel and the hovering flag is awaited before the release. The
    // woken thread must then find the pointer there and leave the panel shown.
    QTest::mouseMove(panel(), QPoint(panel()->width() / 2, panel()->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->panelContext().state->hovering->load(); }, 5000));
    sleeper->release();
    ASSERT_TRUE(sleeper->waitUntilNobodySleeps());
    QTest::qWait(50); // a hide the thread might (wrongly) post would run here
    EXPECT_TRUE(panel()->isVisible());
}

TEST_F(ClickedPanelTest, EscapeAndLosingTheFocusHideIt) {
    clickTrayIcon();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel())) << "a clicked-open panel takes the focus";
    // Escape must hide the panel at once, with no waiting.
    QTest::keyClick(panel(), Qt::Key_Escape);
    EXPECT_FALSE(panel()->isVisible());

    clickTrayIcon();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel()));
    QWindow elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    // Activating another window takes the focus away from the panel, which must then hide.
    elsewhere.requestActivate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel()->isVisible(); }, 5000));
}

TEST_F(PanelPageTest, ScreenshotWithFiveRowsOverflowAndFooter) {
    // Five rows, two overflowing, and a first row with 128 unread, so the first badge shows "99+".
    deliver(payloadWith(5, 2, QStringLiteral("2 more conversations with new messages"), 128));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray->panelView()->isVisible(); }, 2000));
    QTest::qWait(100);
    const QImage shot = tray->panelView()->grabWindow();
    ASSERT_FALSE(shot.isNull());
    // The panel body is white and the first badge red.
    auto* badge = find(rows().first(), QStringLiteral("badge"));
    // The sample point sits 4 px inside the badge's right edge, away from the text. Its logical
    // position is multiplied by the image's devicePixelRatio because the grab is in device pixels.
    const QPointF badgeCentre = badge->mapToScene(QPointF(badge->width() - 4, badge->height() / 2));
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor((badgeCentre * ratio).toPoint()), QColor(QStringLiteral("#FA5151")));
    // The body is sampled at mid-width, 12 logical pixels down from the top.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, qRound(12 * ratio)), QColor(QStringLiteral("#FFFFFF")));
    QDir().mkpath(kiwa::testing::paths::screenshotDir());
    EXPECT_TRUE(shot.save(kiwa::testing::paths::screenshotDir() + QStringLiteral("/tray-panel.png")));
}

} // namespace
