#pragma once

// The interface's view of the session (`useAuthStore`): the status ("loading" until bootstrap
// settles, then "authed" or "anon"), the session, and the sign-in actions. The one place that turns
// rejected credentials into a sign-out.
//
// The controller owns the session; this store keeps only the status. While "authed" it shows the
// controller's session as it is now (a refreshed token included), so nothing can read a copy that a
// refresh left behind; in any other status it shows none.

#include "auth_session.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace kiwa::core {

class Analytics;
class AuthController;
class Clock;
struct AuthErrorHandler;

inline constexpr QLatin1String AUTH_STATUS_LOADING{"loading"};
inline constexpr QLatin1String AUTH_STATUS_AUTHED{"authed"};
inline constexpr QLatin1String AUTH_STATUS_ANON{"anon"};

class AuthStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString userNo READ userNo NOTIFY sessionChanged)
    Q_PROPERTY(int spaceCount READ spaceCount NOTIFY sessionChanged)
public:
    // Installs the unauthorized handler into `errorHandler` (which must outlive this store).
    // `analytics` may be null.
    AuthStore(AuthController& controller, AuthErrorHandler& errorHandler, Analytics* analytics, Clock& clock,
              QObject* parent = nullptr);
    ~AuthStore() override;

    QString status() const { return m_status; }
    const std::optional<AuthSession>& session() const;
    QString userNo() const { return session() ? session()->userNo : QString(); }
    int spaceCount() const { return session() ? int(session()->spaces.size()) : 0; }

    // Once, after the privacy consent: the stored session, refreshed once; then "authed" or "anon"
    // and "app_bootstrap_settled". When authed, the spaces are refreshed in the background.
    QCoro::Task<Result<void>> bootstrap();
    // Errors are swallowed; the session changes only when the refresh returned one.
    QCoro::Task<void> refreshSpaces();

    QCoro::Task<Result<void>> sendOtp(QString phoneNumber, QString areaCode = QStringLiteral("86"));
    QCoro::Task<Result<void>> verifyOtp(QString phoneNumber, QString otp,
                                        QString areaCode = QStringLiteral("86"));
    QCoro::Task<Result<void>> appleLogin(QString identityToken, std::optional<QString> authorizationCode);
    QCoro::Task<Result<void>> googleLogin(QString idToken);
    QCoro::Task<Result<void>> sendEmailOtp(QString email);
    QCoro::Task<Result<void>> verifyEmailOtp(QString email, QString otp);

    QCoro::Task<void> signOut();
    // Sign-out follows only a successful deactivation.
    QCoro::Task<Result<void>> deactivate();

Q_SIGNALS:
    void statusChanged();
    void sessionChanged();
    // A sign-in completed or the user signed out: per-user stores (profile, shared group list)
    // invalidate themselves on this.
    void userStoresInvalidated();

private:
    QCoro::Task<Result<void>> afterLogin(Result<AuthSession> session);
    void publish(const QString& status);
    void onUnauthorized();
    // The controller replaced, refreshed or dropped its session.
    void onControllerSessionChanged();

    AuthController& m_controller;
    AuthErrorHandler& m_errorHandler;
    Analytics* m_analytics;
    Clock& m_clock;
    QString m_status = QString(AUTH_STATUS_LOADING);
    // Set while this store itself changes the controller's session and publishes the result.
    bool m_changingSession = false;
};

} // namespace kiwa::core
