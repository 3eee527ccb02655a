#include "clock.h"
#include "desktop_message_notifications.h"
#include "i18n.h"
#include "memory_storage.h"
#include "message_sound.h"
#include "messaging/conversations/conversations_store.h"
#include "octopus_composer.h"
#include "platform/fake_platform.h"
#include "platform/linux_platform.h"
#include "realtime/realtime_records.h"
#include "router.h"
#include "shell_bridge.h"
#include "shell_channel.h"
#include "shell_command_handlers.h"
#include "stand_in_notification_server.h"
#include "step_sleeper.h"
#include "teen_mode_store.h"
#include "test_paths.h"
#include "toast_store.h"
#include "tray_controller.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kiwa::frame;
namespace components = kiwa::components;
using kiwa::messaging::ConversationGroup;
using kiwa::messaging::ConversationsStore;
using kiwa::messaging::DirectAiSummary;
using kiwa::shell::FakePlatform;
using kiwa::shell::LinuxPlatform;
using kiwa::shell::NotificationPermission;
using kiwa::shell::ShellBridge;
using kiwa::shell::ShellCommandHandlers;
using kiwa::shell::ShellCommands;
using kiwa::shell::ShellFlavour;
using kiwa::shell::TrayController;

namespace {

// Stands in for the message sound: each test compares plays with the number of rings it expects
// per snapshot.
class CountingSound : public MessageSound {
public:
    // Each ring adds one, so a snapshot in which several conversations grew should still show a
    // single increment.
    void play() override { ++plays; }
    int plays = 0;
};

// Notes which commands reached the shell, then lets the shell's own handlers run them.
class ObservedCommands : public ShellCommands {
public:
    // Holds the real handlers by reference, so they must outlive this wrapper; Desktop declares
    // handlers before observed for that reason.
    explicit ObservedCommands(ShellCommands& real)
        : m_real(real) {}

    // One entry per observed command, named as the tests spell it; count() matches whole entries,
    // so "set_tray_alert:1" counts only alerts switched on.
    QStringList calls;
    // The arguments of every show_desktop_toast, in call order, kept as JSON so a test can compare
    // a whole toast at once.
    QList<QJsonObject> toasts;

    void set_tray_alert(bool alert) override {
        // The flag is formatted as 1 or 0, which gives the keys "set_tray_alert:1" and
        // "set_tray_alert:0" that the tests count.
        calls << QStringLiteral("set_tray_alert:%1").arg(alert);
        m_real.set_tray_alert(alert);
    }
    void set_tray_preview(const QJsonValue& payload) override {
        calls << QStringLiteral("set_tray_preview");
        m_real.set_tray_preview(payload);
    }
    QJsonValue get_tray_preview() override { return m_real.get_tray_preview(); }
    void tray_preview_ready(double w, double h) override { m_real.tray_preview_ready(w, h); }
    void tray_preview_mouse(bool inside) override { m_real.tray_preview_mouse(inside); }
    void tray_preview_open(const QString& id, const QString& type) override {
        m_real.tray_preview_open(id, type);
    }
    void tray_preview_ignore() override { m_real.tray_preview_ignore(); }
    // Only the calls the tests inspect are recorded; every override still forwards to the real
    // handlers, so shell state such as the cached preview stays real.
    void show_desktop_toast(const QString& title, const QString& body, const std::optional<QString>& id,
                            const std::optional<QString>& type, const std::optional<QString>& icon) override {
        calls << QStringLiteral("show_desktop_toast");
        // An absent id or type is stored as JSON null, not left out, so a toast without a route
        // still compares equal to an object that holds null keys.
        toasts << QJsonObject{{QStringLiteral("title"), title},
                              {QStringLiteral("body"), body},
                              {QStringLiteral("conversationId"), id ? QJsonValue(*id) : QJsonValue()},
                              {QStringLiteral("conversationType"), type ? QJsonValue(*type) : QJsonValue()}};
        // The icon key is added only when an icon came, so tests can use contains("icon") to tell
        // whether a picture was sent.
        if (icon)
            toasts.last().insert(QStringLiteral("icon"), *icon);
        m_real.show_desktop_toast(title, body, id, type, icon);
    }

