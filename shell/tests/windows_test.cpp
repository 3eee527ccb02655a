/*
 * Exercises the shell's main window and its desktop toasts against a fake platform. On the window
 * side it checks the title and sizes, what closing does under each ShellFlavour (hide the window,
 * hide the application, or quit), Ctrl+Q, and restoring through show_main_window. Toasts are
 * raised through ShellCommandHandlers or ShellBridge. Clicks reach DesktopToasts::onActivated,
 * which the fixture routes either to openConversation or to counting a show. Tests find the live
 * toast by its window object name and drive it through its ToastHandle.
 */
#include "desktop_toasts.h"
#include "embedded_files.h"
#include "embedded_scheme.h"
#include "main_window.h"
#include "platform/fake_platform.h"
#include "shell_bridge.h"
#include "shell_command_handlers.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
// Imports the statically linked QML plugin so its types are registered for the engines these tests
// create.
Q_IMPORT_QML_PLUGIN(Kiwa_ShellPlugin)

using namespace kiwa::shell;

namespace {

// Clears any source and parents a plain white Rectangle to the content item, so window tests get a
// drawable window without loading the product interface.
void loadPlainRoot(MainWindow& window) {
    window.setSource(QUrl());
    QQmlComponent component(window.engine());
    component.setData("import QtQuick\nRectangle { color: 'white' }", QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    root->setParentItem(window.contentItem());
}

} // namespace

TEST(MainWindow, HasTheConfiguredTitleAndSizes) {
    QQmlEngine engine;
    MainWindow window(&engine, QStringLiteral("Kiwa"));
    EXPECT_EQ(window.title(), QStringLiteral("Kiwa"));
    EXPECT_EQ(window.size(), QSize(1000, 720));
    EXPECT_EQ(window.minimumSize(), QSize(480, 600));
    EXPECT_EQ(window.objectName(), QStringLiteral("main"));
}

TEST(MainWindow, ClosingHidesAndKeepsTheApplicationRunning) {
    QQmlEngine engine;
    MainWindow window(&engine, QStringLiteral("Kiwa"));
    loadPlainRoot(window);
    // Qt's own quit-on-last-window is switched off; the spies then check that hiding neither emits
    // lastWindowClosed nor starts quitting.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.close()); // the close request is refused...
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible()); // ...and the window is hidden instead
    EXPECT_EQ(quitting.size(), 0);
    EXPECT_EQ(lastClosed.size(), 0);
    // The window (and the interface in it) is still there to come back.
    show_main_window(&window);
    EXPECT_TRUE(window.isVisible());
}

TEST(MainWindow, DockDesktopHidesTheWholeApplication) {
    QQmlEngine engine;
    FakePlatform platform;
    MainWindow window(&engine, QStringLiteral("Kiwa"));
    // This handler runs on close; the applicationHides count shows it was called exactly once.
    window.onCloseRequested = [&platform] { platform.hideApplication(); };
    window.show();
    window.close();
    EXPECT_EQ(platform.applicationHides, 1);
}

TEST(MainWindow, ClosingQuitsOnlyWhenNothingCouldBringTheWindowBack) {
    struct Case {
        ShellFlavour flavour;
        bool trayAvailable;
        int quits, applicationHides;
        bool visibleAfterClose;
    };
    // Each row gives the flavour, whether a tray host exists, the expected quit and
    // application-hide counts, and whether the window stays visible after a close.
    const Case cases[] = {
        {ShellFlavour::TrayDesktop, true, 0, 0, false}, // the tray icon brings it back
        {ShellFlavour::TrayDesktop, false, 1, 0, true}, // no tray host: closing is quitting
        {ShellFlavour::DockDesktop, false, 0, 1, true}, // the dock brings the application back
    };
    // Each case builds its own engine, platform and window, so every count starts at zero.
    for (const Case& c : cases) {
        QQmlEngine engine;
        FakePlatform platform;
        platform.trayHostPresent = c.trayAvailable;
        MainWindow window(&engine, QStringLiteral("Kiwa"));
        loadPlainRoot(window);
        int quits = 0;
        // WindowLife carries the flavour, whether a tray is available, a quit callback and a
        // hide-application callback; the table decides which of those a close ends up calling.
        applyWindowLife(window, WindowLife{c.flavour, platform.trayAvailable(), [&quits] { ++quits; },
                                           [&platform] { platform.hideApplication(); }});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.close(); // what the title bar's close button sends
        // Lets a queued quit or hide run before the counts and visibility are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, c.quits) << c.trayAvailable;
        EXPECT_EQ(platform.applicationHides, c.applicationHides) << c.trayAvailable;
        EXPECT_EQ(window.isVisible(), c.visibleAfterClose) << c.trayAvailable;
    }
}

TEST(MainWindow, CtrlQQuitsFromTheKeyboard) {
    for (const ShellFlavour flavour : {ShellFlavour::TrayDesktop, ShellFlavour::DockDesktop}) {
        QQmlEngine engine;
        MainWindow window(&engine, QStringLiteral("Kiwa"));
        loadPlainRoot(window);
        int quits = 0;
        // The hide callback does nothing here; only quits are counted, in both flavours.
        applyWindowLife(window, WindowLife{flavour, true, [&quits] { ++quits; }, [] {}});
        window.show();
        window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Q);
        EXPECT_EQ(quits, 0) << "a plain Q is typing";
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, 1);
    }
}

