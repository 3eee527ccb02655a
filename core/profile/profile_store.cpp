/*
 * Keeps the signed-in user's own profile in memory and publishes it, with its load state, to QML.
 * ensureProfile hands back the held profile or goes through the SingleFlight, whose run starts
 * load; load and update both capture the current user number and the generation counter before
 * awaiting, and store their answer only if both still match afterwards. invalidate bumps the
 * generation and swaps in a fresh SingleFlight, so answers of earlier loads are dropped.
 * profileChanged fires only when setProfile sees a real difference, while stateChanged covers
 * fetched, error and inflight.
 */
#include "profile_store.h"

#include "auth_store.h"
#include "fire_and_forget.h"
#include "http_client.h"
#include "nickname_rules.h"

#include <QPointer>

namespace kiwa::core {

// The auth store is held through a QPointer, so once it is destroyed the lookup yields an empty
// user number instead of touching a dead object.
ProfileStore::ProfileStore(HttpClient& http, AuthStore& auth, QObject* parent)
    : ProfileStore(
          http, [auth = QPointer<AuthStore>(&auth)] { return auth ? auth->userNo() : QString(); }, parent) {
    connect(&auth, &AuthStore::userStoresInvalidated, this, &ProfileStore::invalidate);
}

ProfileStore::ProfileStore(HttpClient& http, std::function<QString()> currentUserNo, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_currentUserNo(std::move(currentUserNo))
    , m_load(std::make_unique<SingleFlight<Result<MeProfile>>>()) {}

ProfileStore::~ProfileStore() = default;

QVariantMap ProfileStore::profileMap() const {
    return m_profile ? m_profile->toJson().toVariantMap() : QVariantMap();
}

bool ProfileStore::needsProfileSetup() const {
    return kiwa::core::needsProfileSetup(m_profile);
}

bool ProfileStore::needsNicknameConfirmation() const {
    return kiwa::core::needsNicknameConfirmation(m_profile);
}

QCoro::Task<Result<MeProfile>> ProfileStore::ensureProfile() {
    if (m_profile) {
        // A copy is returned, so the caller's value does not depend on m_profile, which invalidate
        // may reset later.
        const MeProfile loaded = *m_profile;
        co_return loaded;
    }
    const QString userNo = m_currentUserNo();
    const quint64 generation = m_generation;
    // User and generation are fixed here, before any awaiting, so load can later tell whether its
    // answer still belongs to this session.
    auto flight = m_load->run([this, userNo, generation] { return load(userNo, generation); });
    co_return co_await flight;
}

QCoro::Task<void> ProfileStore::fetch() {
    auto task = ensureProfile();
    const Result<MeProfile> ignored = co_await task; // the failure is in `error`
    Q_UNUSED(ignored);
}

void ProfileStore::requestFetch() {
    fireAndForget(fetch(), QStringLiteral("profile fetch"));
}

QCoro::Task<Result<MeProfile>> ProfileStore::update(MeProfileUpdate change) {
    // The QPointer lets the code after the await notice that the store was destroyed while the
    // save was travelling.
    QPointer<ProfileStore> self(this);
    const QString userNo = m_currentUserNo();
    const quint64 generation = m_generation;
    auto task = callMeProfileUpdate(m_http, std::move(change));
    Result<MeProfile> result = co_await task;
    // The caller always gets the server's result; only the stored profile depends on the store
    // still existing and on the same user and generation.
    if (self && result.ok() && stillCurrent(userNo, generation)) {
        setProfile(result.value());
        m_fetched = true;
        m_error.reset();
        Q_EMIT stateChanged();
    }
    co_return result;
}

void ProfileStore::invalidate() {
    ++m_generation;
    // Waiters of a load that is still running keep their answer; new callers start a fresh load.
    m_load = std::make_unique<SingleFlight<Result<MeProfile>>>();
    m_fetched = false;
    // A load dropped by the generation check returns before clearing m_inflight, so it is cleared
    // here.
    m_inflight = false;
    m_error.reset();
    setProfile(std::nullopt);
    Q_EMIT stateChanged();
}

void ProfileStore::retry() {
    m_fetched = false;
    m_error.reset();
    Q_EMIT stateChanged();
}

QCoro::Task<Result<MeProfile>> ProfileStore::load(QString userNo, quint64 generation) {
    QPointer<ProfileStore> self(this);
    m_inflight = true;
    Q_EMIT stateChanged();
    auto task = callMeProfileGet(m_http);
    Result<MeProfile> result = co_await task;
    // On a stale generation nothing is touched, not even m_inflight: invalidate has already reset
    // the state for the new session.
    if (!self || generation != m_generation)
        co_return result;
    m_inflight = false;
    // The session moved on to another user while this answer travelled: it is not theirs.
    if (m_currentUserNo() == userNo) {
        if (result.ok()) {
            setProfile(result.value());
            m_error.reset();
        } else {
            m_error = result.error();
        }
        // fetched is set only when the answer was for the current user; for another user the store
        // keeps its earlier state and only the stateChanged below is sent.
        m_fetched = true;
    }
    Q_EMIT stateChanged();
    co_return result;
}

bool ProfileStore::stillCurrent(const QString& userNo, quint64 generation) const {
    return generation == m_generation && m_currentUserNo() == userNo;
}

void ProfileStore::setProfile(std::optional<MeProfile> profile) {
    // Compared through their JSON forms, so a reload returning identical fields leaves the profile
    // in place without emitting profileChanged.
    const bool changed =
        profile.has_value() != m_profile.has_value() || (profile && profile->toJson() != m_profile->toJson());
    m_profile = std::move(profile);
    if (changed)
        Q_EMIT profileChanged();
}

} // namespace kiwa::core
