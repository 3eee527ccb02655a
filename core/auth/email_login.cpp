/*
 * Runs the e-mail sign-in screen: the setters store the address and the code and emit their change
 * signal only when the value really changes, and the two submit invokables each start a coroutine
 * unless a call is already in flight. Each coroutine records a click event, sets busy, clears the
 * error and awaits the auth store. If the object was destroyed during that wait, the coroutine
 * returns without touching it. A failure becomes screen text through loginErrorText; a success
 * emits codeSent() or completed(). Analytics is optional, and every event goes through track.
 */
#include "email_login.h"

#include "analytics.h"
#include "auth_store.h"
#include "fire_and_forget.h"
#include "phone_rules.h"

#include <QPointer>

namespace kiwa::core {

// The construction time on the monotonic clock is the start of the LOGIN_SUCCESS duration, so that
// figure covers the whole visit to the screen.
EmailLogin::EmailLogin(AuthStore& auth, Clock& clock, Analytics* analytics, TextLookup text, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_clock(clock)
    , m_analytics(analytics)
    , m_text(std::move(text))
    , m_mountedAt(clock.monotonicMs()) {}

// With no analytics object, events are dropped and the flow carries on unchanged.
void EmailLogin::track(QLatin1String name, const QJsonObject& props) {
    if (m_analytics)
        m_analytics->safeTrack(QString(name), props);
}

void EmailLogin::setEmail(const QString& email) {
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

bool EmailLogin::emailValid() const {
    return isEmailValid(m_email);
}

void EmailLogin::setOtp(const QString& otp) {
    if (otp == m_otp)
        return;
    m_otp = otp;
    Q_EMIT otpChanged();
}

void EmailLogin::setBusy(bool busy) {
    if (busy != m_busy) {
        m_busy = busy;
        Q_EMIT busyChanged();
    }
}

void EmailLogin::setError(const QString& error) {
    if (error != m_error) {
        m_error = error;
        Q_EMIT errorChanged();
    }
}

// Only the busy flag gates the send here; this method does not look at emailValid.
void EmailLogin::submitEmail() {
    if (!m_busy)
        fireAndForget(runSubmitEmail(), QStringLiteral("send e-mail sign-in code"));
}

void EmailLogin::submitOtp() {
    if (!m_busy)
        fireAndForget(runSubmitOtp(), QStringLiteral("verify e-mail sign-in code"));
}

// The address and m_codeSent stay as they are, so the next send from here is still reported as a
// resend.
void EmailLogin::back() {
    setError(QString());
    setOtp(QString());
}

QCoro::Task<void> EmailLogin::runSubmitEmail() {
    // is_resend is true after any earlier successful send by this object, because m_codeSent is
    // set and never cleared.
    track(AnalyticsEvent::LOGIN_OTP_SEND_CLICK,
          {{QStringLiteral("method"), QStringLiteral("email")}, {QStringLiteral("is_resend"), m_codeSent}});
    setBusy(true);
    setError(QString());
    // The QPointer becomes null if the object is deleted while the store call is pending; checking
    // it after the await keeps the coroutine away from freed members.
    QPointer<EmailLogin> self(this);
    const Result<void> sent = co_await m_auth.sendEmailOtp(m_email);
    if (!self)
        co_return;
    setBusy(false);
    if (!sent.ok()) {
        // A 400 rejection shows the "login.email.invalid" text, other service failures show the
        // service's message, and no answer shows the fallback.
        setError(loginErrorText(sent.error(), m_text, QLatin1String("login.email.invalid")));
        co_return;
    }
    m_codeSent = true;
    Q_EMIT codeSent();
}

QCoro::Task<void> EmailLogin::runSubmitOtp() {
    // Only the length of the code is reported, never its digits.
    track(AnalyticsEvent::LOGIN_OTP_VERIFY_CLICK, {{QStringLiteral("method"), QStringLiteral("email")},
                                                   {QStringLiteral("otp_len"), int(m_otp.size())}});
    setBusy(true);
    setError(QString());
    QPointer<EmailLogin> self(this);
    const Result<void> verified = co_await m_auth.verifyEmailOtp(m_email, m_otp);
    if (!self)
        co_return;
    setBusy(false);
    if (!verified.ok()) {
        setError(loginErrorText(verified.error(), m_text, QLatin1String("login.otpInvalid")));
        co_return;
    }
    // The duration runs from construction, not from this click.
    track(AnalyticsEvent::LOGIN_SUCCESS,
          {{QStringLiteral("method"), QStringLiteral("email")},
           {QStringLiteral("via"), QStringLiteral("direct")},
           {QStringLiteral("duration_ms"), double(m_clock.monotonicMs() - m_mountedAt)}});
    Q_EMIT completed();
}

} // namespace kiwa::core
