/*
 * Covers the tray controller in pieces. The alert blinker runs on a real thread whose sleeps are
 * granted one at a time by a StepSleeper, and the images it posts are read back from the fake
 * platform in order. The panel logic is driven through free functions on a hand-built
 * TrayPanelContext, whose callbacks and fake panel record hides, shows, blink stops and sent
 * payloads. The pure helpers for placement, coordinate rounding and icon composition are checked
 * with worked numbers. The dock flavour is checked to accept every tray command and do nothing.
 */
#include "platform/fake_platform.h"
#include "platform/linux_platform.h"
#include "shell_bridge.h"
#include "shell_command_handlers.h"
#include "step_sleeper.h"
#include "tray_controller.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kiwa::shell;
using namespace std::chrono_literals;

namespace {

// The sleeper outlives the controller: detached threads may still be inside sleep at teardown.
class TrayAlertTest : public ::testing::Test {
protected:
    std::shared_ptr<StepSleeper> sleeper = std::make_shared<StepSleeper>();
    FakePlatform platform;
    std::unique_ptr<TrayController> tray;
    int threadsStarted = 0;

    void SetUp() override {
        // The controller gets no QML engine and empty hooks, so only its alert path is exercised.
        tray = std::make_unique<TrayController>(platform, nullptr, TrayController::Hooks{});
        // Swapping in the step sleeper and counting thread starts lets the tests control and
        // observe the blink thread.
        tray->alertState()->sleep = [s = sleeper](std::chrono::milliseconds d) { s->sleep(d); };
        tray->alertState()->onBlinkThreadStarted = [this] { ++threadsStarted; };
        // Cleared so the image counts below start from zero, whatever construction may have
        // posted.
        platform.trayImages.clear();
    }
    void TearDown() override {
        // Teardown stops the alert and grants up to ten sleeps. It waits for every blocked thread
        // to leave sleep before destroying the controller.
        tray->setAlert(false);
        sleeper->release(10);
        sleeper->waitUntilNobodySleeps();
        tray.reset();
    }

    const QImage& normal() const { return tray->alertState()->normal_icon; }
    const QImage& alert() const { return tray->alertState()->alert_icon; }

    // Runs posted GUI tasks until `count` images arrived.
    bool waitForImages(int count) {
        return QTest::qWaitFor([&] { return platform.trayImages.size() >= count; }, 5000);
    }
};

TEST_F(TrayAlertTest, TheTwoImagesDiffer) {
    EXPECT_FALSE(normal().isNull());
    EXPECT_FALSE(alert().isNull());
    EXPECT_NE(normal(), alert());
}

TEST_F(TrayAlertTest, RepeatedStartsRunOneBlinker) {
    tray->setAlert(true);
    tray->setAlert(true);
    tray->setAlert(true);
    // Three starts in a row must spawn a single blink thread, which then reaches its first sleep.
    EXPECT_EQ(threadsStarted, 1);
    ASSERT_TRUE(sleeper->waitForSleepers(1));
}

TEST_F(TrayAlertTest, AlternatesStartingWithTheAlertImageEveryHalfSecond) {
    tray->setAlert(true);
    // Each pass waits for the thread to block and grants one sleep. The first image is posted
    // before the first sleep, so three grants yield four images.
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(sleeper->waitForSleepers(1));
        sleeper->release();
    }
    ASSERT_TRUE(waitForImages(4));
    EXPECT_EQ(platform.trayImages[0], alert());
    EXPECT_EQ(platform.trayImages[1], normal());
    EXPECT_EQ(platform.trayImages[2], alert());
    EXPECT_EQ(platform.trayImages[3], normal());
    // Three completed half-second sleeps give the 1500 ms floor. A fourth sleep may already have
    // been counted as it began, hence GE rather than EQ.
    EXPECT_GE(sleeper->slept(), 1500ms);
}

TEST_F(TrayAlertTest, StopMidOnRestoresAtOnceAndAgainWhenTheThreadEnds) {
    tray->setAlert(true);
    ASSERT_TRUE(sleeper->waitForSleepers(1)); // in the "on" phase
    ASSERT_TRUE(waitForImages(1));
    EXPECT_EQ(platform.trayImages.last(), alert());

    // Stopping must post the normal image straight away while the thread is still blocked in its
    // "on" sleep.
    tray->setAlert(false);
    ASSERT_TRUE(waitForImages(2)); // before the thread wakes
    EXPECT_EQ(platform.trayImages.last(), normal());

    // Once woken, the thread posts the normal image once more and ends. The 20 ms wait confirms
    // that no further image follows.
    sleeper->release();
    ASSERT_TRUE(waitForImages(3));
    EXPECT_EQ(platform.trayImages.last(), normal());
    QTest::qWait(20);
    EXPECT_EQ(platform.trayImages.size(), 3); // the thread ended: nothing more
}

