// The navigation views offscreen: the four-tab home with its badge and tab presses, a pushed route
// showing its registered screen or the placeholder, back popping it, a modal over a screen, and the
// stack keeping in step with the router when a screen moves the navigation on while it is built.

#include "captured_warnings.h"
#include "clock.h"
#include "me_page.h"
#include "qml_instances.h"
#include "router.h"
#include "screen_registry.h"
#include "test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::frame::navigation;
using namespace Qt::StringLiterals;

namespace {

// What the redirecting probe screen does to the router while the stack builds it: the moves of the
// route guard, by href.
class GuardMoves : public QObject {
    Q_OBJECT
public:
    explicit GuardMoves(Router& router)
        : m_router(router) {}
    Q_INVOKABLE void resetTo(const QString& href) { m_router.resetTo(href); }
    Q_INVOKABLE void push(const QString& href) { m_router.push(href); }

private:
    Router& m_router;
};

// Items a Repeater made have no QObject parent to search from: walk the visual tree.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children)
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

struct NavigationView : ::testing::Test {
    core::VirtualClock clock;
    Router router{RouterConfig{&clock, nullptr, [] { return false; }}};
    ScreenRegistry registry;
    GuardMoves guardMoves{router};
    // The Me tab leads on through the router.
    frame::settings::MePage me{frame::settings::MePageDeps{.navigator = &router}};
    QQuickView view;

    void SetUp() override {
        registry.registerScreen(u"/settings/profile"_s,
                                QUrl::fromLocalFile(kiwa::testing::paths::sourceDir() +
                                                    QStringLiteral("/ui/frame/navigation/tests/qml") +
                                                    u"/ProbeScreen.qml"_s));
        registry.registerScreen(u"/settings/account-security"_s,
                                QUrl::fromLocalFile(kiwa::testing::paths::sourceDir() +
                                                    QStringLiteral("/ui/frame/navigation/tests/qml") +
                                                    u"/RedirectingProbe.qml"_s));
        router.resetTo(u"/"_s);
        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
        view.rootContext()->setContextProperty(u"testRouter"_s, &guardMoves);
        components::provide(*view.engine(), &router);
        components::provide(*view.engine(), &me);
        view.setInitialProperties({{u"router"_s, QVariant::fromValue<QObject*>(&router)},
                                   {u"registry"_s, QVariant::fromValue<QObject*>(&registry)}});
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(420, 720);
        view.setSource(QUrl(u"qrc:/qt/qml/Kiwa/Navigation/RouterView.qml"_s));
        ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QQuickItem* item(const QString& name) { return findItem(view.rootObject(), name); }
    QQuickItem* top() {
        return view.rootObject()
            ->property("stack")
            .value<QObject*>()
            ->property("currentItem")
            .value<QQuickItem*>();
    }
    // Spins the event loop until `condition` holds (QTRY_* macros only report to QtTest, not here).
    template <typename F> static bool eventually(F condition, int timeoutMs = 5000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // The stack shows what the router holds: as many screens, and the router's route on top.
    bool inStep() {
        QQuickItem* shown = top();
        if (!shown || stackDepth() != router.depth())
            return false;
        return shown->objectName() == u"homeTabs"_s
                   ? router.top()->isTab()
                   : shown->property("pattern").toString() == router.currentPattern();
    }
    int stackDepth() {
        return view.rootObject()->property("stack").value<QObject*>()->property("depth").toInt();
    }

    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    }
    void save(const QString& name) {
        QDir().mkpath(kiwa::testing::paths::screenshotDir());
        view.grabWindow().save(kiwa::testing::paths::screenshotDir() + u"/navigation-"_s + name + u".png"_s);
    }
};

} // namespace

TEST_F(NavigationView, TabBarSwitchesTabsShowsTheBadgeAndCatchesTheDoublePress) {
    EXPECT_TRUE(router.navigationReady());
    QQuickItem* home = item(u"homeTabs"_s);
    ASSERT_NE(home, nullptr);
    QQuickItem* badge = item(u"unreadBadge"_s);
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    view.rootObject()->setProperty("unreadLabel", u"99+"_s);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(item(u"unreadBadgeText"_s)->property("text").toString(), u"99+"_s);
    // The Messages screen is part of the application: its tab shows it, not the placeholder.
    QQuickItem* messages = item(u"route:/"_s);
    ASSERT_NE(messages, nullptr);
    EXPECT_FALSE(messages->property("placeholderShown").toBool());
    EXPECT_NE(item(u"messagesTab"_s), nullptr);
    save(u"home"_s);

    click(item(u"tab:me"_s));
    EXPECT_EQ(router.currentTab(), u"me"_s);
    EXPECT_EQ(item(u"tabPages"_s)->property("currentIndex").toInt(), 3);
    ASSERT_TRUE(
        eventually([&] { return item(u"meScreen"_s) != nullptr && item(u"meScreen"_s)->isVisible(); }));
    save(u"me"_s);

    QSignalSpy locate(&router, &Router::locateUnreadRequested);
    click(item(u"tab:index"_s));
    clock.advance(200);
    click(item(u"tab:index"_s));
    EXPECT_EQ(locate.count(), 1);
    EXPECT_EQ(router.currentTab(), u"index"_s);
    clock.advance(400);
    click(item(u"tab:index"_s));
    EXPECT_EQ(locate.count(), 1);
}

TEST_F(NavigationView, PushedRouteShowsItsScreenAndBackPopsIt) {
    click(item(u"tab:me"_s));
    // The list is laid out once its entries exist: wait for the last one to sit below the first.
    ASSERT_TRUE(eventually(
        [&] { return item(u"meDesktopStatus"_s) != nullptr && item(u"meDesktopStatus"_s)->y() > 0; }));
    click(item(u"meIdentity"_s));
    EXPECT_EQ(router.currentPattern(), u"/settings/profile"_s);
    // The push runs as a stack transition, and the gate holds tab presses meanwhile.
    EXPECT_TRUE(router.transitionInProgress());
    ASSERT_TRUE(eventually([&] { return !router.transitionInProgress(); }));
    ASSERT_EQ(stackDepth(), 2);
    QQuickItem* probe = item(u"probeScreen"_s);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->isVisible());
    save(u"pushed"_s);