TEST(MainWindow, ShowMainWindowRestoresAMinimisedWindow) {
    QQmlEngine engine;
    MainWindow window(&engine, QStringLiteral("Kiwa"));
    window.show();
    // The window is minimised and then hidden, both of which show_main_window has to undo.
    window.setWindowStates(Qt::WindowMinimized);
    window.hide();
    show_main_window(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
    show_main_window(nullptr); // a missing window is ignored
}

class ToastTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order: files before namFactory, engine before toasts,
    // and toasts before handlers, which keeps &toasts.
    EmbeddedFiles files{builtInEmbeddedTable()};
    // The factory serves embedded: URLs from files, so toasts in this engine can load the product
    // icon.
    EmbeddedNetworkAccessManagerFactory namFactory{files};
    QQmlEngine engine;
    DesktopToasts toasts{&engine};
    int shown = 0;
    QList<QJsonValue> events;
    ShellCommandHandlers handlers{ShellFlavour::TrayDesktop, &toasts, [this] { ++shown; },
                                  [this](const QString& event, const QJsonValue& payload) {
                                      EXPECT_EQ(event, QStringLiteral("tray://open-conversation"));
                                      events.append(payload);
                                  }};

    void SetUp() override {
        engine.setNetworkAccessManagerFactory(&namFactory);
        // A route with a conversation opens it through handlers, while a toast without one only
        // counts a show.
        toasts.onActivated = [this](const std::optional<DesktopToasts::Route>& route) {
            if (route) {
                handlers.openConversation(route->conversationId, route->conversationType);
            } else {
                ++shown;
            }
        };
    }

    // Returns the root item of the first visible top-level window named desktop-toast, in the
    // order topLevelWindows lists them, or null when there is none.
    QQuickItem* lastToastRoot() {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->objectName() == QStringLiteral("desktop-toast") && w->isVisible()) {
                return static_cast<QQuickView*>(w)->rootObject();
            }
        }
        return nullptr;
    }
};

TEST_F(ToastTest, ClickingAToastWithAConversationOpensIt) {
    handlers.show_desktop_toast(QStringLiteral("Island"), QStringLiteral("hello"), QStringLiteral("c-1"),
                                QStringLiteral("GROUP"));
    ASSERT_EQ(toasts.visibleCount(), 1);
    QQuickItem* root = lastToastRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->property("title").toString(), QStringLiteral("Island"));
    auto* handle = root->property("handle").value<ToastHandle*>();
    ASSERT_NE(handle, nullptr);
    // Activating the toast is expected to bring the window forward once and emit one event
    // carrying the conversation id and type.
    handle->activate();
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("conversationId")).toString(), QStringLiteral("c-1"));
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("conversationType")).toString(),
              QStringLiteral("GROUP"));
    // The toast's removal after activation becomes visible only once pending events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(toasts.visibleCount(), 0);
}

TEST_F(ToastTest, AToastWithoutAConversationOnlyBringsTheWindowForward) {
    handlers.show_desktop_toast(QStringLiteral("Kiwa"), QStringLiteral("hi"), std::nullopt, std::nullopt);
    auto* handle = lastToastRoot()->property("handle").value<ToastHandle*>();
    // Without a route, activation only counts a show and emits nothing.
    handle->activate();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ToastTest, ShowsTheSendersPictureOrElseTheProductIcon) {
    // A 40x40 PNG encoded into a data URL serves as the inline sender picture.
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::magenta);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString dataUrl = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());

    // Each pair is the icon passed in and the source the toast should show; an empty icon and a
    // remote address both fall back to the embedded product icon.
    const std::pair<QString, QString> cases[] = {
        {dataUrl, dataUrl},
        {QString(), QStringLiteral("embedded:/icons/kiwa.svg")},
        // Only an inline picture is taken: no address the toast would have to fetch.
        {QStringLiteral("https://example.com/a.png"), QStringLiteral("embedded:/icons/kiwa.svg")},
    };
    for (const auto& [icon, shown] : cases) {
        const auto outcome = ShellBridge(handlers).call(QStringLiteral("show_desktop_toast"),
                                                        {{QStringLiteral("title"), QStringLiteral("Juno")},
                                                         {QStringLiteral("body"), QStringLiteral("hi")},
                                                         {QStringLiteral("icon"), icon}});
        ASSERT_TRUE(outcome.ok);
        QQuickItem* root = lastToastRoot();
        ASSERT_NE(root, nullptr);
        auto* image = root->findChild<QQuickItem*>(QStringLiteral("toastIcon"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->property("source").toUrl().toString(), shown);
        // 1 = Image.Ready: the picture decoded, not a broken image.
        EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, 5000))
            << icon.left(30).toStdString();
        // Each toast is dismissed before the next case, so lastToastRoot finds the new one and not
        // a leftover.
        root->property("handle").value<ToastHandle*>()->dismiss();
        QCoreApplication::processEvents();
    }
}

TEST_F(ToastTest, AtMostThreeStack) {
    // Five toasts are requested, and only TOAST_MAX_STACKED may stay visible.
    for (int i = 0; i < 5; ++i) {
        handlers.show_desktop_toast(QStringLiteral("t%1").arg(i), QStringLiteral("b"), std::nullopt,
                                    std::nullopt);
    }
    EXPECT_EQ(toasts.visibleCount(), TOAST_MAX_STACKED);
}

TEST(Toast, DockDesktopShowsNothing) {
    QQmlEngine engine;
    DesktopToasts toasts(&engine);
    // The emit callback is null here; on DockDesktop the command succeeds with a null value and
    // DesktopToasts shows nothing.
    ShellCommandHandlers handlers(
        ShellFlavour::DockDesktop, &toasts, [] {}, nullptr);
    ShellBridge bridge(handlers);
    const auto outcome = bridge.call(QStringLiteral("show_desktop_toast"),
                                     QJsonObject{{QStringLiteral("title"), QStringLiteral("T")},
                                                 {QStringLiteral("body"), QStringLiteral("B")}});
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.value.isNull());
    EXPECT_EQ(toasts.visibleCount(), 0);
}