    int count(const QString& call) const { return int(calls.count(call)); }

private:
    ShellCommands& m_real;
};

std::shared_ptr<const components::Translator> englishTexts() {
    // Built once per process from the i18n directory and shared by every fixture; if loading
    // fails, the expectation fails and the translator falls back to empty tables.
    static const auto translator = [] {
        QString error;
        const auto tables = components::loadTextTablesFromDirectory(kiwa::testing::paths::i18nDir(), &error);
        EXPECT_TRUE(tables) << error.toStdString();
        return std::make_shared<const components::Translator>(QStringLiteral("en-US"),
                                                              tables.value_or(components::TextTables{}));
    }();
    return translator;
}

// Builds one group conversation whose space number is "S-" plus the id and whose display name is
// "Island " plus the id; notification titles and applyAgentReplyMode rely on these two forms.
ConversationGroup island(const QString& id, qint64 unread, const QString& at,
                         std::optional<QString> preview = {}) {
    ConversationGroup g;
    g.spaceNo = QStringLiteral("S-") + id;
    g.conversationId = id;
    g.displayName = QStringLiteral("Island ") + id;
    g.unreadCount = unread;
    g.lastMessageAt = at;
    g.lastMessagePreview = std::move(preview);
    return g;
}

// The shell of one desktop kind (real bridge, command handlers and tray on a recorded platform),
// the interface's list store, router and toast, and the hook between them.
class Desktop {
public:
    // The handlers report their events to the main window through the bridge, but bridge is
    // constructed after handlers, so this callback must not run until the fixture is fully built.
    explicit Desktop(ShellFlavour flavour)
        : handlers(flavour, nullptr, {},
                   [this](const QString& event, const QJsonValue& payload) {
                       bridge.emitEvent(QStringLiteral("main"), event, payload);
                   })
        , observed(handlers)
        , bridge(observed)
        , store({nullptr, [] { return QStringLiteral("u1"); }, [] { return qint64(0); }})
        , toast(clock) {
        // The settings pages of the desktops these flavours come from.
        platform.settingsUrl =
            QUrl(flavour == ShellFlavour::TrayDesktop
                     ? QStringLiteral("ms-settings:notifications")
                     : QStringLiteral("x-apple.systempreferences:com.apple.preference.notifications"));
        // Only the tray flavour gets a TrayController; on the dock flavour tray stays null, and
        // blinking() and the preview assertions depend on that.
        if (flavour == ShellFlavour::TrayDesktop) {
            tray = std::make_unique<TrayController>(
                platform, nullptr,
                TrayController::Hooks{{}, [this](const QString& w, const QString& e, const QJsonValue& p) {
                                          bridge.emitEvent(w, e, p);
                                      }});
            // Blinking waits on the test's step sleeper instead of real time; the lambda copies
            // the shared pointer, so the sleeper lives as long as the alert state does.
            tray->alertState()->sleep = [s = sleeper](std::chrono::milliseconds d) { s->sleep(d); };
            // Set after construction, so the handlers reach the tray only on this flavour.
            handlers.setTrayController(tray.get());
        }
        // The page's engine knows the bridge, as the interface's engine does in the application.
        QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
        pageEngine.globalObject().setProperty(QStringLiteral("shellBridge"), pageEngine.newQObject(&bridge));
        // Given a size so focus() can show and activate the window.
        window.resize(200, 200);

        // The hook is built last, once every dependency it points at exists; the destructor resets
        // it first for the same reason.
        DesktopNotificationDeps deps;
        deps.host = hostFor(flavour);
        deps.conversations = &store;
        deps.navigator = &router;
        deps.toast = &toast;
        deps.teenMode = &teen;
        deps.sound = sound;
        // Texts always come from the English tables, so tests can compare against literal English
        // strings.
        deps.translate = [](const QString& key, const QVariantMap& values) {
            return englishTexts()->t(key, values);
        };
        hook = std::make_unique<DesktopMessageNotifications>(std::move(deps));
    }

    // Order matters: the hook goes first while its targets still exist; then the alert is switched
    // off, the step sleeper is released and the fixture waits until nobody sleeps, so no blink
    // step is still waiting when the tray is destroyed.
    ~Desktop() {
        hook.reset();
        if (tray) {
            tray->setAlert(false);
            sleeper->release(10);
            sleeper->waitUntilNobodySleeps();
        }
    }

    // What the host hands the interface in the application: the platform behind each facility.
    DesktopHost hostFor(ShellFlavour flavour) {
        // Each facility forwards to the FakePlatform, which records it; tests then read
        // badgeCounts, overlays, notifications, openedUrls and the request counters.
        DesktopHost host;
        host.bridge = &bridge;
        host.trayDesktop = flavour == ShellFlavour::TrayDesktop;
        host.mainWindow = &window;
        host.openUrl = [this](const QUrl& url) { return platform.openUrl(url); };
        host.setBadgeCount = [this](int count) { platform.setBadgeCount(count); };
        host.setOverlayImage = [this](const QImage& image) { platform.setOverlayImage(&window, image); };
        host.requestAttention = [this] { platform.requestAttention(&window); };
        // Permission counts only when it is Granted; Unknown and Denied both count as not
        // permitted.
        host.notificationPermitted = [this] {
            return platform.notificationPermission() == NotificationPermission::Granted;
        };
        host.requestNotificationPermission = [this] {
            return platform.requestNotificationPermission() == NotificationPermission::Granted;
        };
        host.showNotification = [this](const QString& title, const QString& body) {
            platform.showNotification(title, body);
        };
        host.notificationSettingsUrl = [this] { return platform.notificationSettingsUrl(); };
        host.setTrayMenuTexts = [this](const QString& open, const QString& quit) {
            platform.setTrayMenuTexts(open, quit);
        };
        return host;
    }

    // On failure an ASSERT in this void helper returns only from the helper, and the calling test
    // goes on.
    void focus(bool focused) {
        if (focused) {
            window.show();
            window.requestActivate();
            // Activation is asynchronous, so this waits until the window manager has actually
            // activated the window.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        } else {
            window.hide();
            // Hiding deactivates asynchronously as well, so this polls until the window reports it
            // is inactive.
            ASSERT_TRUE(QTest::qWaitFor([this] { return !window.isActive(); }));
        }
    }

    // Always false on the dock flavour, because no tray exists; otherwise it reads the alert
    // state's atomic flag.
    bool blinking() const { return tray && tray->alertState()->blinking->load(); }
    // Asks the shell for its stored preview through the same get_tray_preview command a page would
    // call, so the assertions see what the shell holds, not what the hook meant to send.
    QJsonObject cachedPreview() {
        return bridge.call(QStringLiteral("get_tray_preview"), {}).value.toObject();
    }

