// The interface's side of the self-update: failure classes and detail text, the version label, and
// the check 8 s after start with its dialogs, driven in virtual time over a host whose updater
// answers as the test says (the shell's real updater has its own end-to-end test).
#include "alert_store.h"
#include "clock.h"
#include "desktop_update_check.h"
#include "toast_store.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace kiwa::frame;
using namespace Qt::StringLiterals;
namespace components = kiwa::components;

namespace {

// Each row pairs an error text with its expected class. Os errors 18 and 30 and "read-only file
// system" in any case give readonlyLocation. Os error 13 and a failed move give needsAdmin. Os
// errors 1, 180 and 130 give unknown, so the code must match exactly, not by prefix: 180 starts
// with 18 and 130 with 13.
TEST(DesktopUpdate, FailureClassesByTheErrorsText) {
    const std::pair<const char*, const char*> cases[] = {
        {"could not put the new version in place: Invalid cross-device link (os error 18)",
         "readonlyLocation"},
        {"could not prepare the new version: Read-only file system (os error 30)", "readonlyLocation"},
        {"READ-ONLY FILE SYSTEM", "readonlyLocation"},
        {"could not prepare the new version: Permission denied (os error 13)", "needsAdmin"},
        {"Failed to move the new app into place", "needsAdmin"},
        {"something (os error 1)", "unknown"},
        {"something (os error 180)", "unknown"},
        {"something (os error 130)", "unknown"},
        {"the update's signature does not match its contents", "unknown"},
    };
    // The message is streamed into the failure so a failing row names its input.
    for (const auto& [message, kind] : cases)
        EXPECT_EQ(classifyUpdateFailure(QString::fromLatin1(message)), QString::fromLatin1(kind)) << message;
}

TEST(DesktopUpdate, DetailIsCutAtThreeHundredAndTheLabelCarriesTheBuild) {
    // Surrounding spaces are trimmed before the length check.
    EXPECT_EQ(formatUpdateFailureDetail(u"  short  "_s), u"short"_s);
    const QString long500 = QString(500, u'e');
    // 500 characters become the first 300 plus an ellipsis, 301 characters in all.
    EXPECT_EQ(formatUpdateFailureDetail(long500), QString(300, u'e') + u"…"_s);
    // Exactly 300 characters stay whole, so the cut applies only above 300.
    EXPECT_EQ(formatUpdateFailureDetail(QString(300, u'e')), QString(300, u'e'));
    // The label is the given version followed by the build number in parentheses. With no argument
    // the version part falls back to 0.0.1.
    EXPECT_EQ(getAppVersionLabel(u"0.3.23"_s), u"0.3.23 (150)"_s);
    EXPECT_EQ(getAppVersionLabel(), u"0.0.1 (150)"_s);
    DesktopHost host;
    host.shellVersion = [] { return std::optional<QString>(u"0.3.23"_s); };
    // With no bridge set, the answer is nullopt even though shellVersion would answer, so the
    // bridge decides whether a shell exists.
    EXPECT_EQ(getDesktopShellVersion(host), std::nullopt) << "outside the shell";
    QObject bridge;
    host.bridge = &bridge;
    EXPECT_EQ(getDesktopShellVersion(host), u"0.3.23"_s);
}

// Wires a DesktopUpdateCheck to a virtual clock, real toast and alert stores, and fake host
// callbacks. The callbacks count their calls and answer with the fields below.
struct UpdateWorld {
    kiwa::core::VirtualClock clock;
    components::ToastStore toast{clock};
    components::AlertStore alerts{[] { return u"OK"_s; }};
    QObject bridge;
    int checks = 0;
    int installs = 0;
    int restarts = 0;
    // The value the fake restart returns. False stands for a restart that did not happen, so the
    // interface must say what to do.
    bool restartWorks = true;
    // nullopt means the check finds no update.
    std::optional<UpdateOffer> offer;
    QString checkError;
    QString installError;
    QList<QUrl> opened;
    // Created by mount(). Resetting it destroys the check along with its pending timer use.
    std::unique_ptr<DesktopUpdateCheck> hook;

    // The lambdas capture this and read offer, checkError, installError and restartWorks when
    // called. These fields can therefore change after mount(), until the clock reaches the check
    // delay.
    void mount() {
        DesktopUpdateCheckDeps deps;
        deps.host.bridge = &bridge;
        // The fake answers synchronously inside the call, so a whole check, and an install after a
        // press, completes within one clock.advance or press.
        deps.host.checkForUpdate = [this](UpdateCheckDone done) {
            ++checks;
            done(offer, checkError);
        };
        deps.host.downloadAndInstall = [this](UpdateInstallDone done) {
            ++installs;
            done(installError);
        };
        deps.host.restart = [this] {
            ++restarts;
            return restartWorks;
        };
        deps.host.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        deps.clock = &clock;
        deps.toast = &toast;
        deps.alerts = &alerts;
        // Returns the bare key, or "key:version" when values are given. Assertions then see keys,
        // for example "desktopUpdate.title:0.3.24".
        deps.translate = [](const QString& key, const QVariantMap& values) {
            return values.isEmpty() ? key : key + u':' + values.value(u"version"_s).toString();
        };
        hook = std::make_unique<DesktopUpdateCheck>(std::move(deps));
    }
    // Presses the alert's button with this text.
    void press(const QString& text) {
        // Buttons are found by their text, so tests do not depend on button order. A missing text
        // records a failure and presses nothing.
        const QVariantList buttons = alerts.buttons();
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i].toMap().value(u"text"_s).toString() == text)
                return alerts.press(i);
        ADD_FAILURE() << "no button " << text.toStdString();
    }
};

