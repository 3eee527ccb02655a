// The root's start-up sequence, boot overlay, consent store and error reporting.
#include "boot_overlay.h"
#include "consent_store.h"
#include "error_reporting.h"
#include "fire_and_forget.h"
#include "kv_store.h"
#include "root_layout.h"
#include "session_world.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kiwa;
using namespace kiwa::frame;
using namespace Qt::StringLiterals;

namespace {

// A session chain with nothing stored: the bootstrap settles "anon" without touching the network.
struct RootFixture {
    // Virtual time moves only when a test advances it, so durations in reported events are exact.
    core::VirtualClock clock;
    kiwa::testing::SessionWorld auth{u"http://127.0.0.1:9"_s, clock};
    // No storage is passed, so this store cannot persist a choice; these tests only need its
    // status, which a fresh store reports as granted.
    ConsentStore consent{nullptr, &auth.analytics};
    int postConsentRuns = 0;
    int sessionStarts = 0;

    // Builds a root over the fixture's members; the callbacks capture this, so the fixture must
    // outlive the returned root.
    std::unique_ptr<RootLayout> make() {
        RootLayoutDeps deps;
        deps.consent = &consent;
        deps.auth = auth.store;
        deps.analytics = &auth.analytics;
        deps.clock = &clock;
        deps.postConsentBootstrap = [this] { ++postConsentRuns; };
        deps.startSessionBootstrap = [this] {
            ++sessionStarts;
            // Starts the store's bootstrap without awaiting it, which is why tests poll for the
            // Ready phase instead of expecting it at once.
            core::fireAndForget(auth.store->bootstrap(), u"test bootstrap"_s);
        };
        return std::make_unique<RootLayout>(std::move(deps));
    }
};

// Records the hook's name when its factory runs, so the log shows installation order rather than
// provision order.
std::unique_ptr<QObject> marker(QStringList& log, const QString& name) {
    log.append(name);
    return std::make_unique<QObject>();
}

} // namespace

TEST(RootLayout, InstallsHooksInTheFixedOrderWhateverOrderTheyAreProvided) {
    RootFixture f;
    auto root = f.make();
    QStringList log;
    const QStringList provided{u"useAnalyticsCommonContext"_s, u"useRealtimeLifecycle"_s,
                               u"useProtectedRoute"_s, u"useLaunchSync"_s, u"useAppLogUserId"_s};
    for (const QString& name : provided) {
        // Each known hook name is accepted before mount; the lambda copies name so each log entry
        // matches its own hook.
        EXPECT_TRUE(root->provideHook(name, [&log, name] { return marker(log, name); }));
    }
    // A name outside the fixed set is refused rather than appended.
    EXPECT_FALSE(root->provideHook(u"useSomethingElse"_s, [] { return std::make_unique<QObject>(); }));
    root->mount();
    // The installation order is fixed by the root and differs from the provided order above.
    const QStringList expected{u"useProtectedRoute"_s, u"useLaunchSync"_s, u"useRealtimeLifecycle"_s,
                               u"useAppLogUserId"_s, u"useAnalyticsCommonContext"_s};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(root->installedHooks(), expected);
    // Hooks are installed once; late providers are refused.
    root->mount();
    // No factory ran again on the second mount.
    EXPECT_EQ(log.size(), expected.size());
    EXPECT_FALSE(root->provideHook(u"usePush"_s, [] { return std::make_unique<QObject>(); }));
}

TEST(RootLayout, GrantedConsentBootstrapsOnceAndReadyIsReportedOnce) {
    RootFixture f;
    auto root = f.make();
    EXPECT_EQ(root->phase(), frame::RootLayout::Phase::Loading);
    // The 250 ms advanced before mount is what the ready event reports as duration_ms, since the
    // virtual clock does not move while the test waits.
    f.clock.advance(250);
    root->mount();
    ASSERT_TRUE(kiwa::testing::waitUntil([&] { return root->phase() == frame::RootLayout::Phase::Ready; }));
    EXPECT_EQ(f.postConsentRuns, 1);
    EXPECT_EQ(f.sessionStarts, 1);
    EXPECT_EQ(root->bootOverlay(), frame::RootLayout::BootOverlay::None);

    const auto ready = f.auth.sink.named(u"app_interactive_ready"_s);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0].props.value(u"duration_ms"_s).toDouble(), 250.0);
    EXPECT_EQ(ready[0].props.value(u"consent_status"_s).toString(), u"granted"_s);
    EXPECT_EQ(ready[0].props.value(u"auth_status"_s).toString(), u"anon"_s);
    EXPECT_TRUE(f.auth.sink.named(u"app_consent_show"_s).isEmpty()); // the desktop never asks

    // Hydrating consent and loading fonts after Ready must neither start the session bootstrap
    // again nor send a second ready event.
    f.consent.hydrate();
    root->onFontsLoaded();
    EXPECT_EQ(f.sessionStarts, 1);
    EXPECT_EQ(f.auth.sink.named(u"app_interactive_ready"_s).size(), 1);
}

