#pragma once

// The owner of the session: the one source of the access token for HTTP and realtime. It signs in,
// refreshes (one refresh at a time), keeps the spaces current and signs out; every late answer is
// checked against the user it was started for.

#include "auth_session.h"
#include "single_flight.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

namespace kiwa::core {

class AuthApi;
class SessionStore;

class AuthController : public QObject {
    Q_OBJECT
public:
    AuthController(AuthApi& api, SessionStore& store, QObject* parent = nullptr);

    const std::optional<AuthSession>& getSession() const { return m_session; }
    // The bearer token of the current session; empty when signed out.
    QString accessToken() const { return m_session ? m_session->accessToken : QString(); }

    // Loads the stored session and makes it current (nullopt when none could be read).
    QCoro::Task<std::optional<AuthSession>> bootstrap();

    QCoro::Task<Result<void>> sendOtp(QString phoneNumber, QString areaCode);
    QCoro::Task<Result<AuthSession>> verifyOtp(QString phoneNumber, QString otp, QString areaCode);
    QCoro::Task<Result<AuthSession>> appleLogin(QString identityToken,
                                                std::optional<QString> authorizationCode);
    QCoro::Task<Result<AuthSession>> googleLogin(QString idToken);
    QCoro::Task<Result<void>> sendEmailOtp(QString email);
    QCoro::Task<Result<AuthSession>> verifyEmailOtp(QString email, QString otp);
    // Builds the session from a login response, makes it current and saves it.
    QCoro::Task<Result<AuthSession>> completeLogin(QJsonValue loginResponse);

    // Drops the session and any refresh in flight (its answer is ignored), then deletes the stored
    // session. The session is gone before the first suspension.
    QCoro::Task<void> signOut();

    // Single-flight: concurrent callers share one refresh. Returns the current session afterwards:
    // unchanged without a refresh token or after a soft failure, nullopt when the refresh ended the
    // session (code 400, or 401 which the HTTP client has already reported as unauthorized).
    QCoro::Task<std::optional<AuthSession>> refreshSession();
    // The HTTP client's refreshAuth hook.
    QCoro::Task<Result<void>> refreshAuth();

    // Replaces the spaces of the current session. Ok(nullopt) without a session; a failure leaves
    // the session as it was.
    QCoro::Task<Result<std::optional<AuthSession>>> refreshSpaces();

    // Deactivates the account on the server, then signs out; on failure the session stays.
    QCoro::Task<Result<void>> deactivate();

Q_SIGNALS:
    // The current session was replaced, changed or dropped.
    void sessionChanged();

private:
    QCoro::Task<std::optional<AuthSession>> runRefresh();
    QCoro::Task<Result<AuthSession>> finishLogin(Result<QJsonValue> response);
    void setSession(std::optional<AuthSession> session);
    // GCC 12 moves from the operand of `co_return member;` as if it were a local: coroutines return
    // the session through this copy.
    std::optional<AuthSession> currentCopy() const { return m_session; }
    bool stillBelongsTo(const QString& userNo) const { return m_session && m_session->userNo == userNo; }
    QCoro::Task<void> persist(AuthSession session);

    AuthApi& m_api;
    SessionStore& m_store;
    std::optional<AuthSession> m_session;
    SingleFlight<std::optional<AuthSession>> m_refresh;
};

} // namespace kiwa::core
