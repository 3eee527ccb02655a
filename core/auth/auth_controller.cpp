/*
 * Holds the one current session and changes it only through setSession, which emits sessionChanged
 * on each call. Each sign-in gets the login response from AuthApi and passes through finishLogin
 * and completeLogin. Those build the session with toAuthSession, make it current and then save it
 * in the SessionStore. Refreshes run through the m_refresh single-flight slot, so concurrent
 * callers share one runRefresh. Coroutines that suspend first note the user number and a QPointer
 * to this object. After resuming they drop answers for an object that is gone or for a session
 * that now belongs to someone else.
 */
#include "auth_controller.h"

#include "auth_api.h"
#include "core_log.h"
#include "session_store.h"

#include <QPointer>

namespace kiwa::core {

AuthController::AuthController(AuthApi& api, SessionStore& store, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_store(store) {}

// Emits even when the new value equals the old one, so every refresh or spaces update reaches
// listeners.
void AuthController::setSession(std::optional<AuthSession> session) {
    m_session = std::move(session);
    Q_EMIT sessionChanged();
}

// A failed save is only logged and never reaches the caller; the in-memory session stays current.
QCoro::Task<void> AuthController::persist(AuthSession session) {
    const Result<void> saved = co_await m_store.save(std::move(session));
    if (!saved.ok())
        qCWarning(lcStorage) << "could not save the session:" << errorKindName(saved.error().kind);
}

QCoro::Task<std::optional<AuthSession>> AuthController::bootstrap() {
    QPointer<AuthController> self(this);
    // The controller may be destroyed while the store is read, hence the QPointer check after
    // resuming.
    std::optional<AuthSession> stored = co_await m_store.load();
    if (!self)
        co_return std::nullopt;
    // A sign-in that finished while the store was read wins over the stored copy.
    if (stored && !m_session)
        setSession(stored);
    co_return currentCopy();
}

QCoro::Task<Result<void>> AuthController::sendOtp(QString phoneNumber, QString areaCode) {
    co_return co_await m_api.sendOtp(phoneNumber, areaCode);
}

QCoro::Task<Result<AuthSession>> AuthController::verifyOtp(QString phoneNumber, QString otp,
                                                           QString areaCode) {
    auto response = co_await m_api.verifyOtp(phoneNumber, otp, areaCode);
    co_return co_await finishLogin(std::move(response));
}

QCoro::Task<Result<AuthSession>> AuthController::appleLogin(QString identityToken,
                                                            std::optional<QString> authorizationCode) {
    auto response = co_await m_api.appleLogin(identityToken, authorizationCode);
    co_return co_await finishLogin(std::move(response));
}

QCoro::Task<Result<AuthSession>> AuthController::googleLogin(QString idToken) {
    auto response = co_await m_api.googleLogin(idToken);
    co_return co_await finishLogin(std::move(response));
}

QCoro::Task<Result<void>> AuthController::sendEmailOtp(QString email) {
    co_return co_await m_api.sendEmailOtp(email);
}

QCoro::Task<Result<AuthSession>> AuthController::verifyEmailOtp(QString email, QString otp) {
    auto response = co_await m_api.verifyEmailOtp(email, otp);
    co_return co_await finishLogin(std::move(response));
}

// An API failure is passed on unchanged; only a successful response is turned into a session.
QCoro::Task<Result<AuthSession>> AuthController::finishLogin(Result<QJsonValue> response) {
    if (!response.ok())
        co_return response.error();
    co_return co_await completeLogin(response.value());
}

QCoro::Task<Result<AuthSession>> AuthController::completeLogin(QJsonValue loginResponse) {
    Result<AuthSession> session = toAuthSession(loginResponse);
    if (!session.ok())
        co_return session.error();
    // The session becomes current before the save, and a failed save does not fail the login.
    setSession(session.value());
    co_await persist(session.value());
    co_return session;
}

QCoro::Task<void> AuthController::signOut() {
    // A fresh slot: a refresh still in flight keeps running for its own waiters, but its answer
    // finds no session of its user and is dropped.
    m_refresh = SingleFlight<std::optional<AuthSession>>();
    setSession(std::nullopt);
    const Result<void> cleared = co_await m_store.clear();
    if (!cleared.ok())
        qCWarning(lcStorage) << "could not delete the stored session:" << errorKindName(cleared.error().kind);
}

QCoro::Task<std::optional<AuthSession>> AuthController::refreshSession() {
    // Concurrent callers share the refresh the slot is running instead of starting runRefresh
    // again.
    return m_refresh.run([this] { return runRefresh(); });
}

QCoro::Task<Result<void>> AuthController::refreshAuth() {
    // Always reports success; whatever the refresh did shows up only in the session, whose access
    // token getContext reads for later requests.
    co_await refreshSession();
    co_return Result<void>::success();
}

QCoro::Task<std::optional<AuthSession>> AuthController::runRefresh() {
    // Without a session, or with an absent or empty refresh token, no request is made and the
    // session comes back unchanged.
    if (!m_session || !m_session->refreshToken || m_session->refreshToken->isEmpty())
        co_return currentCopy();
    // Captured before suspending: if a sign-out or another user's sign-in happens while the
    // request runs, stillBelongsTo fails and the answer is dropped.
    const QString userNo = m_session->userNo;
    QPointer<AuthController> self(this);
    const Result<QJsonValue> response = co_await m_api.refresh(*m_session->refreshToken);
    if (!self)
        co_return std::nullopt;

    if (response.ok()) {
        if (!stillBelongsTo(userNo))
            co_return currentCopy();
        Result<AuthSession> fresh = toAuthSession(response.value());
        if (fresh.ok()) {
            AuthSession next = std::move(fresh).value();
            // The refresh answer's spaces are replaced by the ones already held, so a refresh
            // never changes the space list.
            next.spaces = m_session->spaces;
            setSession(next);
            co_await persist(next);
            // persist suspends too, so the object is checked again.
            if (!self)
                co_return std::nullopt;
            co_return currentCopy();
        }
        qCWarning(lcCore) << "refresh answer kept the old session:" << fresh.error().message;
        co_return currentCopy();
    }

    const Error& error = response.error();
    // A 400 API error for the same user means the service no longer takes the refresh token: the
    // session ends here and the stored copy is deleted.
    if (stillBelongsTo(userNo) && error.isApiResponseError() && *error.code == 400) {
        co_await signOut();
        co_return std::nullopt;
    }
    if (error.httpStatus == 401 || (error.isApiResponseError() && *error.code == 401)) {
        // The HTTP client has already reported the rejected credentials; the unauthorized handler
        // signs out.
        co_return std::nullopt;
    }
    // Any other failure, such as a network error, keeps the current session as it is.
    co_return currentCopy();
}

QCoro::Task<Result<std::optional<AuthSession>>> AuthController::refreshSpaces() {
    if (!m_session)
        co_return std::optional<AuthSession>();
    const QString userNo = m_session->userNo;
    QPointer<AuthController> self(this);
    Result<QList<SpaceCard>> spaces = co_await m_api.listSpaces();
    if (!self)
        co_return std::optional<AuthSession>();
    // If the user changed while the list was loading, the result is dropped, even a failure, and
    // the new user's session is returned.
    if (!stillBelongsTo(userNo))
        co_return currentCopy();
    if (!spaces.ok())
        co_return spaces.error();
    // Copied from the session as it is now, so a token refreshed during the request is kept and
    // only the spaces change.
    AuthSession next = *m_session;
    next.spaces = std::move(spaces).value();
    setSession(next);
    co_await persist(next);
    co_return std::optional<AuthSession>(next);
}

QCoro::Task<Result<void>> AuthController::deactivate() {
    QPointer<AuthController> self(this);
    const Result<void> done = co_await m_api.deactivate();
    if (!done.ok())
        co_return done;
    // Sign-out only runs while the controller still exists; the server's result is returned either
    // way.
    if (self)
        co_await signOut();
    co_return done;
}

} // namespace kiwa::core