TEST(RootLayout, AFailedGroupListShowsTheRetryPanelUntilTheListArrives) {
    RootFixture f;
    auto root = f.make();
    bool failed = true;
    bool known = false;
    int retries = 0;
    // The callbacks answer whether the list failed, whether the group count is known, and perform
    // a retry; they read the locals by reference so the test can flip them later.
    root->setGroupList({[&] { return failed; }, [&] { return known; }, [&] { ++retries; }});
    root->mount();
    ASSERT_TRUE(kiwa::testing::waitUntil([&] { return root->phase() == frame::RootLayout::Phase::Ready; }));
    // Signed out: the list's state does not matter.
    EXPECT_EQ(root->bootOverlay(), frame::RootLayout::BootOverlay::None);

    // A retry reaches the callback even while signed out.
    root->retryGroupList();
    EXPECT_EQ(retries, 1);
    failed = false;
    known = true;
    // After the list arrives the root re-evaluates; with no session the overlay stays None either
    // way.
    root->onGroupListChanged();
    EXPECT_EQ(root->bootOverlay(), frame::RootLayout::BootOverlay::None);
}

// For authed, a failure shows the error panel whether or not the count is known, otherwise the
// spinner until the count is known; loading shows the spinner even after a failure; anon shows
// nothing.
TEST(BootOverlay, CoversTheStackUntilTheGroupCountIsKnown) {
    struct Case {
        const char* session;
        bool failed;
        bool known;
        QLatin1String overlay;
    } cases[] = {
        {"authed", true, false, BOOT_OVERLAY_ERROR},    {"authed", true, true, BOOT_OVERLAY_ERROR},
        {"authed", false, false, BOOT_OVERLAY_SPINNER}, {"loading", false, false, BOOT_OVERLAY_SPINNER},
        {"loading", true, false, BOOT_OVERLAY_SPINNER}, {"authed", false, true, BOOT_OVERLAY_NONE},
        {"anon", true, false, BOOT_OVERLAY_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveBootOverlay(QString::fromLatin1(c.session), c.failed, c.known), QString(c.overlay))
            << c.session << ' ' << c.failed << ' ' << c.known;
    }
}

TEST(ConsentStore, AcceptPersistsOrFallsBackToRequiredAndDeclineAsksToExit) {
    QTemporaryDir dir;
    core::KvStore storage(dir.filePath(u"kv.sqlite"_s));
    core::Analytics analytics;
    core::RecordingAnalyticsSink sink;
    analytics.setSink(&sink);
    int exits = 0;
    // The third argument is called on decline, to ask the app to exit.
    ConsentStore consent(&storage, &analytics, [&] { ++exits; });
    EXPECT_EQ(consent.status(), u"granted"_s);

    consent.accept();
    EXPECT_EQ(consent.status(), u"granted"_s);
    EXPECT_EQ(storage.getItemOrIgnore(PRIVACY_CONSENT_STORAGE_KEY), std::optional<QString>(u"granted"_s));
    // Without storage the accept cannot be persisted, so status falls back to required.
    ConsentStore unpersisted(nullptr, &analytics);
    unpersisted.accept();
    EXPECT_EQ(unpersisted.status(), u"required"_s);

    consent.decline();
    EXPECT_EQ(exits, 1);
    const auto results = sink.named(u"app_consent_result"_s);
    // All three stores share one sink: the persisted accept, the unpersisted accept, then the
    // decline, in that order.
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].props.value(u"persisted"_s).toBool());
    EXPECT_FALSE(results[1].props.value(u"persisted"_s).toBool());
    EXPECT_EQ(results[2].props.value(u"action"_s).toString(), u"decline"_s);
}