TEST_F(TrayAlertTest, StopWhileIdleOnlyPostsTheNormalImage) {
    // With no blinker running, a stop posts exactly one normal image and starts no thread.
    tray->setAlert(false);
    ASSERT_TRUE(waitForImages(1));
    EXPECT_EQ(platform.trayImages.last(), normal());
    EXPECT_EQ(threadsStarted, 0);
    QTest::qWait(20);
    EXPECT_EQ(platform.trayImages.size(), 1);
}

TEST_F(TrayAlertTest, ABlinkCanStartAgainAfterAStop) {
    // After a stop, the next start spawns a fresh thread without waiting for the first one to end,
    // so the count is 2.
    tray->setAlert(true);
    tray->setAlert(false);
    tray->setAlert(true);
    EXPECT_EQ(threadsStarted, 2);
}

// A panel window that records what was done to it.
class FakePanel : public PanelWindow {
public:
    // nullopt models a window whose scale factor cannot be read.
    std::optional<double> scale = 1.0;
    QSizeF size;
    QPoint position;
    int shows = 0;
    int hides = 0;
    std::optional<double> scaleFactor() const override { return scale; }
    void resizeLogical(double w, double h) override { size = {w, h}; }
    void movePhysical(int x, int y) override { position = {x, y}; }
    void show() override { ++shows; }
    void hide() override { ++hides; }
};

// Assembles a TrayPanelContext by hand. Its GUI poster targets guiTarget, sleeps go to the step
// sleeper, and every callback only counts or records. The free panel functions can then be driven
// without a window system.
class TrayPanelTest : public ::testing::Test {
protected:
    QObject guiTarget;
    std::shared_ptr<StepSleeper> sleeper = std::make_shared<StepSleeper>();
    std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>();
    TrayPanelContext ctx;
    int blinkStops = 0;
    int mainShown = 0;
    QList<QJsonValue> opened;
    QList<QJsonValue> delivered;

    void SetUp() override {
        ctx.app = std::make_shared<GuiPoster>(&guiTarget);
        ctx.state = std::make_shared<TrayPreviewState>();
        ctx.state->sleep = [s = sleeper](std::chrono::milliseconds d) { s->sleep(d); };
        ctx.panel = panel;
        ctx.stopBlink = [this] { ++blinkStops; };
        ctx.showMainWindow = [this] { ++mainShown; };
        ctx.emitOpenConversation = [this](const QJsonValue& v) { opened.append(v); };
        ctx.emitPreviewData = [this](const QJsonValue& v) { delivered.append(v); };
    }
    void TearDown() override {
        // Grants sleeps until no thread is blocked, then detaches the poster while guiTarget still
        // exists.
        sleeper->release(100);
        sleeper->waitUntilNobodySleeps();
        ctx.app->detach();
    }
    // Waits for all hide threads to finish sleeping, then runs the GUI thread long enough to
    // execute whatever they posted.
    void settle() {
        sleeper->waitUntilNobodySleeps();
        QTest::qWait(30); // let the hide threads post and the GUI thread run the posts
    }
};

TEST_F(TrayPanelTest, LeavingThenComingBackWithin300msKeepsThePanel) {
    // Leaving starts a delayed hide. Re-entering before that sleep is released must cancel it, and
    // the delay must be at least 300 ms.
    tray_preview_mouse(ctx, false);
    ASSERT_TRUE(sleeper->waitForSleepers(1));
    tray_preview_mouse(ctx, true);
    sleeper->release();
    settle();
    EXPECT_EQ(panel->hides, 0);
    EXPECT_GE(sleeper->slept(), 300ms);
}

TEST_F(TrayPanelTest, OfTwoQuickLeavesOnlyTheSecondHides) {
    // Both leaves start a delayed hide, and both sleep. After release, exactly one hide must reach
    // the panel.
    tray_preview_mouse(ctx, false);
    tray_preview_mouse(ctx, false);
    ASSERT_TRUE(sleeper->waitForSleepers(2));
    sleeper->release(2);
    settle();
    EXPECT_EQ(panel->hides, 1);
}

TEST_F(TrayPanelTest, LeavingTheIconFollowsTheSameRule) {
    // Leaving the icon starts the same delayed hide as leaving the panel, so moving into the panel
    // in time cancels it.
    tray_pointer_entered(ctx, PhysicalRect{100, 1000, 24, 24});
    tray_pointer_left(ctx);
    ASSERT_TRUE(sleeper->waitForSleepers(1));
    tray_preview_mouse(ctx, true); // moved into the panel in time
    sleeper->release();
    settle();
    EXPECT_EQ(panel->hides, 0);
}