    click(item(u"probeBack"_s));
    EXPECT_EQ(router.depth(), 1);
    ASSERT_TRUE(eventually([&] { return stackDepth() == 1; })) << stackDepth();
    ASSERT_TRUE(eventually([&] { return !router.transitionInProgress(); }));
    EXPECT_EQ(top()->objectName(), u"homeTabs"_s);
    EXPECT_TRUE(top()->isVisible());
    EXPECT_EQ(router.currentTab(), u"me"_s);
}

TEST_F(NavigationView, UnbuiltRoutesShowAPlaceholderAndModalsKeepTheScreenBelow) {
    router.push(u"/space/editor"_s); // a card route whose screen is not built yet
    ASSERT_TRUE(eventually([&] { return !router.transitionInProgress(); }));
    QQuickItem* chat = top();
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->property("placeholderShown").toBool());
    QQuickItem* text = findItem(chat, u"placeholderText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), u"This is where the home editor will be"_s);

    router.push(u"/divination"_s); // a modal route whose screen is not built yet
    ASSERT_TRUE(eventually([&] { return !router.transitionInProgress(); }));
    ASSERT_TRUE(eventually([&] { return stackDepth() == 3; })) << stackDepth();
    EXPECT_TRUE(top()->property("modal").toBool());
    EXPECT_TRUE(chat->isVisible()); // still on view under the modal
    save(u"modal"_s);

    click(findItem(top(), u"placeholderBack"_s));
    ASSERT_TRUE(eventually([&] { return stackDepth() == 2; })) << stackDepth();
    EXPECT_EQ(top(), chat);

    // A route replaced by the guard or a screen swaps the top item.
    router.replace(u"/settings/profile?x=1"_s);
    ASSERT_TRUE(eventually([&] { return !router.transitionInProgress(); }));
    ASSERT_TRUE(eventually([&] { return item(u"probeScreen"_s) != nullptr; }));
    EXPECT_EQ(item(u"probeParams"_s)->property("text").toString(), u"{}"_s);
    EXPECT_EQ(stackDepth(), 2);
}

TEST_F(NavigationView, AScreenThatMovesOnWhileBeingBuiltLeavesTheStackInStepAndBackLandsOnAScreen) {
    kiwa::testing::CapturedWarnings warnings{u"StackView"_s};
    click(item(u"tab:me"_s));
    ASSERT_TRUE(eventually([&] {
        QQuickItem* entry = item(u"meDesktopStatus"_s);
        return entry && entry->y() > 0 && !router.transitionInProgress();
    }));
    // Its screen resets the stack to the home and pushes another route while the push builds it.
    click(item(u"meAccountSecurity"_s));
    ASSERT_TRUE(eventually([&] { return router.currentPattern() == u"/settings/about"_s; }));
    EXPECT_EQ(router.depth(), 2);
    ASSERT_TRUE(eventually([&] { return inStep() && !router.transitionInProgress(); }))
        << "stack depth " << stackDepth() << " for " << router.depth() << " routes";
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(u"\n"_s).toStdString();
    EXPECT_TRUE(top()->isVisible());

    // The mouse's back button goes back one screen, as the platform's back key (Alt+Left here) does:
    // both land on the home, on view.
    router.push(u"/settings/about"_s);
    ASSERT_TRUE(
        eventually([&] { return router.depth() == 3 && inStep() && !router.transitionInProgress(); }));
    QTest::mouseClick(&view, Qt::BackButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(router.depth(), 2);
    ASSERT_TRUE(eventually([&] { return inStep() && !router.transitionInProgress(); }));
    QTest::keyClick(&view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(router.depth(), 1);
    ASSERT_TRUE(eventually([&] { return inStep() && !router.transitionInProgress(); }))
        << "stack depth " << stackDepth() << " for " << router.depth() << " routes";
    EXPECT_EQ(top()->objectName(), u"homeTabs"_s);
    EXPECT_TRUE(top()->isVisible());
    // With nothing below, back does nothing and the home stays.
    QTest::keyClick(&view, Qt::Key_Back);
    QTest::mouseClick(&view, Qt::BackButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(router.depth(), 1);
    EXPECT_TRUE(eventually([&] { return inStep() && !router.transitionInProgress() && top()->isVisible(); }));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join(u"\n"_s).toStdString();
}

#include "navigation_view_test.moc"