TEST(DesktopUpdate, OfferedEightSecondsAfterStartOnceAndLaterWaitsForTheNextStart) {
    UpdateWorld w;
    w.offer = UpdateOffer{u"0.3.24"_s, u"0.3.23"_s, {}, u"   "_s, {}};
    w.mount();
    // One millisecond before the delay, no check has run. The next millisecond triggers exactly
    // one.
    w.clock.advance(UPDATE_CHECK_DELAY_MS - 1);
    EXPECT_EQ(w.checks, 0);
    w.clock.advance(1);
    EXPECT_EQ(w.checks, 1);
    ASSERT_TRUE(w.alerts.visible());
    EXPECT_EQ(w.alerts.title(), u"desktopUpdate.title:0.3.24"_s);
    // Notes made only of spaces count as empty, so the default-notes key is shown instead.
    EXPECT_EQ(w.alerts.message(), u"desktopUpdate.defaultNotes"_s) << "notes of spaces";
    w.press(u"desktopUpdate.later"_s);
    EXPECT_FALSE(w.alerts.visible());
    // A further day of virtual time brings no second check: one mount makes one check, and the
    // next start is the next mount.
    w.clock.advance(24 * 3'600'000);
    EXPECT_EQ(w.checks, 1);
    EXPECT_EQ(w.installs, 0);
}

TEST(DesktopUpdate, CheckErrorsAndNoUpdateStaySilentAndOutsideTheShellNothingIsAsked) {
    UpdateWorld failing;
    failing.checkError = u"the release manifest could not be fetched"_s;
    failing.mount();
    // A failing check still counts as one check but opens no alert.
    failing.clock.advance(UPDATE_CHECK_DELAY_MS);
    EXPECT_EQ(failing.checks, 1);
    EXPECT_FALSE(failing.alerts.visible());

    UpdateWorld outside;
    outside.mount();
    // The first check is destroyed so that only the browser instance is left watching the clock.
    outside.hook.reset();
    DesktopUpdateCheckDeps deps; // no bridge: a browser
    deps.clock = &outside.clock;
    deps.host.checkForUpdate = [&](UpdateCheckDone) { ++outside.checks; };
    DesktopUpdateCheck browser(std::move(deps));
    // Twice the delay passes without a single check, because no bridge means not inside the shell.
    outside.clock.advance(UPDATE_CHECK_DELAY_MS * 2);
    EXPECT_EQ(outside.checks, 0);
}

TEST(DesktopUpdate, UpdateNowInstallsAndRestartsOrExplainsWhatToDo) {
    struct Case {
        const char* installError;
        bool restartWorks;
        const char* title;
        const char* message;
    };
    // An empty install error with a working restart restarts and leaves no alert. A failed restart
    // shows the "installed" title with a restart hint. Install errors show the failed title and
    // the class-specific key, then a blank line and the raw error.
    const Case cases[] = {
        {"", true, nullptr, nullptr},
        {"", false, "desktopUpdate.installedTitle", "desktopUpdate.installedNeedsRestart"},
        {"could not prepare: Read-only file system (os error 30)", true, "desktopUpdate.failedTitle",
         "desktopUpdate.failedReadonlyLocation\n\ncould not prepare: Read-only file system (os error 30)"},
        {"could not switch: Permission denied (os error 13)", true, "desktopUpdate.failedTitle",
         "desktopUpdate.failedNeedsAdmin\n\ncould not switch: Permission denied (os error 13)"},
        {"the update's signature does not match its contents", true, "desktopUpdate.failedTitle",
         "desktopUpdate.failed\n\nthe update's signature does not match its contents"},
    };
    for (const Case& c : cases) {
        UpdateWorld w;
        w.offer = UpdateOffer{u"0.3.24"_s, u"0.3.23"_s, {}, u"Faster start."_s, {}};
        w.installError = QString::fromUtf8(c.installError);
        w.restartWorks = c.restartWorks;
        w.mount();
        w.clock.advance(UPDATE_CHECK_DELAY_MS);
        // Non-blank release notes are shown as the alert message unchanged.
        EXPECT_EQ(w.alerts.message(), u"Faster start."_s);
        w.press(u"desktopUpdate.updateNow"_s);
        // Pressing update shows a downloading toast before the install answers.
        EXPECT_EQ(w.toast.message(), u"desktopUpdate.downloading"_s);
        EXPECT_EQ(w.installs, 1);
        // Restart is attempted only after an install without error.
        EXPECT_EQ(w.restarts, w.installError.isEmpty() ? 1 : 0) << c.installError;
        if (!c.title) {
            EXPECT_FALSE(w.alerts.visible()) << "restarted";
            continue;
        }
        ASSERT_TRUE(w.alerts.visible()) << c.installError;
        EXPECT_EQ(w.alerts.title(), QString::fromLatin1(c.title));
        EXPECT_EQ(w.alerts.message(), QString::fromLatin1(c.message));
        if (!w.installError.isEmpty()) {
            // A failure alert offers the download page, and pressing it opens DOWNLOAD_PAGE_URL
            // exactly once.
            w.press(u"desktopUpdate.openDownloadPage"_s);
            EXPECT_EQ(w.opened, QList<QUrl>{QUrl(QString(DOWNLOAD_PAGE_URL))});
        }
    }
}

} // namespace