    kiwa::core::VirtualClock clock;
    FakePlatform platform;
    std::shared_ptr<StepSleeper> sleeper = std::make_shared<StepSleeper>();
    std::unique_ptr<TrayController> tray;
    ShellCommandHandlers handlers;
    ObservedCommands observed;
    ShellBridge bridge;
    QJSEngine pageEngine;
    QWindow window;
    ConversationsStore store;
    navigation::Router router;
    components::ToastStore toast;
    kiwa::frame::testing::MemoryStorage teenStorage;
    TeenModeStore teen{teenStorage.access(), clock};
    std::shared_ptr<CountingSound> sound = std::make_shared<CountingSound>();
    std::unique_ptr<DesktopMessageNotifications> hook;
};

// Fixed lastMessageAt values in increasing order, shared by the tests.
const QString T1 = QStringLiteral("2026-03-01T10:00:00+08:00");
const QString T2 = QStringLiteral("2026-03-02T10:00:00+08:00");
const QString T3 = QStringLiteral("2026-03-03T10:00:00+08:00");

// The first snapshot after sign-in is a baseline: unread 3 + 2 gives a badge of 5, but nothing
// rings, notifies, toasts, alerts, asks for attention or asks for permission.
TEST(DesktopMessageNotifications, UnreadFoundAtSignInOnlySetsTheBadge) {
    for (const ShellFlavour flavour : {ShellFlavour::TrayDesktop, ShellFlavour::DockDesktop}) {
        Desktop d(flavour);
        d.store.applyLoadedGroups({island(QStringLiteral("a"), 3, T1), island(QStringLiteral("b"), 2, T2)});

        ASSERT_FALSE(d.platform.badgeCounts.isEmpty());
        EXPECT_EQ(d.platform.badgeCounts.last(), 5);
        EXPECT_EQ(d.sound->plays, 0);
        EXPECT_TRUE(d.platform.notifications.isEmpty());
        EXPECT_EQ(d.observed.count(QStringLiteral("show_desktop_toast")), 0);
        EXPECT_EQ(d.observed.count(QStringLiteral("set_tray_alert:1")), 0);
        EXPECT_EQ(d.platform.attentionRequests, 0);
        EXPECT_EQ(d.platform.permissionRequests, 0);
        // Only the tray flavour draws an overlay and fills the tray preview, with one item per
        // unread conversation, here 2.
        if (flavour == ShellFlavour::TrayDesktop) {
            ASSERT_FALSE(d.platform.overlays.isEmpty());
            EXPECT_FALSE(d.platform.overlays.last().isNull());
            EXPECT_EQ(d.cachedPreview().value(QStringLiteral("items")).toArray().size(), 2);
        } else {
            EXPECT_TRUE(d.platform.overlays.isEmpty());
            EXPECT_EQ(d.observed.count(QStringLiteral("set_tray_preview")), 0);
        }
    }
}

// With the window focused, growth from 1 to 2 still updates the badge and the tray preview, but
// makes no sound, no toast and no blink.
TEST(DesktopMessageNotifications, FocusedWindowGetsBadgeAndTrayButNoNotification) {
    Desktop d(ShellFlavour::TrayDesktop);
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 1, T1)});
    d.focus(true);
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 2, T2, QStringLiteral("[image]"))});

    EXPECT_EQ(d.platform.badgeCounts.last(), 2);
    const QJsonObject item = d.cachedPreview().value(QStringLiteral("items")).toArray().first().toObject();
    EXPECT_EQ(item.value(QStringLiteral("unreadCount")).toInt(), 2);
    // The raw "[image]" placeholder from the snapshot reaches the preview as the display text
    // "[Photo]".
    EXPECT_EQ(item.value(QStringLiteral("preview")).toString(), QStringLiteral("[Photo]"));
    EXPECT_EQ(d.sound->plays, 0);
    EXPECT_EQ(d.observed.count(QStringLiteral("show_desktop_toast")), 0);
    EXPECT_FALSE(d.blinking());
}

// Both the group (1 to 2) and its direct AI chat (0 to 1) grew in one snapshot: one ring, one
// system notification for each, and a badge of 2 + 1 = 3; "b" stays at 0 and is not notified.
TEST(DesktopMessageNotifications, DockDesktopRingsOnceAndNotifiesEachConversationThatGrew) {
    Desktop d(ShellFlavour::DockDesktop);
    ConversationGroup a = island(QStringLiteral("a"), 1, T1, QStringLiteral("see you"));
    a.directAi = DirectAiSummary{QStringLiteral("dm-a"), 0, std::nullopt, std::nullopt};
    d.store.applyLoadedGroups({a, island(QStringLiteral("b"), 0, T1)});

    a.unreadCount = 2;
    a.directAi->unreadCount = 1;
    a.directAi->lastMessagePreview = QStringLiteral("[sticker]");
    d.store.applyLoadedGroups({a, island(QStringLiteral("b"), 0, T1)});

    EXPECT_EQ(d.sound->plays, 1);
    ASSERT_EQ(d.platform.notifications.size(), 2);
    EXPECT_EQ(d.platform.notifications[0].title, QStringLiteral("Island a"));
    EXPECT_EQ(d.platform.notifications[0].body, QStringLiteral("see you"));
    EXPECT_EQ(d.platform.notifications[1].title, QStringLiteral("Private chat with Dezo"));
    // The direct chat's "[sticker]" placeholder reaches the notification body as its display text.
    EXPECT_EQ(d.platform.notifications[1].body, QStringLiteral("[Sticker]"));
    EXPECT_EQ(d.platform.badgeCounts.last(), 3);
    // No tray on a dock desktop: no preview, no blink, no flash, no shell toast.
    EXPECT_EQ(d.observed.count(QStringLiteral("set_tray_preview")), 0);
    EXPECT_EQ(d.observed.count(QStringLiteral("set_tray_alert:1")), 0);
    EXPECT_EQ(d.observed.count(QStringLiteral("show_desktop_toast")), 0);
    EXPECT_EQ(d.platform.attentionRequests, 0);
}

