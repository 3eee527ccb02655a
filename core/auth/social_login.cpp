/*
 * Wraps the platform sign-in provider for Apple and Google and hands the token it returns to the
 * auth store. The Result<bool> is true when signed in and false when the user cancelled, which is
 * not an error. An error comes back for the cn region, a missing provider, a platform failure, a
 * missing token or a store failure. The checks run in that order, and LOGIN_SUCCESS is recorded
 * only after the store accepts the token.
 */
#include "social_login.h"

#include "analytics.h"
#include "app_config.h"
#include "auth_store.h"

namespace kiwa::core {

namespace {
// A missing provider is reported as a network-kind error, so callers handle it like any other
// failed attempt.
Error unavailable() {
    return Error::network(QStringLiteral("social sign-in is not available on this device"));
}
} // namespace

SocialLogin::SocialLogin(AuthStore& auth, SocialSignInProvider* provider, Analytics* analytics)
    : m_auth(auth)
    , m_provider(provider)
    , m_analytics(analytics) {}

QCoro::Task<Result<bool>> SocialLogin::loginWithApple() {
    // The cn region is refused before the provider is touched.
    if (isCn())
        co_return Error::network(QString(SOCIAL_LOGIN_OVERSEAS_ONLY));
    if (!m_provider)
        co_return unavailable();
    const PlatformSignIn signIn = co_await m_provider->signInWithApple();
    // Cancelling returns false rather than an error, so no error text is shown.
    if (signIn.outcome == PlatformSignIn::Outcome::Cancelled)
        co_return false;
    if (signIn.outcome != PlatformSignIn::Outcome::Signed)
        co_return Error::network(signIn.failure);
    // An empty token is treated the same as an absent one.
    if (!signIn.token || signIn.token->isEmpty())
        co_return Error::network(QStringLiteral("apple sign-in returned no identityToken"));
    const Result<void> done = co_await m_auth.appleLogin(*signIn.token, signIn.authorizationCode);
    if (!done.ok())
        co_return done.error();
    if (m_analytics)
        m_analytics->safeTrack(QString(AnalyticsEvent::LOGIN_SUCCESS),
                               {{QStringLiteral("method"), QStringLiteral("apple")}});
    co_return true;
}

QCoro::Task<Result<bool>> SocialLogin::loginWithGoogle() {
    if (isCn())
        co_return Error::network(QString(SOCIAL_LOGIN_OVERSEAS_ONLY));
    if (!m_provider)
        co_return unavailable();
    const PlatformSignIn signIn = co_await m_provider->signInWithGoogle();
    if (signIn.outcome == PlatformSignIn::Outcome::Cancelled)
        co_return false;
    if (signIn.outcome == PlatformSignIn::Outcome::PlayServicesUnavailable)
        co_return Error::network(QStringLiteral("login.googlePlayUnavailable"));
    if (signIn.outcome != PlatformSignIn::Outcome::Signed)
        co_return Error::network(signIn.failure);
    if (!signIn.token || signIn.token->isEmpty())
        co_return Error::network(QStringLiteral("google sign-in returned no idToken"));
    const Result<void> done = co_await m_auth.googleLogin(*signIn.token);
    if (!done.ok())
        co_return done.error();
    // The event is recorded only when analytics exists and the store has accepted the token.
    if (m_analytics)
        m_analytics->safeTrack(QString(AnalyticsEvent::LOGIN_SUCCESS),
                               {{QStringLiteral("method"), QStringLiteral("google")}});
    co_return true;
}

} // namespace kiwa::core
