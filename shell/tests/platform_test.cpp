// The Linux platform against a private session bus: what docks and notification servers hear.
#include "desktop_entry.h"
#include "platform/linux_platform.h"
#include "stand_in_notification_server.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace kiwa::shell;

namespace {

TEST(LinuxPlatform, TheLauncherCountNamesTheDesktopEntry) {
    PrivateSessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus): no private session bus";
    LauncherEntryListener dock(bus.connect(QStringLiteral("dock")));
    LinuxPlatform platform(QStringLiteral("com.norvale.kiwa.desktop"), ShellFlavour::TrayDesktop,
                           bus.connect(QStringLiteral("kiwa")));
    platform.setBadgeCount(3);
    platform.setBadgeCount(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dock.updates.size() == 2; }, 10000));
    EXPECT_EQ(dock.updates[0].first, QStringLiteral("application://") + DESKTOP_ENTRY_FILE);
    EXPECT_EQ(dock.updates[0].second.value(QStringLiteral("count")).toLongLong(), 3);
    EXPECT_TRUE(dock.updates[0].second.value(QStringLiteral("count-visible")).toBool());
    EXPECT_FALSE(dock.updates[1].second.value(QStringLiteral("count-visible")).toBool());
}

TEST(LinuxPlatform, NotificationsAreOffOnlyWhenNeitherAServerNorShellToastsShowThem) {
    PrivateSessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus): no private session bus";
    LinuxPlatform tray(QStringLiteral("com.norvale.kiwa.desktop"), ShellFlavour::TrayDesktop,
                       bus.connect(QStringLiteral("tray")));
    LinuxPlatform dock(QStringLiteral("com.norvale.kiwa.desktop"), ShellFlavour::DockDesktop,
                       bus.connect(QStringLiteral("dock")));
    EXPECT_FALSE(tray.messageNotificationsAvailable());
    EXPECT_EQ(tray.notificationPermission(), NotificationPermission::Granted);
    EXPECT_EQ(dock.notificationPermission(), NotificationPermission::Denied);
    EXPECT_TRUE(dock.notificationSettingsUrl().isEmpty()) << "no settings page of another system";

    StandInNotificationServer server(bus.connect(QStringLiteral("server")));
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(dock.messageNotificationsAvailable());
    EXPECT_EQ(dock.notificationPermission(), NotificationPermission::Granted);
}

TEST(LinuxPlatform, ANotificationSentBeforeTheFirstIsAnsweredStillReplacesIt) {
    PrivateSessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus): no private session bus";
    StandInNotificationServer server(bus.connect(QStringLiteral("server")));
    ASSERT_TRUE(server.start());
    LinuxPlatform platform(QStringLiteral("com.norvale.kiwa.desktop"), ShellFlavour::TrayDesktop,
                           bus.connect(QStringLiteral("kiwa")));
    // Three messages of one chat and one of another in a burst, before any answer comes back.
    for (const char* body : {"one", "two", "three"})
        platform.showMessageNotification({QStringLiteral("a"), QStringLiteral("GROUP"),
                                          QStringLiteral("Juno"), QString::fromLatin1(body), QImage()});
    platform.showMessageNotification({QStringLiteral("b"), QStringLiteral("GROUP"), QStringLiteral("Leo"),
                                      QStringLiteral("hey"), QImage()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.notifications.size() == 3; }, 10000));
    QTest::qWait(50); // nothing more may come
    ASSERT_EQ(server.notifications.size(), 3) << "the middle one is superseded before it is sent";
    const auto& sent = server.notifications;
    const auto one = std::find_if(sent.begin(), sent.end(), [](const auto& n) { return n.body == u"one"; });
    const auto three =
        std::find_if(sent.begin(), sent.end(), [](const auto& n) { return n.body == u"three"; });
    ASSERT_NE(one, sent.end());
    ASSERT_NE(three, sent.end());
    EXPECT_EQ(three->replacesId, one->id);

    // Closed while its Notify is still out: it goes as soon as the server names it.
    platform.showMessageNotification({QStringLiteral("c"), QStringLiteral("GROUP"), QStringLiteral("Mira"),
                                      QStringLiteral("hi"), QImage()});
    platform.closeMessageNotification(QStringLiteral("c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closed.size() == 1; }, 10000));
    EXPECT_EQ(server.closed[0], server.notifications.last().id);
}

TEST(LinuxPlatform, TheTrayMenuTakesTheInterfacesTexts) {
    LinuxPlatform platform(QStringLiteral("com.norvale.kiwa.desktop"), ShellFlavour::TrayDesktop);
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::white);
    platform.createTrayIcon(icon, QStringLiteral("Kiwa"));
    platform.setTrayMenuTexts(QStringLiteral("打开 Kiwa"), QStringLiteral("退出 Kiwa"));
    EXPECT_EQ(platform.trayMenuTexts(),
              (QStringList{QStringLiteral("打开 Kiwa"), QStringLiteral("退出 Kiwa")}));
}

} // namespace