// The tray flavour asks for attention, starts blinking and sends shell toasts instead of system
// notifications; each toast carries the conversation id and type so a click can route to the chat.
TEST(DesktopMessageNotifications, TrayDesktopFlashesBlinksAndToastsWithTheRouteUntilFocused) {
    Desktop d(ShellFlavour::TrayDesktop);
    ConversationGroup a = island(QStringLiteral("a"), 0, T1);
    a.directAi = DirectAiSummary{QStringLiteral("dm-a"), 0, std::nullopt, std::nullopt};
    d.store.applyLoadedGroups({a});
    a.unreadCount = 1;
    a.directAi->unreadCount = 1; // no preview: the fallback text
    d.store.applyLoadedGroups({a});

    EXPECT_EQ(d.sound->plays, 1);
    EXPECT_EQ(d.platform.attentionRequests, 1);
    EXPECT_TRUE(d.blinking());
    EXPECT_TRUE(d.platform.notifications.isEmpty());
    ASSERT_EQ(d.observed.toasts.size(), 2);
    // With no preview text, the body falls back to the translated new-message text, and a group
    // conversation is typed "GROUP".
    EXPECT_TRUE(d.observed.toasts[0] ==
                (QJsonObject{{QStringLiteral("title"), QStringLiteral("Island a")},
                             {QStringLiteral("body"), QStringLiteral("You have a new message")},
                             {QStringLiteral("conversationId"), QStringLiteral("a")},
                             {QStringLiteral("conversationType"), QStringLiteral("GROUP")}}));
    EXPECT_EQ(d.observed.toasts[1].value(QStringLiteral("title")).toString(),
              QStringLiteral("Private chat with Dezo"));
    EXPECT_EQ(d.observed.toasts[1].value(QStringLiteral("conversationType")).toString(),
              QStringLiteral("DIRECT_AI"));

    // Focusing the window switches the alert off exactly once.
    d.focus(true);
    EXPECT_EQ(d.observed.count(QStringLiteral("set_tray_alert:0")), 1);
    EXPECT_FALSE(d.blinking());
}

// Seven unread conversations: the preview shows 5 and counts 7 - 5 = 2 as overflow, with the
// translated labels.
TEST(DesktopMessageNotifications, TrayPreviewIsSentOnlyWhenItsTextChanges) {
    Desktop d(ShellFlavour::TrayDesktop);
    QList<ConversationGroup> entries;
    for (int i = 0; i < 7; ++i)
        entries << island(QStringLiteral("c%1").arg(i), 1,
                          QStringLiteral("2026-03-0%1T10:00:00Z").arg(i + 1));
    d.store.applyLoadedGroups(entries);
    EXPECT_EQ(d.observed.count(QStringLiteral("set_tray_preview")), 1);
    const QJsonObject payload = d.cachedPreview();
    EXPECT_EQ(payload.value(QStringLiteral("items")).toArray().size(), 5);
    EXPECT_EQ(payload.value(QStringLiteral("overflow")).toInt(), 2);
    EXPECT_EQ(
        payload.value(QStringLiteral("labels")).toObject(),
        (QJsonObject{{QStringLiteral("ignoreAll"), QStringLiteral("Ignore all")},
                     {QStringLiteral("more"), QStringLiteral("2 more conversations with new messages")}}));

    // A change that leaves unread counts alone, and then the same snapshot again, must not send
    // the preview a second time.
    d.store.applyAgentReplyMode(QStringLiteral("S-c1"), QStringLiteral("MENTION_ONLY")); // unread untouched
    d.store.applyLoadedGroups(entries);                                                  // same data again
    EXPECT_EQ(d.observed.count(QStringLiteral("set_tray_preview")), 1);

    // Reading c6 leaves 6 unread, so overflow becomes 6 - 5 = 1 and the changed text is sent once
    // more.
    d.store.markConversationRead(QStringLiteral("c6"));
    EXPECT_EQ(d.observed.count(QStringLiteral("set_tray_preview")), 2);
    EXPECT_EQ(d.cachedPreview().value(QStringLiteral("overflow")).toInt(), 1);
}

// After reset the hook drops its previous snapshot and clears the badge, the overlay, the tray
// preview and the blink, so the next load counts as a fresh sign-in baseline.
TEST(DesktopMessageNotifications, SignOutClearsTheDesktopAndTheNextSignInIsSilent) {
    Desktop d(ShellFlavour::TrayDesktop);
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 0, T1)});
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 1, T1, QStringLiteral("secret plans"))});
    EXPECT_TRUE(d.blinking());
    EXPECT_EQ(d.sound->plays, 1);

    d.store.reset(); // "idle"
    EXPECT_FALSE(d.hook->previousSnapshot());
    EXPECT_EQ(d.platform.badgeCounts.last(), 0);
    EXPECT_TRUE(d.platform.overlays.last().isNull());
    EXPECT_TRUE(d.cachedPreview().value(QStringLiteral("items")).toArray().isEmpty());
    EXPECT_FALSE(d.blinking());

    // Unread 9 right after sign-in is silent: the sound count and the toast count stay at their
    // earlier values.
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 9, T1)});
    EXPECT_EQ(d.sound->plays, 1);
    EXPECT_EQ(d.observed.toasts.size(), 1);
    EXPECT_EQ(d.platform.badgeCounts.last(), 9);

    // From then on growth is announced again.
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 10, T1)});
    EXPECT_EQ(d.sound->plays, 2);
    EXPECT_EQ(d.observed.toasts.size(), 2);
}

