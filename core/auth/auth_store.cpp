/*
 * Turns the controller's session into a status the interface reads, and exposes the sign-in
 * actions. Each action is forwarded to the controller and, on success, finished by afterLogin.
 * Status changes go through publish. The constructor links the store to the controller's
 * sessionChanged and to the shared unauthorized handler, which the destructor clears.
 * m_changingSession marks the stretch in which the store changes the session itself, so the
 * controller's signal does not publish the same change twice.
 */
#include "auth_store.h"

#include "analytics.h"
#include "auth_controller.h"
#include "auth_hooks.h"
#include "clock.h"
#include "fire_and_forget.h"
#include "phone_rules.h"

#include <QPointer>

namespace kiwa::core {

AuthStore::AuthStore(AuthController& controller, AuthErrorHandler& errorHandler, Analytics* analytics,
                     Clock& clock, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_errorHandler(errorHandler)
    , m_analytics(analytics)
    , m_clock(clock) {
    QPointer<AuthStore> self(this);
    // The handler holds a QPointer, so a call after this store is gone does nothing.
    m_errorHandler.onUnauthorized = [self] {
        if (self)
            self->onUnauthorized();
    };
    connect(&m_controller, &AuthController::sessionChanged, this, &AuthStore::onControllerSessionChanged);
}

AuthStore::~AuthStore() {
    // Cleared because the handler slot outlives the store.
    m_errorHandler.onUnauthorized = nullptr;
}

const std::optional<AuthSession>& AuthStore::session() const {
    // A static empty value keeps the returned reference valid outside the authed status.
    static const std::optional<AuthSession> none;
    return m_status == AUTH_STATUS_AUTHED ? m_controller.getSession() : none;
}

void AuthStore::publish(const QString& status) {
    // sessionChanged is emitted on every publish and statusChanged only when the text changes, so
    // publishing anon while already anon emits just the first.
    const bool statusChanges = m_status != status;
    m_status = status;
    Q_EMIT sessionChanged();
    if (statusChanges)
        Q_EMIT statusChanged();
}

// Only acts while authed: in any other status the store shows no session, so a controller change
// has nothing to update.
void AuthStore::onControllerSessionChanged() {
    // Sign-in, bootstrap and sign-out publish their own outcome once they are done.
    if (m_changingSession || m_status != AUTH_STATUS_AUTHED)
        return;
    if (m_controller.getSession()) {
        Q_EMIT sessionChanged(); // a refreshed token or new spaces
        return;
    }
    // The owner ended the session by itself (a refresh token the service no longer takes).
    publish(QString(AUTH_STATUS_ANON));
    // Per-user stores are told too, as on any sign-out.
    Q_EMIT userStoresInvalidated();
}

// A 401 while still loading also signs out, since only anon is skipped.
void AuthStore::onUnauthorized() {
    // Already signed out: a stray 401 (a request without a token) must not sign out again.
    if (m_status == AUTH_STATUS_ANON)
        return;
    // Not awaited, but signOut publishes before its first suspension, so the status is already
    // anon when this returns.
    fireAndForget(signOut(), QStringLiteral("sign-out after rejected credentials"));
}

QCoro::Task<Result<void>> AuthStore::bootstrap() {
    // Monotonic time, so the reported duration is unaffected by changes to the wall clock.
    const qint64 startedAt = m_clock.monotonicMs();
    QPointer<AuthStore> self(this);
    std::optional<AuthSession> session = co_await m_controller.bootstrap();
    // Only a stored session is refreshed, and the refresh result decides the outcome: a refresh
    // that ends the session with 400 or 401 leaves the store anon.
    if (session && self)
        session = co_await m_controller.refreshSession();
    if (!self)
        co_return Error::network(QStringLiteral("auth store destroyed"));

    const bool authed = session.has_value();
    publish(authed ? QString(AUTH_STATUS_AUTHED) : QString(AUTH_STATUS_ANON));
    if (m_analytics)
        m_analytics->safeTrack(QString(AnalyticsEvent::APP_BOOTSTRAP_SETTLED),
                               {{QStringLiteral("duration_ms"), double(m_clock.monotonicMs() - startedAt)},
                                {QStringLiteral("outcome"), QStringLiteral("success")},
                                {QStringLiteral("auth_result"),
                                 authed ? QString(AUTH_STATUS_AUTHED) : QString(AUTH_STATUS_ANON)}});
    if (authed)
        fireAndForget(refreshSpaces(), QStringLiteral("spaces refresh after bootstrap"));
    co_return Result<void>::success();
}

QCoro::Task<void> AuthStore::refreshSpaces() {
    // The controller checks that the answer belongs to its current user; the store hears of the new
    // spaces through the controller's sessionChanged.
    const Result<std::optional<AuthSession>> refreshed = co_await m_controller.refreshSpaces();
    // The result is not used: a failure leaves the session as it was.
    Q_UNUSED(refreshed);
}

QCoro::Task<Result<void>> AuthStore::afterLogin(Result<AuthSession> session) {
    if (!session.ok())
        co_return session.error();
    // Per-user stores are invalidated before the status becomes authed, so anything reacting to
    // the status sees them already reset.
    Q_EMIT userStoresInvalidated();
    publish(QString(AUTH_STATUS_AUTHED));
    co_return Result<void>::success();
}

QCoro::Task<Result<void>> AuthStore::sendOtp(QString phoneNumber, QString areaCode) {
    co_return co_await m_controller.sendOtp(phoneNumber, areaCode);
}

QCoro::Task<Result<void>> AuthStore::verifyOtp(QString phoneNumber, QString otp, QString areaCode) {
    QPointer<AuthStore> self(this);
    auto session = co_await m_controller.verifyOtp(phoneNumber, otp, areaCode);
    if (!self)
        co_return session.ok() ? Result<void>() : Result<void>(session.error());
    co_return co_await afterLogin(std::move(session));
}

QCoro::Task<Result<void>> AuthStore::appleLogin(QString identityToken,
                                                std::optional<QString> authorizationCode) {
    QPointer<AuthStore> self(this);
    auto session = co_await m_controller.appleLogin(identityToken, authorizationCode);
    if (!self)
        co_return session.ok() ? Result<void>() : Result<void>(session.error());
    co_return co_await afterLogin(std::move(session));
}

QCoro::Task<Result<void>> AuthStore::googleLogin(QString idToken) {
    QPointer<AuthStore> self(this);
    auto session = co_await m_controller.googleLogin(idToken);
    if (!self)
        co_return session.ok() ? Result<void>() : Result<void>(session.error());
    co_return co_await afterLogin(std::move(session));
}

QCoro::Task<Result<void>> AuthStore::sendEmailOtp(QString email) {
    // verifyEmailOtp normalizes the same way, so both calls name the same address.
    co_return co_await m_controller.sendEmailOtp(normalizeEmail(email));
}

QCoro::Task<Result<void>> AuthStore::verifyEmailOtp(QString email, QString otp) {
    QPointer<AuthStore> self(this);
    auto session = co_await m_controller.verifyEmailOtp(normalizeEmail(email), otp);
    if (!self)
        co_return session.ok() ? Result<void>() : Result<void>(session.error());
    co_return co_await afterLogin(std::move(session));
}

QCoro::Task<void> AuthStore::signOut() {
    // The controller drops the session before its first suspension; the stored copy is deleted
    // while the interface already shows the signed-out state.
    m_changingSession = true;
    // The controller's signOut runs up to its first suspension here. It drops the session and
    // emits sessionChanged while the flag is set, so onControllerSessionChanged ignores the
    // change.
    QCoro::Task<void> cleared = m_controller.signOut();
    m_changingSession = false;
    // Published before the stored copy is deleted.
    publish(QString(AUTH_STATUS_ANON));
    Q_EMIT userStoresInvalidated();
    // Finishes only after the controller has tried to delete the stored session; a failure there
    // is only logged.
    co_await cleared;
}

QCoro::Task<Result<void>> AuthStore::deactivate() {
    QPointer<AuthStore> self(this);
    // On failure the status and session stay as they were.
    const Result<void> done = co_await m_controller.deactivate();
    // The controller's sign-out has normally been followed already (onControllerSessionChanged).
    if (done.ok() && self && m_status != AUTH_STATUS_ANON) {
        publish(QString(AUTH_STATUS_ANON));
        Q_EMIT userStoresInvalidated();
    }
    co_return done;
}

} // namespace kiwa::core