TEST_F(TrayPanelTest, PointerEntryStoresTheRectAndDeliversTheCachedPayload) {
    set_tray_preview(ctx, QJsonObject{{QStringLiteral("overflow"), 0}});
    const quint64 before = ctx.state->generation->load();
    // Pointer entry must advance the generation counter by exactly one, hand the cached payload to
    // emitPreviewData and store the icon rectangle.
    tray_pointer_entered(ctx, LogicalRect{10, 20, 24, 24});
    EXPECT_EQ(ctx.state->generation->load(), before + 1);
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].toObject().value(QStringLiteral("overflow")).toInt(), 0);
    ASSERT_TRUE(ctx.state->tray_rect.has_value());
}

TEST_F(TrayPanelTest, ReadyWithoutATrayRectLeavesThePanelHidden) {
    // With no icon rectangle stored there is nowhere to place the panel, so ready must not show
    // it.
    tray_preview_ready(ctx, 264, 200);
    EXPECT_EQ(panel->shows, 0);
}

TEST_F(TrayPanelTest, ReadySizesPlacesAndShows) {
    // The panel is resized with the logical size as given. Its position is physical: x = 1800 + 24
    // − 264 × 1.5 = 1428 and y = 1040 − 200 × 1.5 = 740.
    panel->scale = 1.5;
    tray_pointer_entered(ctx, PhysicalRect{1800, 1040, 24, 24});
    tray_preview_ready(ctx, 264, 200);
    EXPECT_EQ(panel->size, QSizeF(264, 200));
    EXPECT_EQ(panel->position, QPoint(1428, 740));
    EXPECT_EQ(panel->shows, 1);
}

TEST_F(TrayPanelTest, AnUnreadableScaleCountsAsOne) {
    // An unreadable scale is treated as 1: x = 500 + 20 − 264 = 256 and y = 700 − 100 = 600.
    panel->scale = std::nullopt;
    tray_pointer_entered(ctx, LogicalRect{500, 700, 20, 20});
    tray_preview_ready(ctx, 264, 100);
    EXPECT_EQ(panel->position, QPoint(256, 600));
}

TEST_F(TrayPanelTest, OpenHidesStopsTheBlinkShowsMainAndSendsExactlyTheTwoFields) {
    // Opening must hide the panel, stop the blink and show the main window once. It must send an
    // object with only conversationId and conversationType.
    tray_preview_open(ctx, QStringLiteral("c-7"), QStringLiteral("DIRECT_AI"));
    EXPECT_EQ(panel->hides, 1);
    EXPECT_EQ(blinkStops, 1);
    EXPECT_EQ(mainShown, 1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toObject(),
              (QJsonObject{{QStringLiteral("conversationId"), QStringLiteral("c-7")},
                           {QStringLiteral("conversationType"), QStringLiteral("DIRECT_AI")}}));
}

TEST_F(TrayPanelTest, IgnoreHidesAndStopsTheBlinkWithoutShowingMain) {
    // Ignoring must hide the panel and stop the blink, but neither show the main window nor open
    // anything.
    tray_preview_ignore(ctx);
    EXPECT_EQ(panel->hides, 1);
    EXPECT_EQ(blinkStops, 1);
    EXPECT_EQ(mainShown, 0);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TrayPanelTest, HidePanelCancelsAPendingHide) {
    // A direct hide during a pending delayed hide must leave that delayed hide with nothing to do,
    // so the panel counts one hide.
    tray_preview_mouse(ctx, false);
    ASSERT_TRUE(sleeper->waitForSleepers(1));
    hide_panel(ctx);
    sleeper->release();
    settle();
    EXPECT_EQ(panel->hides, 1); // only the direct hide
}

// Icon rectangle, panel scale, logical panel width and height, and the expected physical top-left
// corner.
struct PlacementCase {
    TrayRect tray;
    double scale, width, height;
    QPoint expected;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// The panel's right edge lines up with the icon's right edge, and its bottom touches the icon's
// top. Both are worked in physical pixels, then rounded and clamped at 0.
TEST_P(Placement, SitsAboveTheIconWithTheRightEdgesAligned) {
    const auto& c = GetParam();
    EXPECT_EQ(placePanel(c.tray, c.scale, c.width, c.height), c.expected);
}

// Traced: 1800 + 24 − 264 = 1560, and 0 − 200 clamps to 0. The logical rect doubles to 2400, 1400
// and 32, giving 2432 − 528 = 1904 and 1400 − 200 = 1200. Next, 100.25 − 50 = 50.25 rounds to 50,
// and 300 − 0.5 = 299.5 rounds to 300. Finally, 34 − 264 clamps to 0 and 900 − 100 = 800.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(PlacementCase{PhysicalRect{1800, 1040, 24, 24}, 1.5, 264, 200, {1428, 740}},
                      // icon at the top of the screen: y clamps to 0
                      PlacementCase{PhysicalRect{1800, 0, 24, 24}, 1.0, 264, 200, {1560, 0}},
                      // logical rect scaled to physical
                      PlacementCase{LogicalRect{1200, 700, 16, 16}, 2.0, 264, 100, {1904, 1200}},
                      // half away from zero
                      PlacementCase{LogicalRect{100.25, 300, 0, 0}, 1.0, 50, 0.5, {50, 300}},
                      // icon left of the panel width: x clamps to 0
                      PlacementCase{PhysicalRect{10, 900, 24, 24}, 1.0, 264, 100, {0, 800}}));