// With permission denied before and after asking, three snapshots lead to one request, no sound
// and no system notification; the permission hint appears once per run.
TEST(DesktopMessageNotifications, WithoutPermissionOneHintAndOneQuestion) {
    for (const ShellFlavour flavour : {ShellFlavour::TrayDesktop, ShellFlavour::DockDesktop}) {
        Desktop d(flavour);
        d.platform.permission = NotificationPermission::Denied;
        d.platform.permissionAfterRequest = NotificationPermission::Denied;
        d.store.applyLoadedGroups({island(QStringLiteral("a"), 0, T1)});
        d.store.applyLoadedGroups({island(QStringLiteral("a"), 1, T1)});
        d.store.applyLoadedGroups({island(QStringLiteral("a"), 2, T1)});

        EXPECT_EQ(d.platform.permissionRequests, 1);
        EXPECT_EQ(d.sound->plays, 0);
        EXPECT_TRUE(d.platform.notifications.isEmpty());
        // The shell's own toasts do not depend on the system's permission.
        EXPECT_EQ(d.observed.toasts.size(), flavour == ShellFlavour::TrayDesktop ? 2 : 0);
        EXPECT_EQ(d.toast.message(), englishTexts()->t(QStringLiteral("desktopNotify.permissionHint")));
        d.toast.hide();
        // A further growth after the hint was hidden must not show it again.
        d.store.applyLoadedGroups({island(QStringLiteral("a"), 3, T1)});
        EXPECT_FALSE(d.toast.visible()); // once per run
    }
}

// The hint opens the settings URL the platform reports; when that URL is empty, the hint uses
// other text and cannot be tapped.
TEST(DesktopMessageNotifications, PermissionHintOpensTheSystemSettingsOfThisDesktopOnly) {
    const std::pair<ShellFlavour, const char*> cases[] = {
        {ShellFlavour::TrayDesktop, "ms-settings:notifications"},
        {ShellFlavour::DockDesktop, "x-apple.systempreferences:com.apple.preference.notifications"},
        {ShellFlavour::DockDesktop, ""}, // a desktop without a settings page (Linux)
    };
    for (const auto& [flavour, url] : cases) {
        Desktop d(flavour);
        d.platform.settingsUrl = QUrl(QString::fromLatin1(url));
        d.platform.permission = NotificationPermission::Denied;
        d.platform.permissionAfterRequest = NotificationPermission::Denied;
        d.store.applyLoadedGroups({island(QStringLiteral("a"), 0, T1)});
        d.store.applyLoadedGroups({island(QStringLiteral("a"), 1, T1)});
        ASSERT_TRUE(d.toast.visible()) << url;
        // The empty C string marks the case of a desktop without a settings page.
        if (*url == 0) {
            // Says what is off, offers nothing to tap, opens nothing.
            EXPECT_EQ(d.toast.message(),
                      englishTexts()->t(QStringLiteral("desktopNotify.permissionHintNoSettings")));
            EXPECT_FALSE(d.toast.tappable());
            // Pressing a toast that cannot be tapped must open nothing.
            d.toast.press();
            EXPECT_TRUE(d.platform.openedUrls.isEmpty());
            continue;
        }
        ASSERT_TRUE(d.toast.tappable());
        d.toast.press();
        EXPECT_EQ(d.platform.openedUrls, QList<QUrl>{QUrl(QString::fromLatin1(url))});
    }
}

// With Unknown permission the hook asks once, on the first growth; both growths then ring and
// notify.
TEST(DesktopMessageNotifications, PermissionGrantedOnRequestIsKept) {
    Desktop d(ShellFlavour::DockDesktop);
    d.platform.permission = NotificationPermission::Unknown;
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 0, T1)});
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 1, T1)});
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 2, T1)});
    EXPECT_EQ(d.platform.permissionRequests, 1);
    EXPECT_EQ(d.sound->plays, 2);
    EXPECT_EQ(d.platform.notifications.size(), 2);
}

// A tray click navigates only when the router is not already on that chat, and then it pushes the
// chat over the current screen.
TEST(DesktopMessageNotifications, OpenConversationFromTheTray) {
    struct Case {
        const char* currentPath;
        const char* id;
        const char* type;
        const char* expectedHref; // "" = no navigation
    };
    // Each case gives the current path, the chat that was clicked and the href expected after the
    // click; an empty href means no navigation is expected.
    const Case cases[] = {
        {"/chat/group/a", "a", "GROUP", ""},
        {"/chat/dm/dm-a", "dm-a", "DIRECT_AI", ""},
        {"/", "a", "GROUP", "/chat/group/a"},
        {"/chat/group/a", "dm-a", "DIRECT_AI", "/chat/dm/dm-a"},
    };
    for (const Case& c : cases) {
        Desktop d(ShellFlavour::TrayDesktop);
        // Each case starts from a fresh fixture and stack, so depth 2 means one screen pushed over
        // the starting one.
        d.router.resetTo(QString::fromLatin1(c.currentPath));
        QSignalSpy navigations(&d.router, &navigation::Router::stackChanged);
        // A row click in the panel: the shell hides it, brings the window forward and emits the event.
        const auto outcome =
            d.bridge.call(QStringLiteral("tray_preview_open"),
                          {{QStringLiteral("conversationId"), QString::fromLatin1(c.id)},
                           {QStringLiteral("conversationType"), QString::fromLatin1(c.type)}});
        ASSERT_TRUE(outcome.ok);
        if (*c.expectedHref == 0) {
            EXPECT_EQ(navigations.size(), 0) << c.currentPath << " " << c.id;
        } else {
            ASSERT_EQ(navigations.size(), 1) << c.currentPath << " " << c.id;
            EXPECT_EQ(d.router.depth(), 2) << "opened over the screen it was on";
            EXPECT_EQ(d.router.currentVariant().value(QStringLiteral("href")).toString(),
                      QString::fromLatin1(c.expectedHref));
        }
    }
}

