// The navigation views offscreen: the four-tab home with its badge and tab presses, a pushed route
// showing its registered screen or the placeholder, back popping it, and a modal over a screen.

#include "clock.h"
#include "router.h"
#include "screen_registry.h"

#include <QDir>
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
    QQuickView view;

    void SetUp() override {
        registry.registerScreen(
            u"/settings/profile"_s,
            QUrl::fromLocalFile(QStringLiteral(KIWA_NAVIGATION_TEST_QML) + u"/ProbeScreen.qml"_s));
        router.resetTo(u"/"_s);
        view.engine()->addImportPath(u"qrc:/qt/qml"_s);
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
    int stackDepth() {
        return view.rootObject()->property("stack").value<QObject*>()->property("depth").toInt();
    }

    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, center.toPoint());
    }
    void save(const QString& name) {
        QDir().mkpath(QStringLiteral(KIWA_SCREENSHOT_DIR));
        view.grabWindow().save(QStringLiteral(KIWA_SCREENSHOT_DIR) + u"/navigation-"_s + name + u".png"_s);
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
    QTRY_VERIFY(item(u"meEntries"_s) != nullptr && item(u"meEntries"_s)->isVisible());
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
    QTRY_VERIFY(item(u"meEntry:/settings/desktop-login"_s) != nullptr &&
                item(u"meEntry:/settings/desktop-login"_s)->y() > 0);
    click(item(u"meEntry:/settings/profile"_s));
    EXPECT_EQ(router.currentPattern(), u"/settings/profile"_s);
    // The push runs as a stack transition, and the gate holds tab presses meanwhile.
    EXPECT_TRUE(router.transitionInProgress());
    QTRY_VERIFY(!router.transitionInProgress());
    ASSERT_EQ(stackDepth(), 2);
    QQuickItem* probe = item(u"probeScreen"_s);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->isVisible());
    save(u"pushed"_s);

    click(item(u"probeBack"_s));
    EXPECT_EQ(router.depth(), 1);
    QTRY_COMPARE(stackDepth(), 1);
    QTRY_VERIFY(!router.transitionInProgress());
    EXPECT_EQ(top()->objectName(), u"homeTabs"_s);
    EXPECT_TRUE(top()->isVisible());
    EXPECT_EQ(router.currentTab(), u"me"_s);
}

TEST_F(NavigationView, UnbuiltRoutesShowAPlaceholderAndModalsKeepTheScreenBelow) {
    router.push(u"/chat-search/c1"_s);
    QTRY_VERIFY(!router.transitionInProgress());
    QQuickItem* chat = top();
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->property("placeholderShown").toBool());
    QQuickItem* text = findItem(chat, u"placeholderText"_s);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), u"This is where chat search will be"_s);

    router.push(u"/group/c1"_s);
    QTRY_VERIFY(!router.transitionInProgress());
    QTRY_COMPARE(stackDepth(), 3);
    EXPECT_TRUE(top()->property("modal").toBool());
    EXPECT_TRUE(chat->isVisible()); // still on view under the modal
    save(u"modal"_s);

    click(findItem(top(), u"placeholderBack"_s));
    QTRY_COMPARE(stackDepth(), 2);
    EXPECT_EQ(top(), chat);

    // A route replaced by the guard or a screen swaps the top item.
    router.replace(u"/settings/profile?x=1"_s);
    QTRY_VERIFY(!router.transitionInProgress());
    QTRY_VERIFY(item(u"probeScreen"_s) != nullptr);
    EXPECT_EQ(item(u"probeParams"_s)->property("text").toString(), u"{}"_s);
    EXPECT_EQ(stackDepth(), 2);
}
