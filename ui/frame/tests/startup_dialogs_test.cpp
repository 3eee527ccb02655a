// The start-up dialogs and teen mode without a window: the boot-popup floor's order and hand-off in
// virtual time, the AI-chat consent per user (accept, decline, failed writes), the launch-popup
// frequency and its stored record, the passcode hash, and the teen-mode store and flows over
// storage that can fail.
#include "ai_consent_provider.h"
#include "boot_popups_floor.h"
#include "clock.h"
#include "launch_popups_frequency.h"
#include "memory_storage.h"
#include "teen_mode_flows.h"
#include "teen_mode_store.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kiwa::frame;
using kiwa::core::VirtualClock;
using kiwa::frame::testing::MemoryStorage;
using namespace Qt::StringLiterals;

namespace {

// ---- The boot-popup floor ----------------------------------------------------------------------

struct Floor {
    // The floor and every slot share this clock, so the hand-off gap passes only when a test
    // advances it.
    VirtualClock clock;
    BootPopupFloor floor{clock};
    // Each slot registers with the floor under its id and priority, and the floor decides which
    // one is active.
    BootPopupSlot consent{floor, QString(AI_CONSENT_POPUP_ID), AI_CONSENT_POPUP_PRIORITY};
    BootPopupSlot intro{floor, QString(TEEN_MODE_INTRO_POPUP_ID), TEEN_MODE_INTRO_POPUP_PRIORITY};
};

TEST(BootPopupFloor, HigherPriorityFirstAndTheNextFourHundredMillisecondsAfterItCloses) {
    // Both wanted at start: the consent takes the first turn.
    Floor g;
    // The consent asks first while nothing is active, so it takes the floor at once; the intro
    // then waits.
    g.consent.setWants(true);
    g.intro.setWants(true);
    EXPECT_TRUE(g.consent.shown());
    EXPECT_FALSE(g.intro.shown());

    g.consent.setWants(false);
    EXPECT_FALSE(g.consent.shown());
    // Closing starts the hand-off gap instead of showing the next waiter at once.
    EXPECT_TRUE(g.floor.handoffPending());
    // One millisecond short of HANDOFF_GAP_MS the intro is still hidden; the last millisecond
    // shows it, so the gap ends exactly at its length.
    g.clock.advance(HANDOFF_GAP_MS - 1);
    EXPECT_FALSE(g.intro.shown()) << "the gap is still running";
    g.clock.advance(1);
    EXPECT_TRUE(g.intro.shown());
}

TEST(BootPopupFloor, WaitersArePickedByPriorityThenByArrivalAndOneThatStopsWantingNeverShows) {
    VirtualClock clock;
    BootPopupFloor floor(clock);
    BootPopupSlot first(floor, u"first"_s, 10);
    BootPopupSlot low(floor, u"low"_s, 20);
    BootPopupSlot tieA(floor, u"tie-a"_s, 50);
    BootPopupSlot tieB(floor, u"tie-b"_s, 50);
    BootPopupSlot quitter(floor, u"quitter"_s, 90);
    // first asks while nothing is active and is shown at once regardless of priority; the others
    // queue.
    first.setWants(true);
    low.setWants(true);
    // tie-b asks before tie-a, so among equal priorities it goes first.
    tieB.setWants(true);
    tieA.setWants(true);
    quitter.setWants(true);
    // quitter, with the largest priority, withdraws while waiting and must never get a turn.
    quitter.setWants(false); // stopped wanting before its turn
    EXPECT_TRUE(first.shown()) << "nothing was active when it asked";

    QStringList order;
    // Each turn records the active id, closes whichever slot is shown, then advances a full gap so
    // the next waiter takes over; the loop stops early if nothing is active.
    for (int turn = 0; turn < 4 && !floor.activeId().isEmpty(); ++turn) {
        order << floor.activeId();
        for (BootPopupSlot* slot : {&first, &low, &tieA, &tieB})
            if (slot->shown())
                slot->setWants(false);
        clock.advance(HANDOFF_GAP_MS);
    }
    // After first, larger priority numbers go first: both 50s before 20, and tie-b before tie-a by
    // arrival.
    EXPECT_EQ(order, (QStringList{u"first"_s, u"tie-b"_s, u"tie-a"_s, u"low"_s}));
    EXPECT_FALSE(quitter.shown());
}

// ---- The AI-chat consent -----------------------------------------------------------------------

struct Consent {
    MemoryStorage storage;
    VirtualClock clock;
    BootPopupFloor floor{clock};
    BootPopupSlot slot{floor, QString(AI_CONSENT_POPUP_ID), AI_CONSENT_POPUP_PRIORITY};
    QStringList toasts;
    // Toasts are collected and translation returns text: plus the key, so tests compare message
    // keys.
    AiConsentProvider provider{storage.access(), &slot, [this](const QString& text) { toasts << text; },
                               [](const QString& key) { return u"text:"_s + key; }};
};

TEST(AiConsent, EachUserAgreesForThemselvesAndAGrantIsKeptAcrossSignOuts) {
    Consent c;
    c.provider.setEnabled(true);
    // With the switch enabled and a user set, the dialog shows at once since the floor is free.
    c.provider.setUser(u"1001"_s);
    EXPECT_TRUE(c.provider.shown());
    c.provider.accept();
    EXPECT_FALSE(c.provider.shown());
    EXPECT_EQ(c.provider.state(), u"granted"_s);
    EXPECT_EQ(c.storage.values.value(u"@ai_consent_v1:1001"_s), u"granted"_s);

    // Signing out leaves user 1001's stored grant in place.
    c.provider.setUser(QString()); // signed out
    c.provider.setUser(u"2002"_s);
    // The next user's dialog waits for the hand-off gap, because the previous dialog closed.
    c.clock.advance(HANDOFF_GAP_MS);
    EXPECT_EQ(c.provider.state(), u"required"_s);
    EXPECT_TRUE(c.provider.shown()) << "user B has not agreed";

    c.provider.setUser(u"1001"_s);
    EXPECT_EQ(c.provider.state(), u"granted"_s);
    EXPECT_FALSE(c.provider.shown());
    EXPECT_EQ(c.storage.values.value(u"@ai_consent_v1:1001"_s), u"granted"_s);
}

TEST(AiConsent, OnlyWhenTheLaunchSettingsAskAndUnreadableGrantsAskAgain) {
    Consent c;
    c.provider.setUser(u"1001"_s);
    EXPECT_FALSE(c.provider.shown()) << "the launch settings did not ask for it";
    c.storage.values.insert(u"@ai_consent_v1:3003"_s, u"granted"_s);
    // With reads failing the stored grant cannot be seen, so user 3003 counts as required and is
    // asked again.
    c.storage.failReads = true;
    c.provider.setUser(u"3003"_s);
    c.provider.setEnabled(true);
    EXPECT_EQ(c.provider.state(), u"required"_s);
    EXPECT_TRUE(c.provider.shown());
}

TEST(AiConsent, AFailedGrantWriteShowsTheDialogAgain) {
    Consent c;
    c.provider.setEnabled(true);
    c.provider.setUser(u"1001"_s);
    // The failed write leaves the state required, and after the gap the dialog comes back.
    c.storage.failWrites = true;
    c.provider.accept();
    EXPECT_EQ(c.provider.state(), u"required"_s);
    c.clock.advance(HANDOFF_GAP_MS);
    EXPECT_TRUE(c.provider.shown());
    c.storage.failWrites = false;
    // Once writes work again the same accept stores the grant and the dialog stays closed.
    c.provider.accept();
    c.clock.advance(HANDOFF_GAP_MS);
    EXPECT_FALSE(c.provider.shown());
    EXPECT_EQ(c.provider.state(), u"granted"_s);
}

TEST(AiConsent, DeclineClosesSaysSoKeepsAiChatOffAndAsksAgainAtTheNextAgentChat) {
    Consent c;
    c.provider.setEnabled(true);
    c.provider.setUser(u"1001"_s);
    ASSERT_TRUE(c.provider.shown());
    // Nothing is written on decline, so the user is asked again later rather than remembered as
    // refusing.
    c.provider.decline();
    EXPECT_FALSE(c.provider.shown());
    EXPECT_EQ(c.toasts, QStringList{u"text:aiConsent.declined"_s});
    EXPECT_EQ(c.provider.state(), u"required"_s);
    EXPECT_FALSE(c.storage.values.contains(u"@ai_consent_v1:1001"_s));
    // A minute of virtual time passes with no dialog: only opening an AI chat asks again, after
    // the usual gap.
    c.clock.advance(60'000);
    EXPECT_FALSE(c.provider.shown()) << "not back on its own";

    c.provider.aiChatOpened();
    c.clock.advance(HANDOFF_GAP_MS);
    EXPECT_TRUE(c.provider.shown());
}

// ---- Launch-popup frequency --------------------------------------------------------------------

TEST(LaunchPopups, FrequencyRules) {
    // now is an absolute time in milliseconds and hour is one hour in milliseconds; seenAgo is
    // subtracted from now to give the stored last-seen time.
    const qint64 now = 1'800'000'000'000;
    const qint64 hour = 3'600'000;
    const auto popup = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    struct Case {
        const char* popup;
        std::optional<qint64> seenAgo;
        bool shows;
    };
    // Cooldown shows once at least the given hours have passed, 24 h counting and 23 h not; once
    // shows only if never seen; forceAppear overrides once; an unknown type or no frequency shows.
    const Case cases[] = {
        {R"({"frequency":{"type":"cooldown","hours":24}})", 23 * hour, false},
        {R"({"frequency":{"type":"cooldown","hours":24}})", 24 * hour, true},
        {R"({"frequency":{"type":"cooldown","hours":24}})", std::nullopt, true},
        {R"({"frequency":{"type":"once"}})", 1000 * hour, false},
        {R"({"frequency":{"type":"once"}})", std::nullopt, true},
        {R"({"forceAppear":true,"frequency":{"type":"once"}})", 1, true},
        {R"({"frequency":{"type":"weekly"}})", 1, true},
        {R"({})", 1, true},
    };
    for (const Case& c : cases) {
        // The popups carry no id yet the seen time is stored under upgrade_popup, so the cases
        // rely on an id-less popup being looked up under that key.
        PopupSeenMap seen;
        if (c.seenAgo)
            seen.insert(u"upgrade_popup"_s, now - *c.seenAgo);
        EXPECT_EQ(shouldShowByFrequency(popup(c.popup), seen, now), c.shows) << c.popup;
    }
    EXPECT_EQ(popupIdOf(popup(R"({"id":"spring"})")), u"spring"_s);
}

TEST(LaunchPopups, SeenRecordDropsNonNumbersAndSurvivesBadData) {
    MemoryStorage storage;
    // Only numeric values survive loading: the string and null entries are dropped.
    storage.values.insert(QString(LAUNCH_POPUP_SEEN_STORAGE_KEY), u"{\"a\":5,\"b\":\"x\",\"c\":null}"_s);
    EXPECT_EQ(loadPopupSeen(storage.access()), (PopupSeenMap{{u"a"_s, 5}}));
    // Persisting adds the new entry to the existing record, keeping a.
    ASSERT_TRUE(persistPopupShown(storage.access(), u"upgrade_popup"_s, 77));
    EXPECT_EQ(loadPopupSeen(storage.access()), (PopupSeenMap{{u"a"_s, 5}, {u"upgrade_popup"_s, 77}}));

    // Unparsable text and failing reads both load as an empty record rather than an error.
    storage.values.insert(QString(LAUNCH_POPUP_SEEN_STORAGE_KEY), u"not json"_s);
    EXPECT_TRUE(loadPopupSeen(storage.access()).isEmpty());
    storage.failReads = true;
    EXPECT_TRUE(loadPopupSeen(storage.access()).isEmpty());
}

// ---- Teen mode ---------------------------------------------------------------------------------

TEST(TeenMode, PasscodeHashAndInputRules) {
    // The expected hash is fixed, so a change to the hashing would no longer match hashes already
    // in storage.
    EXPECT_EQ(hashPin(u"1234"_s), u"v1:7506feba"_s);
    EXPECT_EQ(hashPin(u"1234"_s), hashPin(u"1234"_s));
    EXPECT_NE(hashPin(u"1234"_s), hashPin(u"1243"_s));
    EXPECT_EQ(hashPin(u"0000"_s).size(), 11);
    EXPECT_EQ(QString(TEEN_MODE_PIN_PREFIX).size(), 15);
    // Sanitising drops anything but ASCII digits and keeps at most four.
    EXPECT_EQ(sanitizePin(u"12a4"_s), u"124"_s);
    EXPECT_EQ(sanitizePin(u"123456"_s), u"1234"_s);
    EXPECT_EQ(sanitizePin(u"١٢٣"_s), QString()) << "only ASCII digits";
    EXPECT_TRUE(isValidPin(u"0912"_s));
    EXPECT_FALSE(isValidPin(u"091"_s));
    EXPECT_FALSE(isValidPin(u"09a2"_s));
    // The intro prompt is offered only while teen mode is off and the prompt has not been seen.
    EXPECT_TRUE(shouldShowIntroPrompt(u"off"_s, false));
    EXPECT_FALSE(shouldShowIntroPrompt(u"off"_s, true));
    EXPECT_FALSE(shouldShowIntroPrompt(u"on"_s, false));
    EXPECT_TRUE(isTeenModeExposedForFlavor(u"zavu"_s));
    EXPECT_FALSE(isTeenModeExposedForFlavor(std::nullopt));
}

TEST(TeenMode, OnAndOffThroughTheStoredHashWhichOutlivesTheStore) {
    MemoryStorage storage;
    VirtualClock clock;
    {
        TeenModeStore store(storage.access(), clock);
        EXPECT_EQ(store.status(), u"off"_s);
        EXPECT_FALSE(store.exposed()) << "the desktop reports no flavour";
        EXPECT_FALSE(store.enable(u"12a4"_s));
        ASSERT_TRUE(store.enable(u"2580"_s));
        EXPECT_TRUE(store.gated());
        // The stored value is the hash, not the digits.
        EXPECT_EQ(storage.values.value(QString(TEEN_MODE_PIN_STORAGE_KEY)), hashPin(u"2580"_s));
    }
    // A new store over the same storage reads the hash back and starts on.
    TeenModeStore restarted(storage.access(), clock);
    EXPECT_EQ(restarted.status(), u"on"_s);
    EXPECT_EQ(restarted.disable(u"1111"_s), TeenModeStore::DisableOutcome::WrongPin);
    EXPECT_EQ(restarted.disable(u"2580"_s), TeenModeStore::DisableOutcome::Disabled);
    EXPECT_EQ(restarted.status(), u"off"_s);
    EXPECT_FALSE(storage.values.contains(QString(TEEN_MODE_PIN_STORAGE_KEY)));
}

TEST(TeenMode, AnUnreadableLockKeepsTheGateUpAndIsReadAgain) {
    struct Case {
        bool locked;
        const char* after;
    };
    // Runs once with a stored hash and once without; with reads failing both must stay gated until
    // a read succeeds.
    for (const Case c : {Case{true, "on"}, Case{false, "off"}}) {
        MemoryStorage storage;
        if (c.locked)
            storage.values.insert(QString(TEEN_MODE_PIN_STORAGE_KEY), hashPin(u"2580"_s));
        storage.failReads = true;
        VirtualClock clock;
        TeenModeStore store(storage.access(), clock);
        EXPECT_TRUE(store.gated());
        // Unreadable storage gives Failed rather than WrongPin.
        EXPECT_EQ(store.disable(u"2580"_s), TeenModeStore::DisableOutcome::Failed);
        // Three retry intervals with failing reads must have produced more than two read attempts.
        clock.advance(TEEN_MODE_READ_RETRY_MS * 3);
        EXPECT_TRUE(store.gated()) << "still unreadable";
        const int readsSoFar = storage.reads;
        EXPECT_GT(readsSoFar, 2) << "it keeps trying";

        storage.failReads = false;
        // One more interval after reads recover lets the retry settle the real status: on with a
        // hash, off without.
        clock.advance(TEEN_MODE_READ_RETRY_MS);
        EXPECT_EQ(store.status(), QString::fromLatin1(c.after));
    }
}

struct Flows {
    MemoryStorage storage;
    VirtualClock clock;
    // Members initialise in declaration order, so storage, clock, store, alerts and leftPage exist
    // before setup and gate call deps() below.
    TeenModeStore store{storage.access(), clock};
    QStringList alerts;
    int leftPage = 0;
    // Each flow gets its own deps; the callbacks capture this, recording alerts by title and
    // counting page leaves.
    TeenModeFlowDeps deps() {
        TeenModeFlowDeps d;
        d.store = &store;
        d.translate = [](const QString& key, const QVariantMap&) { return u"text:"_s + key; };
        d.alert = [this](const QString& title, const QString&) { alerts << title; };
        d.leaveTeenModePage = [this] { ++leftPage; };
        return d;
    }
    TeenModeSetupFlow setup{deps()};
    TeenModeGateFlow gate{deps()};

    // Simulates keystrokes: each character is appended to the flow's current pin and the whole
    // field text passed to input, so sanitising, completion and clearing happen per key as in the
    // field.
    void type(auto& flow, const QString& digits) {
        QString field;
        for (const QChar c : digits) {
            field = flow.pin() + c;
            flow.input(field);
        }
    }
};

TEST(TeenMode, SettingThePasscodeTwiceTurnsItOnAndAMismatchStartsOver) {
    Flows f;
    f.setup.begin();
    f.type(f.setup, u"1234"_s);
    // Four digits advance to confirmation and clear the pin for the second entry.
    EXPECT_EQ(f.setup.step(), u"confirmPin"_s);
    EXPECT_TRUE(f.setup.pin().isEmpty());
    f.type(f.setup, u"1235"_s);
    EXPECT_EQ(f.setup.step(), u"setPin"_s);
    EXPECT_EQ(f.setup.notice(), u"text:teenMode.pinMismatch"_s);
    // This single digit starts a new first entry; 876 completes 9876, which moves to confirmation.
    f.type(f.setup, u"9"_s);
    EXPECT_TRUE(f.setup.notice().isEmpty()) << "typing again hides the notice";
    f.type(f.setup, u"876"_s);
    f.storage.failWrites = true;
    // The confirming 9876 matches but the write fails, so an alert is raised and teen mode stays
    // off.
    f.type(f.setup, u"9876"_s);
    EXPECT_EQ(f.alerts, QStringList{u"text:teenMode.enableFailed"_s});
    EXPECT_EQ(f.store.status(), u"off"_s);

    f.storage.failWrites = false;
    f.setup.begin();
    f.type(f.setup, u"9876"_s);
    f.type(f.setup, u"9876"_s);
    EXPECT_EQ(f.store.status(), u"on"_s);
}

TEST(TeenMode, GateWrongPasscodeClearsAndTellsAndTheRightOneLiftsIt) {
    Flows f;
    ASSERT_TRUE(f.store.enable(u"2580"_s));
    f.gate.startEntry();
    // A wrong full passcode clears the field and sets the error.
    f.type(f.gate, u"1111"_s);
    EXPECT_TRUE(f.gate.pin().isEmpty());
    EXPECT_EQ(f.gate.error(), u"text:teenMode.wrongPin"_s);
    f.type(f.gate, u"2"_s);
    EXPECT_TRUE(f.gate.error().isEmpty());
    f.type(f.gate, u"580"_s);
    EXPECT_EQ(f.store.status(), u"off"_s);
    EXPECT_FALSE(f.gate.entering()) << "a status change resets the gate";
    EXPECT_EQ(f.leftPage, 1);
}

TEST(TeenMode, AFailedRemovalSaysItCouldNotBeTurnedOffNotWrongPasscode) {
    Flows f;
    ASSERT_TRUE(f.store.enable(u"2580"_s));
    f.storage.failRemovals = true;
    f.gate.startEntry();
    f.type(f.gate, u"2580"_s);
    EXPECT_TRUE(f.store.gated());
    // The error names the failed turn-off, not a wrong passcode, and the page is not left.
    EXPECT_EQ(f.gate.error(), u"text:teenMode.disableFailed"_s);
    EXPECT_EQ(f.leftPage, 0);

    f.storage.failRemovals = false;
    f.type(f.gate, u"2580"_s);
    EXPECT_FALSE(f.store.gated());
}

TEST(TeenMode, IntroductionWaitsForTheConsentAndIsSeenOnce) {
    MemoryStorage storage;
    VirtualClock clock;
    BootPopupFloor floor(clock);
    BootPopupSlot consentSlot(floor, QString(AI_CONSENT_POPUP_ID), AI_CONSENT_POPUP_PRIORITY);
    BootPopupSlot introSlot(floor, QString(TEEN_MODE_INTRO_POPUP_ID), TEEN_MODE_INTRO_POPUP_PRIORITY);
    // Empty toast and translate callbacks: this test only needs the consent's slot on the shared
    // floor.
    AiConsentProvider consent(storage.access(), &consentSlot, {}, {});
    TeenModeStore store(storage.access(), clock, u"zavu"_s);
    TeenModeFlowDeps deps;
    deps.store = &store;
    QStringList opened;
    deps.navigate = [&](const QString& href) { opened << href; };
    TeenModeIntro intro(deps, &introSlot);

    consent.setEnabled(true);
    consent.setUser(u"1001"_s);
    // The intro asks while the consent holds the floor, so it waits.
    intro.setSignedIn(true);
    EXPECT_TRUE(consent.shown());
    EXPECT_FALSE(intro.shown());
    consent.accept();
    // After accept the intro appears exactly when the gap has passed.
    clock.advance(HANDOFF_GAP_MS - 1);
    EXPECT_FALSE(intro.shown());
    clock.advance(1);
    EXPECT_TRUE(intro.shown());

    // Dismissing with true opens the teen-mode settings page and records the prompt as seen in
    // storage.
    intro.dismiss(true);
    EXPECT_FALSE(intro.shown());
    EXPECT_EQ(opened, QStringList{u"/settings/teen-mode"_s});
    EXPECT_TRUE(store.loadPromptSeen());
    // A new intro over the same store finds the prompt seen and does not ask, even after a full
    // gap.
    TeenModeIntro again(deps, &introSlot);
    again.setSignedIn(true);
    clock.advance(HANDOFF_GAP_MS);
    EXPECT_FALSE(again.shown());
}

} // namespace
