/*
 * Drives the onboarding profile screen: start, an optional welcome page, the name-and-costume
 * form, and a submit that saves through the profile store. start() increments m_run and each
 * coroutine carries the run it began in; a result arriving after a later start() or after
 * destruction is dropped, so a reopened screen is not overwritten by an older load or save. The
 * NicknameCheck follows each name change and its rejection flips are forwarded as changed(). Two
 * clock timers time only UI states, the shuffle rest and the host's upset face, each started with
 * a callback that emits changed().
 */
#include "profile_setup_flow.h"

#include "analytics.h"
#include "navigation.h"
#include "profile/profile_store.h"

#include <QPointer>

namespace kiwa::frame::settings {

using namespace Qt::StringLiterals;

ProfileSetupFlow::ProfileSetupFlow(core::ProfileStore& profile, core::Clock& clock,
                                   core::Analytics* analytics, core::Navigator& navigator,
                                   NicknameChecker checker, RandomIndex random, QObject* parent)
    : QObject(parent)
    , m_profile(profile)
    , m_analytics(analytics)
    , m_navigator(navigator)
    , m_random(std::move(random))
    , m_check(clock, std::move(checker))
    , m_shuffleLock(clock)
    , m_hostUpset(clock) {
    // Forwarded so rejected, errorKey and hostLineKey are re-read when the check's verdict flips.
    connect(&m_check, &NicknameCheck::rejectedChanged, this, &ProfileSetupFlow::changed);
}

void ProfileSetupFlow::track(const QString& event, const QJsonObject& props) {
    // Analytics is optional; with none, tracking does nothing.
    if (m_analytics)
        m_analytics->safeTrack(event, props);
}

void ProfileSetupFlow::setGroupCount(int count) {
    // The count is read only in applyProfile, so a change after the screen started does not switch
    // source or page until the next start().
    if (count == m_groupCount)
        return;
    m_groupCount = count;
    Q_EMIT changed();
}

void ProfileSetupFlow::start() {
    // Example: start() twice quickly gives runs 1 and 2; when the first load finishes m_run is 2,
    // so its result is dropped.
    const quint64 run = ++m_run;
    // Clearing ready and submitting refuses submit() until the profile is applied and releases a
    // save from an earlier run, whose result is dropped anyway.
    m_ready = false;
    m_submitting = false;
    m_error.clear();
    // Timers from a previous visit are stopped so a shuffle rest or upset face does not carry into
    // the new one.
    m_shuffleLock.stop();
    m_hostUpset.stop();
    m_check.reset();
    Q_EMIT changed();
    auto task = runStart(run);
    Q_UNUSED(task);
}

QCoro::Task<void> ProfileSetupFlow::runStart(quint64 run) {
    QPointer<ProfileSetupFlow> self(this);
    auto pending = m_profile.ensureProfile();
    const core::Result<core::MeProfile> loaded = co_await pending;
    Q_UNUSED(loaded); // the store holds what was loaded; without a profile the form starts empty
    // A later start() or a destroyed flow makes this load stale.
    if (!self || run != m_run)
        co_return;
    applyProfile();
    // Tracked after applyProfile so the event carries the source just decided.
    track(QString(core::AnalyticsEvent::ONBOARDING_PROFILE_SHOW), {{u"source"_s, m_source}});
}

void ProfileSetupFlow::applyProfile() {
    const auto& profile = m_profile.profile();
    // Example: a profile needing setup with groupCount 3 gives returning_user and the Welcome
    // page; with 0 groups it is new_user and the form; a finished profile is me_edit.
    if (m_profile.needsProfileSetup())
        m_source = QString(m_groupCount > 0 ? PROFILE_SOURCE_RETURNING_USER : PROFILE_SOURCE_NEW_USER);
    else
        m_source = QString(PROFILE_SOURCE_ME_EDIT);
    m_page = m_source == PROFILE_SOURCE_RETURNING_USER ? Page::Welcome : Page::Form;

    const QString avatar = profile && profile->avatar ? profile->avatar->trimmed() : QString();
    m_photo = false;
    // A costume is kept, a photo URL is kept and flagged, and anything else, including an empty
    // avatar, gets a random preset outfit.
    if (isCostumeValue(avatar)) {
        m_avatar = avatar;
    } else if (isPhotoUrl(avatar)) {
        m_avatar = avatar;
        m_photo = true;
    } else {
        m_avatar = randomPresetCostume(m_random);
    }
    // The name is taken untrimmed; trimming happens only on submit.
    m_nickname = profile && profile->nickname ? *profile->nickname : QString();
    m_check.setValue(m_nickname);
    m_ready = true;
    Q_EMIT changed();
}

void ProfileSetupFlow::continueFromWelcome() {
    // Calling it again on the form changes nothing and emits nothing.
    if (m_page == Page::Form)
        return;
    m_page = Page::Form;
    Q_EMIT changed();
}

void ProfileSetupFlow::setNickname(const QString& nickname) {
    if (nickname == m_nickname)
        return;
    m_nickname = nickname;
    // A required or network message is cleared as soon as the name changes.
    m_error.clear();
    m_check.setValue(nickname);
    Q_EMIT changed();
}

QString ProfileSetupFlow::errorKey() const {
    // A required or network message takes precedence over the rejection line.
    if (!m_error.isEmpty())
        return m_error;
    return rejected() ? u"profile.setup.nicknameRejected"_s : QString();
}

QString ProfileSetupFlow::hostLineKey() const {
    // The host asks while the name is blank or rejected, and praises otherwise.
    return m_nickname.trimmed().isEmpty() || rejected() ? u"profile.setup.hostAsk"_s
                                                        : u"profile.setup.hostPraise"_s;
}

void ProfileSetupFlow::shuffle() {
    // Refused during the rest after a shuffle and while a submit runs.
    if (!shuffleEnabled())
        return;
    // Draw until the outfit changes, so a press always shows something new.
    QString next = randomPresetCostume(m_random);
    // At most 8 redraws, 9 draws in all; if every draw matches, the outfit stays the same and the
    // rest still starts.
    for (int attempt = 0; attempt < 8 && next == m_avatar; ++attempt)
        next = randomPresetCostume(m_random);
    m_avatar = next;
    // A shuffle always leaves the photo, so the next submit saves the drawn costume.
    m_photo = false;
    QPointer<ProfileSetupFlow> self(this);
    // The callback re-emits changed() so shuffleEnabled is re-read.
    m_shuffleLock.start(PROFILE_SHUFFLE_LOCK_MS, [self] {
        if (self)
            Q_EMIT self->changed();
    });
    Q_EMIT changed();
}

void ProfileSetupFlow::submit() {
    // Nothing is submitted before the profile is applied or while a save runs.
    if (!m_ready || m_submitting)
        return;
    const QString nickname = m_nickname.trimmed();
    // Tracked before the empty check so blocked attempts are counted, with blocked set to "empty"
    // or null.
    track(QString(core::AnalyticsEvent::ONBOARDING_PROFILE_SUBMIT),
          {{u"source"_s, m_source},
           {u"blocked"_s, nickname.isEmpty() ? QJsonValue(u"empty"_s) : QJsonValue()}});
    if (nickname.isEmpty()) {
        m_error = u"profile.setup.nicknameRequired"_s;
        Q_EMIT changed();
        return;
    }
    m_submitting = true;
    m_error.clear();
    Q_EMIT changed();
    // The current run goes along, so a start() during the save makes its result stale.
    auto task = runSubmit(nickname, m_run);
    Q_UNUSED(task);
}

QCoro::Task<void> ProfileSetupFlow::runSubmit(QString nickname, quint64 run) {
    QPointer<ProfileSetupFlow> self(this);
    core::MeProfileUpdate change;
    change.nickname = nickname;
    // With a photo in use no avatar is sent, so the stored photo stays.
    if (!m_photo)
        change.avatar = m_avatar;
    auto pending = m_profile.update(change);
    const core::Result<core::MeProfile> stored = co_await pending;
    if (!self || run != m_run)
        co_return;
    // Cleared for both outcomes before branching.
    m_submitting = false;
    if (stored.ok()) {
        track(QString(core::AnalyticsEvent::ONBOARDING_PROFILE_RESULT),
              {{u"source"_s, m_source}, {u"outcome"_s, u"success"_s}});
        Q_EMIT changed();
        // Only the setup screen leads on: one left while saving stays left.
        if (m_navigator.currentPathname() != core::ROUTE_ONBOARDING_PROFILE)
            co_return;
        // Home replaces the setup screen; without groups, adding friends is then opened on top
        // with arrival "1" and entry "landing".
        m_navigator.replace({QString(core::ROUTE_HOME)});
        if (m_groupCount <= 0) {
            m_navigator.navigate(
                {QString(core::ROUTE_ADD_FRIENDS), {{u"arrival"_s, u"1"_s}, {u"entry"_s, u"landing"_s}}});
        }
        co_return;
    }
    // Only an HTTP 400 API error counts as the name being refused; anything else is reported as a
    // network failure.
    const bool rejectedName = stored.error().isApiResponseError() && stored.error().code == 400;
    track(QString(core::AnalyticsEvent::ONBOARDING_PROFILE_RESULT),
          {{u"source"_s, m_source}, {u"outcome"_s, rejectedName ? u"rejected"_s : u"network_failed"_s}});
    // A refusal marks the name through the check, which shows the rejection line via errorKey;
    // other failures set the network key.
    if (rejectedName)
        m_check.markRejected(nickname);
    else
        m_error = u"profile.setup.networkFailed"_s;
    QPointer<ProfileSetupFlow> guard(this);
    // The host looks upset for PROFILE_HOST_EXPRESSION_MS; the callback re-emits changed() so
    // hostExpression is re-read.
    m_hostUpset.start(PROFILE_HOST_EXPRESSION_MS, [guard] {
        if (guard)
            Q_EMIT guard->changed();
    });
    Q_EMIT changed();
}

} // namespace kiwa::frame::settings