// While teen mode gates the interface, neither the preview nor the toasts carry chat names or
// message text, and tray clicks do not navigate.
TEST(DesktopMessageNotifications, UnderTeenModesGateNoMessageTextLeavesAndTrayClicksLeadNowhere) {
    Desktop d(ShellFlavour::TrayDesktop);
    // The router is held whenever teen mode is gated, which is what keeps navigation from
    // happening further down.
    d.router.setHold([&d] { return d.teen.gated(); });
    ConversationGroup a = island(QStringLiteral("a"), 0, T1, QStringLiteral("see you at 8"));
    d.store.applyLoadedGroups({a});
    a.unreadCount = 1;
    d.store.applyLoadedGroups({a});
    ASSERT_EQ(d.cachedPreview().value(QStringLiteral("items")).toArray().size(), 1) << "before the gate";

    // Enabling teen mode by itself must rewrite the cached preview, before any new snapshot comes
    // in.
    ASSERT_TRUE(d.teen.enable(QStringLiteral("2580")));
    // The panel keeps a count and nothing else.
    const QJsonObject preview = d.cachedPreview();
    EXPECT_TRUE(preview.value(QStringLiteral("items")).toArray().isEmpty());
    // The hidden conversation is still counted as overflow: 0 items shown, 1 more.
    EXPECT_EQ(preview.value(QStringLiteral("overflow")).toInteger(), 1);
    const QString serialized = QString::fromUtf8(QJsonDocument(preview).toJson());
    EXPECT_FALSE(serialized.contains(QStringLiteral("see you"))) << serialized.toStdString();
    EXPECT_FALSE(serialized.contains(QStringLiteral("Island a"))) << serialized.toStdString();

    a.unreadCount = 2;
    a.lastMessagePreview = QStringLiteral("the secret is 42");
    a.lastMessageAt = T2;
    // Growth to 2 while gated gives a toast with the generic title, the fallback body and no icon.
    d.store.applyLoadedGroups({a});
    ASSERT_EQ(d.observed.toasts.size(), 2);
    const QJsonObject toast = d.observed.toasts.last();
    EXPECT_EQ(toast.value(QStringLiteral("title")).toString(), QStringLiteral("Kiwa"));
    EXPECT_EQ(toast.value(QStringLiteral("body")).toString(), QStringLiteral("You have a new message"));
    EXPECT_FALSE(toast.contains(QStringLiteral("icon")));
    // The new preview text must not leak into the cached preview either.
    EXPECT_FALSE(
        QString::fromUtf8(QJsonDocument(d.cachedPreview()).toJson()).contains(QStringLiteral("secret")));

    // A click on a panel row or on that toast: the window comes forward, the gate stays in front.
    d.router.resetTo(QStringLiteral("/"));
    QSignalSpy navigations(&d.router, &navigation::Router::stackChanged);
    ASSERT_TRUE(d.bridge
                    .call(QStringLiteral("tray_preview_open"),
                          {{QStringLiteral("conversationId"), QStringLiteral("a")},
                           {QStringLiteral("conversationType"), QStringLiteral("GROUP")}})
                    .ok);
    EXPECT_EQ(navigations.size(), 0);
    EXPECT_EQ(d.router.stackHrefs(), QStringList{QStringLiteral("/")});

    // Lifted: the panel names the chat again.
    ASSERT_EQ(d.teen.disable(QStringLiteral("2580")), TeenModeStore::DisableOutcome::Disabled);
    EXPECT_EQ(d.cachedPreview().value(QStringLiteral("items")).toArray().size(), 1);
}

// Rebuilding the hook with a translator for another locale sets the tray menu texts in that
// language.
TEST(DesktopMessageNotifications, TheTrayMenuSpeaksTheInterfacesLanguage) {
    QString error;
    const auto tables = components::loadTextTablesFromDirectory(kiwa::testing::paths::i18nDir(), &error);
    ASSERT_TRUE(tables) << error.toStdString();
    const std::pair<const char*, QStringList> cases[] = {
        {"en-US", {QStringLiteral("Open Kiwa"), QStringLiteral("Quit Kiwa")}},
        {"zh-CN", {QStringLiteral("打开 Kiwa"), QStringLiteral("退出 Kiwa")}},
    };
    for (const auto& [locale, expected] : cases) {
        Desktop d(ShellFlavour::TrayDesktop);
        const auto translator =
            std::make_shared<const components::Translator>(QString::fromLatin1(locale), *tables);
        // Only the dependencies this check needs are set; the rest keep their defaults.
        DesktopNotificationDeps deps;
        deps.host = d.hostFor(ShellFlavour::TrayDesktop);
        deps.conversations = &d.store;
        deps.sound = d.sound;
        deps.translate = [translator](const QString& key, const QVariantMap& values) {
            return translator->t(key, values);
        };
        // Replacing the hook destroys the previous one first; the menu texts checked are those the
        // new hook set.
        d.hook = std::make_unique<DesktopMessageNotifications>(std::move(deps));
        EXPECT_EQ(d.platform.trayMenuTexts, expected) << locale;
    }
}

// With no bridge the hook does nothing: no badge, no shell command and no sound, even after growth
// from 0 to 4.
TEST(DesktopMessageNotifications, OutsideTheDesktopShellNothingHappens) {
    Desktop d(ShellFlavour::TrayDesktop);
    DesktopNotificationDeps deps;
    deps.host = d.hostFor(ShellFlavour::TrayDesktop);
    deps.host.bridge = nullptr;
    deps.conversations = &d.store;
    deps.sound = d.sound;
    d.hook = std::make_unique<DesktopMessageNotifications>(std::move(deps));
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 0, T1)});
    d.store.applyLoadedGroups({island(QStringLiteral("a"), 4, T1)});
    EXPECT_TRUE(d.platform.badgeCounts.isEmpty());
    EXPECT_TRUE(d.observed.calls.isEmpty());
    EXPECT_EQ(d.sound->plays, 0);
}