TEST(ErrorReporting, ABrokenScreenTripsTheBoundaryAndScriptErrorsAreReportedNonFatal) {
    QTemporaryDir dir;
    const QString broken = dir.filePath(u"BrokenScreen.qml"_s);
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Loading this file fails because the type does not exist, which is what trips the
        // boundary.
        file.write("import QtQuick\nNoSuchType { }\n");
    }
    core::Analytics analytics;
    core::RecordingAnalyticsSink sink;
    analytics.setSink(&sink);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    ErrorBoundary boundary(&analytics);
    GlobalErrorHandler handler(engine, &analytics, &boundary);

    QQmlComponent host(&engine);
    // The host's broken property throws a TypeError while its binding is evaluated, the non-fatal
    // script error the global handler reports, while the stack is wired to the boundary through a
    // context property.
    host.setData("import QtQuick\nimport Kiwa.Frame\nItem {\n"
                 "  property alias stack: stack\n"
                 "  property int broken: undefined.length\n" // a thrown TypeError in a binding
                 "  ScreenStack { id: stack; objectName: \"stack\"; boundary: errorBoundary; width: 100; "
                 "height: 100 }\n"
                 "}\n",
                 QUrl(u"file:///host.qml"_s));
    // Set before create so the stack's boundary binding resolves when the host is built.
    engine.rootContext()->setContextProperty(u"errorBoundary"_s, &boundary);
    std::unique_ptr<QObject> root(host.create());
    ASSERT_TRUE(root) << host.errorString().toStdString();
    auto* stack = root->findChild<QQuickItem*>(u"stack"_s);
    ASSERT_TRUE(stack);
    // Pointing the stack at the broken file makes the screen fail to load; the boundary trips
    // asynchronously, hence the wait.
    stack->setProperty("source", QUrl::fromLocalFile(broken));
    ASSERT_TRUE(kiwa::testing::waitUntil([&] { return boundary.tripped(); }));
    EXPECT_TRUE(stack->property("tripped").toBool());
    // The boundary keeps one report even when the screen is asked for again.
    boundary.reportRenderError(u"again"_s);

    const auto errors = sink.named(u"app_js_error"_s);
    // Events are split on is_fatal: boundary reports are fatal, global handler reports are not.
    QList<QJsonObject> fatal, nonFatal;
    for (const auto& e : errors) {
        (e.props.value(u"is_fatal"_s).toBool() ? fatal : nonFatal).append(e.props);
    }
    // Exactly one fatal report despite the repeated reportRenderError call.
    ASSERT_EQ(fatal.size(), 1);
    EXPECT_EQ(fatal[0].value(u"source"_s).toString(), u"error_boundary"_s);
    EXPECT_TRUE(fatal[0].value(u"component_stack"_s).toString().contains(u"BrokenScreen.qml"_s));
    EXPECT_FALSE(fatal[0].value(u"error_message"_s).toString().isEmpty());
    // At least one, since the broken binding may be evaluated and reported more than once.
    ASSERT_GE(nonFatal.size(), 1);
    EXPECT_EQ(nonFatal[0].value(u"source"_s).toString(), u"global_handler"_s);
    EXPECT_EQ(nonFatal[0].value(u"error_name"_s).toString(), u"TypeError"_s);
}

TEST(ErrorReporting, StacksAreCutTo2000Characters) {
    core::Analytics analytics;
    core::RecordingAnalyticsSink sink;
    analytics.setSink(&sink);
    // The message is trimmed of its surrounding spaces; both stacks, 5000 and 3000 characters
    // long, come out cut to 2000.
    reportScriptError(&analytics, {u"  boom  "_s, u"Error"_s, QString(5000, u'x'), QString(3000, u'y')}, true,
                      u"error_boundary"_s);
    const auto props = sink.named(u"app_js_error"_s).value(0).props;
    EXPECT_EQ(props.value(u"error_message"_s).toString(), u"boom"_s);
    EXPECT_EQ(props.value(u"error_stack"_s).toString().size(), 2000);
    EXPECT_EQ(props.value(u"component_stack"_s).toString().size(), 2000);
}