TEST(ScreenCoordinate, ClampsRoundsSaturates) {
    // NaN and negative values clamp to 0, halves round away from zero, and anything above the
    // qint32 range, including infinity, saturates at its maximum.
    EXPECT_EQ(toScreenCoordinate(std::nan("")), 0);
    EXPECT_EQ(toScreenCoordinate(-5.0), 0);
    EXPECT_EQ(toScreenCoordinate(2.5), 3);
    EXPECT_EQ(toScreenCoordinate(2.4999), 2);
    EXPECT_EQ(toScreenCoordinate(1e12), std::numeric_limits<qint32>::max());
    EXPECT_EQ(toScreenCoordinate(std::numeric_limits<double>::infinity()),
              std::numeric_limits<qint32>::max());
}

TEST(DockDesktop, EveryTrayCommandResolvesWithNullAndDoesNothing) {
    // In the dock flavour, the main-window and event hooks fail the test if they are ever called.
    // Each tray and toast command must still succeed, with a null result.
    ShellCommandHandlers handlers(
        ShellFlavour::DockDesktop, nullptr, [] { FAIL() << "main shown"; },
        [](const QString&, const QJsonValue&) { FAIL() << "event sent"; });
    ShellBridge bridge(handlers);
    const QList<QPair<QString, QJsonObject>> calls{
        {QStringLiteral("set_tray_alert"), {{QStringLiteral("alert"), true}}},
        {QStringLiteral("set_tray_preview"),
         {{QStringLiteral("payload"), QJsonObject{{QStringLiteral("items"), 1}}}}},
        {QStringLiteral("get_tray_preview"), {}},
        {QStringLiteral("tray_preview_ready"),
         {{QStringLiteral("width"), 264}, {QStringLiteral("height"), 100}}},
        {QStringLiteral("tray_preview_mouse"), {{QStringLiteral("inside"), false}}},
        {QStringLiteral("tray_preview_open"),
         {{QStringLiteral("conversationId"), QStringLiteral("c")},
          {QStringLiteral("conversationType"), QStringLiteral("GROUP")}}},
        {QStringLiteral("tray_preview_ignore"), {}},
        {QStringLiteral("show_desktop_toast"),
         {{QStringLiteral("title"), QStringLiteral("t")}, {QStringLiteral("body"), QStringLiteral("b")}}},
    };
    for (const auto& [name, args] : calls) {
        const auto outcome = bridge.call(name, args);
        EXPECT_TRUE(outcome.ok) << name.toStdString();
        EXPECT_TRUE(outcome.value.isNull()) << name.toStdString();
    }
}

} // namespace

TEST(TrayIconOverlay, TheUnreadOverlaySitsInTheLowerRightAndANullOverlayLeavesTheIcon) {
    // The overlay is half the size of the base, so only the lower-right quarter may change. A null
    // overlay must return the base unchanged.
    QImage base(64, 64, QImage::Format_ARGB32_Premultiplied);
    base.fill(QColor(0x71, 0x68, 0xD6));
    QImage overlay(32, 32, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(QColor(0xFA, 0x51, 0x51));

    EXPECT_EQ(composeTrayIcon(base, QImage()), base);
    const QImage composed = composeTrayIcon(base, overlay);
    ASSERT_EQ(composed.size(), base.size());
    // Pixel (60, 60) lies in the lower-right quarter and must take the overlay colour. The
    // upper-left and upper-right samples must keep the base colour.
    EXPECT_EQ(QColor(composed.pixel(60, 60)), QColor(0xFA, 0x51, 0x51));
    EXPECT_EQ(QColor(composed.pixel(4, 4)), QColor(0x71, 0x68, 0xD6));
    EXPECT_EQ(QColor(composed.pixel(60, 4)), QColor(0x71, 0x68, 0xD6)); // only the lower right
}