// Rejections come back asynchronously, through the promise handler that calls reportRejection, and
// are reported by the signal instead of being thrown.
TEST(ShellChannel, RejectionsAreReportedAndSwallowed) {
    Desktop d(ShellFlavour::TrayDesktop);
    ShellChannel channel(&d.bridge);
    QSignalSpy rejected(&channel, &ShellChannel::commandRejected);
    // An unknown command, then an argument of the wrong type, then a valid command: only the third
    // reaches the handlers.
    channel.send(QStringLiteral("hide_panel"));
    channel.send(QStringLiteral("set_tray_alert"), {{QStringLiteral("alert"), QStringLiteral("true")}});
    channel.send(QStringLiteral("set_tray_alert"), {{QStringLiteral("alert"), false}});
    // Polls until both rejections have arrived; the first is the unknown command, the second names
    // the bad argument.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rejected.size() == 2; }));
    EXPECT_EQ(rejected[0][0].toString(), QStringLiteral("hide_panel"));
    EXPECT_TRUE(rejected[1][1].toString().startsWith(QStringLiteral("invalid args `alert`")));
    EXPECT_EQ(d.observed.calls, QStringList{QStringLiteral("set_tray_alert:0")});
    // Waits a little longer to confirm that the valid command produced no third rejection.
    QTest::qWait(10);
    EXPECT_EQ(rejected.size(), 2);
}

// Without any page engine exposing the bridge, a command still runs, and has run by the time send
// returns.
TEST(ShellChannel, CommandsRunWhenNoPageEngineKnowsTheBridge) {
    FakePlatform platform;
    ShellCommandHandlers handlers(ShellFlavour::DockDesktop, nullptr, {}, {});
    ObservedCommands observed(handlers);
    ShellBridge bridge(observed);
    ShellChannel channel(&bridge);
    channel.send(QStringLiteral("show_desktop_toast"),
                 {{QStringLiteral("title"), QStringLiteral("t")},
                  {QStringLiteral("body"), QStringLiteral("b")},
                  {QStringLiteral("conversationId"), QJsonValue::Null}});
    ASSERT_EQ(observed.toasts.size(), 1);
    EXPECT_TRUE(observed.toasts[0].value(QStringLiteral("conversationId")).isNull());
}

// A Linux session: the desktop's own notification server (a stand-in on a private session bus) is
// reached through the platform the application uses; the rest is the fixture's shell.
class LinuxDesktop {
public:
    // When the private bus is not running, construction stops here; the hook stays the one Desktop
    // built, and the tests skip.
    LinuxDesktop() {
        if (!bus.running())
            return;
        // Our pictures, read from the drawn art as the application's embedded table holds them.
        components::OctopusComposer::shared().setLayerReader(
            [](const QString& key) -> std::optional<QByteArray> {
                QFile file(kiwa::testing::paths::artDir() + key.mid(4));
                if (!key.startsWith(QStringLiteral("/art/")) || !file.open(QIODevice::ReadOnly))
                    return std::nullopt;
                return file.readAll();
            });
        platform = std::make_unique<LinuxPlatform>(QStringLiteral("com.norvale.kiwa.desktop"),
                                                   ShellFlavour::TrayDesktop,
                                                   bus.connect(QStringLiteral("kiwa-client")));
        // A click on a server notification takes the same route as a tray click, through the
        // handlers' openConversation.
        platform->onMessageNotificationActivated = [this](const QString& id, const QString& type) {
            d.handlers.openConversation(id, type);
        };
        DesktopNotificationDeps deps;
        deps.host = d.hostFor(ShellFlavour::TrayDesktop);
        // Permission and availability come from the Linux platform here, not from the fake one.
        deps.host.notificationPermitted = [this] {
            return platform->notificationPermission() == NotificationPermission::Granted;
        };
        deps.host.messageNotificationsAvailable = [this] {
            return platform->messageNotificationsAvailable();
        };
        deps.host.showMessageNotification = [this](const MessageNotification& n) {
            platform->showMessageNotification(
                {n.conversationId, n.conversationType, n.summary, n.body, n.image});
        };
        deps.host.closeMessageNotification = [this](const QString& id) {
            platform->closeMessageNotification(id);
        };
        deps.conversations = &d.store;
        deps.navigator = &d.router;
        deps.toast = &d.toast;
        deps.sound = d.sound;
        deps.translate = [](const QString& key, const QVariantMap& values) {
            return englishTexts()->t(key, values);
        };
        // Records each listener so push() can replay realtime events to it; the unsubscribe it
        // returns does nothing.
        deps.subscribeRealtime = [this](RealtimeListener listener) -> RealtimeUnsubscribe {
            listeners.append(std::move(listener));
            return [] {};
        };
        d.hook = std::make_unique<DesktopMessageNotifications>(std::move(deps));
    }
    // Members are destroyed in reverse order, so platform goes before d; the hook, whose callbacks
    // use platform, is reset first, and the shared composer loses its reader so later tests do not
    // read from this one.
    ~LinuxDesktop() {
        d.hook.reset();
        components::OctopusComposer::shared().setLayerReader({});
    }

    // Started only on request, so the second Linux test can check the fallback when no server
    // exists.
    bool startServer() {
        server = std::make_unique<StandInNotificationServer>(bus.connect(QStringLiteral("stand-in-server")));
        return server->start();
    }

    // The realtime push of a message `participantId` wrote.
    void push(const QString& conversationId, const QString& participantId, int seq) {
        // A MESSAGE_CREATED event for the conversation, whose message id is "m" plus the sequence
        // number.
        kiwa::core::ImOutboxEvent event;
        event.eventType = QStringLiteral("MESSAGE_CREATED");
        event.conversationId = conversationId;
        event.payload =
            QJsonObject{{QStringLiteral("message"),
                         QJsonObject{{QStringLiteral("messageId"), QStringLiteral("m%1").arg(seq)},
                                     {QStringLiteral("conversationId"), conversationId},
                                     {QStringLiteral("conversationSeq"), seq},
                                     {QStringLiteral("senderParticipantId"), participantId},
                                     {QStringLiteral("messageType"), QStringLiteral("TEXT")}}}};
        // Delivered synchronously to every listener the hook subscribed.
        for (const auto& listener : std::as_const(listeners))
            listener(event);
    }

