/*
 * Tests the frame-level stores, each built fresh per test with no shared state. The phase resolver
 * is checked against a table of consent, font and session inputs. The toast and alert stores are
 * driven through their visible state, with toast timing advanced on a virtual clock. The theme
 * store is run against a KvStore file that is closed and reopened to show the chosen colour mode
 * persists.
 */
#include "alert_store.h"
#include "app_shell_phase.h"
#include "kv_store.h"
#include "theme_store.h"
#include "toast_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kiwa::frame;
namespace components = kiwa::components;

// Unless consent is "granted", the phase is "consent", even with fonts ready and a session
// ("unknown" included). With consent granted, missing fonts or a "loading" session give "loading".
// Only fonts ready plus an "anon" or "authed" session give "ready".
TEST(AppShellPhase, FollowsConsentThenFontsAndSession) {
    struct Case {
        const char* consent;
        bool fonts;
        const char* session;
        const char* phase;
    } cases[] = {
        {"required", true, "authed", "consent"}, {"unknown", true, "anon", "consent"},
        {"granted", false, "authed", "loading"}, {"granted", true, "loading", "loading"},
        {"granted", true, "anon", "ready"},      {"granted", true, "authed", "ready"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveAppShellPhase(QString::fromLatin1(c.consent), c.fonts, QString::fromLatin1(c.session)),
                  QString::fromLatin1(c.phase))
            << c.consent << ' ' << c.fonts << ' ' << c.session;
    }
}

// The timing shows the 3000 ms lifetime restarts on the second call: 1000 ms in, the second toast
// still lasts 2999 more ms, then hides at 3000.
TEST(Toast, ASecondToastReplacesTheFirstAndRestartsTheTimer) {
    kiwa::core::VirtualClock clock;
    components::ToastStore toast(clock);
    toast.showToast(QStringLiteral("first"));
    clock.advance(1000);
    toast.showToast(QStringLiteral("second"));
    EXPECT_EQ(toast.message(), QStringLiteral("second"));
    clock.advance(2999);
    EXPECT_TRUE(toast.visible()); // 3 s counted from the second call
    clock.advance(1);
    EXPECT_FALSE(toast.visible());
}

TEST(Toast, TappingHidesFirstThenRunsTheAction) {
    kiwa::core::VirtualClock clock;
    components::ToastStore toast(clock);
    bool visibleDuringAction = true;
    // The action records the toast's visibility when it runs, so a false proves the toast was
    // hidden before the action was called.
    toast.showToast(QStringLiteral("open settings"), [&] { visibleDuringAction = toast.visible(); }, 5000);
    EXPECT_TRUE(toast.tappable());
    toast.press();
    EXPECT_FALSE(visibleDuringAction);
    EXPECT_FALSE(toast.visible());
    toast.showToast(QStringLiteral("plain"));
    EXPECT_FALSE(toast.tappable());
    // A toast shown without an action is not tappable, and pressing it leaves it on screen.
    toast.press(); // nothing to run, stays up
    EXPECT_TRUE(toast.visible());
}

// With an empty title the message moves into the title and the message becomes empty. With no
// buttons given, one button is made from the store's text callback.
TEST(Alert, EmptyTitleShowsTheMessageAsTheTitleAndDefaultsToOk) {
    components::AlertStore alerts([] { return QStringLiteral("OK"); });
    alerts.showAlert(QString(), QStringLiteral("Network is down"));
    EXPECT_TRUE(alerts.visible());
    EXPECT_EQ(alerts.title(), QStringLiteral("Network is down"));
    EXPECT_TRUE(alerts.message().isEmpty());
    ASSERT_EQ(alerts.buttons().size(), 1);
    EXPECT_EQ(alerts.buttons()[0].toMap().value(QStringLiteral("text")).toString(), QStringLiteral("OK"));
}

TEST(Alert, PressingClosesBeforeTheActionRuns) {
    // A null text callback is enough here because explicit buttons are given.
    components::AlertStore alerts(nullptr);
    bool openDuringAction = true;
    int cancelled = 0;
    alerts.showAlert(QStringLiteral("Sign out?"), QStringLiteral("You can sign in again any time."),
                     {{QStringLiteral("Cancel"), QStringLiteral("cancel"), [&] { ++cancelled; }},
                      {QStringLiteral("Sign out"), QStringLiteral("destructive"),
                       [&] { openDuringAction = alerts.visible(); }}});
    // openDuringAction ends false, so the alert had already closed when the "Sign out" action ran.
    alerts.press(1);
    EXPECT_FALSE(openDuringAction);
    EXPECT_EQ(cancelled, 0);
    // A press on a closed alert runs no action, so the cancel callback never fires.
    alerts.press(0); // closed already: nothing happens
    EXPECT_EQ(cancelled, 0);
}

TEST(Theme, StoredModeIsNormalisedPersistedAndResolved) {
    QTemporaryDir dir;
    bool systemDark = true;
    {
        kiwa::core::KvStore storage(dir.filePath(QStringLiteral("kv.sqlite")));
        // An unknown stored value such as "sepia" is read back as "system", and then dark follows
        // the callback.
        storage.setItemOrIgnore(QString::fromLatin1(components::COLOR_MODE_KEY), QStringLiteral("sepia"));
        components::ThemeStore theme(&storage, [&] { return systemDark; });
        EXPECT_EQ(theme.colorMode(), QStringLiteral("system"));
        EXPECT_TRUE(theme.dark());
        EXPECT_EQ(theme.bgApp(), QColor(QStringLiteral("#0E0C16")));
        theme.setColorMode(QStringLiteral("light"));
        EXPECT_EQ(theme.bgApp(), QColor(QStringLiteral("#FAF9FC")));
        EXPECT_EQ(theme.accent(), QColor(QStringLiteral("#7168D6")));
    }
    kiwa::core::KvStore reopened(dir.filePath(QStringLiteral("kv.sqlite")));
    components::ThemeStore theme(&reopened, [&] { return systemDark; });
    EXPECT_EQ(theme.colorMode(), QStringLiteral("light"));
    EXPECT_FALSE(theme.dark());
}
