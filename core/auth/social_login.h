#pragma once

// Sign in with Apple and Google (`useSocialLogin`), overseas region only. The platform sign-in
// itself (the system sheet) is behind SocialSignInProvider; the desktop build has no provider, so the
// overseas desktop offers e-mail and phone only.

#include "result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace kiwa::core {

class Analytics;
class AuthStore;

// What the platform's sign-in sheet answered.
struct PlatformSignIn {
    enum class Outcome { Signed, Cancelled, PlayServicesUnavailable, Failed };
    Outcome outcome = Outcome::Failed;
    std::optional<QString> token;             // identityToken (Apple) or idToken (Google)
    std::optional<QString> authorizationCode; // Apple only
    QString failure;                          // Failed: the platform's message
};

class SocialSignInProvider {
public:
    virtual ~SocialSignInProvider() = default;
    // Asks for the full-name and e-mail scopes.
    virtual QCoro::Task<PlatformSignIn> signInWithApple() = 0;
    virtual QCoro::Task<PlatformSignIn> signInWithGoogle() = 0;
};

inline constexpr QLatin1String SOCIAL_LOGIN_OVERSEAS_ONLY{"social login is overseas-only"};

// The outcome of one attempt: ok(true) signed in, ok(false) cancelled quietly, or the error.
class SocialLogin {
public:
    // `provider` and `analytics` may be null.
    SocialLogin(AuthStore& auth, SocialSignInProvider* provider, Analytics* analytics);

    QCoro::Task<Result<bool>> loginWithApple();
    QCoro::Task<Result<bool>> loginWithGoogle();

private:
    AuthStore& m_auth;
    SocialSignInProvider* m_provider;
    Analytics* m_analytics;
};

} // namespace kiwa::core