    // Declared first, so the bus outlives the platform and the server, which hold connections on
    // it.
    PrivateSessionBus bus;
    Desktop d{ShellFlavour::TrayDesktop};
    std::unique_ptr<LinuxPlatform> platform;
    std::unique_ptr<StandInNotificationServer> server;
    QList<RealtimeListener> listeners;
};

// Conversation "a" with one user member whose participant id matches the one push() uses, so the
// sender can be found from the realtime event.
ConversationGroup islandWithJuno(qint64 unread, std::optional<QString> preview = {}) {
    ConversationGroup g = island(QStringLiteral("a"), unread, T1, std::move(preview));
    kiwa::core::ImParticipantItem juno;
    juno.participantId = QStringLiteral("p-juno");
    juno.participantType = QStringLiteral("USER");
    juno.displayName = QStringLiteral("Juno");
    juno.avatar = QStringLiteral("octopus-pink");
    g.members = {juno};
    return g;
}

// True if any pixel has nonzero alpha; an empty image gives false.
bool hasVisiblePixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// The flow through a real notification server: the first message creates a notification, the next
// replaces it, a click opens the chat, and reading closes it.
TEST(DesktopNotificationServer, OneNotificationPerChatWithTheSenderReplacedOpenedAndClosedWhenRead) {
    LinuxDesktop session;
    if (!session.bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus): no private session bus";
    ASSERT_TRUE(session.startServer());
    auto& d = session.d;
    d.store.applyLoadedGroups({islandWithJuno(0)});

    session.push(QStringLiteral("a"), QStringLiteral("p-juno"), 1);
    // The realtime push comes before the snapshot, so the hook already knows the sender when the
    // unread count grows.
    d.store.applyLoadedGroups({islandWithJuno(1, QStringLiteral("low tide at six"))});
    // Delivery crosses the session bus asynchronously, hence the long waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.server->notifications.size() == 1; }, 10000));
    const auto first = session.server->notifications[0];
    EXPECT_EQ(first.summary, QStringLiteral("Juno"));
    EXPECT_EQ(first.body, QStringLiteral("low tide at six"));
    // A replaces id of 0 asks the server for a new notification.
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.appIcon, QStringLiteral("com.norvale.kiwa.desktop"));
    EXPECT_TRUE(first.actions.contains(QStringLiteral("default")));
    const QImage picture = StandInNotificationServer::imageOf(first);
    ASSERT_FALSE(picture.isNull()) << "no image-data hint";
    EXPECT_TRUE(hasVisiblePixels(picture)) << "the sender's picture is empty";
    EXPECT_EQ(d.sound->plays, 1);
    // The server shows the message, so the tray flavour sends no shell toast as well.
    EXPECT_TRUE(d.observed.toasts.isEmpty()) << "the server shows it; no shell toast as well";

    // The next message of the same chat replaces the notification instead of stacking a second.
    session.push(QStringLiteral("a"), QStringLiteral("p-juno"), 2);
    d.store.applyLoadedGroups({islandWithJuno(2, QStringLiteral("bring snacks"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.server->notifications.size() == 2; }, 10000));
    // Replacing the first id keeps one notification per chat instead of stacking them.
    EXPECT_EQ(session.server->notifications[1].replacesId, first.id);
    EXPECT_EQ(session.server->notifications[1].body, QStringLiteral("bring snacks"));

    // Clicking it opens the chat.
    QSignalSpy navigations(&d.router, &navigation::Router::stackChanged);
    session.server->click(first.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigations.size() == 1; }, 10000));
    EXPECT_EQ(d.router.currentVariant().value(QStringLiteral("href")).toString(),
              QStringLiteral("/chat/group/a"));

    // Read on another device: the count drops to 0 and the notification goes away.
    d.store.applyLoadedGroups({islandWithJuno(0, QStringLiteral("bring snacks"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.server->closed.size() == 1; }, 10000));
    EXPECT_EQ(session.server->closed[0], first.id);
}

// With no server started, the tray flavour falls back to a shell toast whose icon is the sender's
// picture, sent as a base64 PNG data URL.
TEST(DesktopNotificationServer, WithoutAServerTheShellToastCarriesTheAvatarAndTheSoundPlays) {
    LinuxDesktop session;
    if (!session.bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed (Debian package dbus): no private session bus";
    auto& d = session.d;
    d.store.applyLoadedGroups({islandWithJuno(0)});
    session.push(QStringLiteral("a"), QStringLiteral("p-juno"), 1);
    d.store.applyLoadedGroups({islandWithJuno(1, QStringLiteral("low tide at six"))});

    EXPECT_EQ(d.sound->plays, 1);
    EXPECT_FALSE(d.toast.visible()) << "no permission hint: the shell's toast still announces messages";
    ASSERT_EQ(d.observed.toasts.size(), 1);
    const QJsonObject toast = d.observed.toasts[0];
    EXPECT_EQ(toast.value(QStringLiteral("title")).toString(), QStringLiteral("Island a"));
    EXPECT_EQ(toast.value(QStringLiteral("conversationId")).toString(), QStringLiteral("a"));
    const QString icon = toast.value(QStringLiteral("icon")).toString();
    ASSERT_TRUE(icon.startsWith(QStringLiteral("data:image/png;base64,"))) << icon.left(40).toStdString();
    QImage decoded;
    // The data after the first comma is base64 PNG; it must decode and show something.
    ASSERT_TRUE(decoded.loadFromData(QByteArray::fromBase64(icon.section(u',', 1).toLatin1()), "PNG"));
    EXPECT_TRUE(hasVisiblePixels(decoded));
}

} // namespace
