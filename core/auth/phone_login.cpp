/*
 * Runs the phone sign-in screen as a two-step state machine, and defines loginErrorText, which the
 * e-mail screen also uses. Input setters pass text through the phone rules and always notify.
 * requestCode checks busy, number validity and the agreement before submitPhone starts the send
 * coroutine. A successful send moves to the Otp step and starts a countdown that re-arms the
 * injected clock's timer once a second. submitOtp verifies the code and emits completed(). Both
 * coroutines report click and result events with durations, and return early if the object was
 * deleted during the await. A sign-out seen on the auth store sends the form back to the number
 * step.
 */
#include "phone_login.h"

#include "analytics.h"
#include "app_config.h"
#include "auth_store.h"
#include "fire_and_forget.h"
#include "phone_rules.h"

#include <QPointer>

namespace kiwa::core {

// The service answers a rejected number or code with code 400 and a message in its own words (and
// language); the screen says it in the interface's language instead. Other service failures keep
// the service's message, and anything else (no answer at all) is the network fallback.
QString loginErrorText(const Error& error, const TextLookup& text, QLatin1String rejectedInputKey) {
    // With no lookup function the key itself is returned, so the screen shows "login.otpInvalid"
    // rather than empty text.
    const auto lookup = [&text](const QString& key) { return text ? text(key, {}) : key; };
    // This test must come before the general API-error case; otherwise a rejected input would show
    // the service's own wording.
    if (error.isApiResponseError() && error.code == LOGIN_REJECTED_INPUT_CODE)
        return lookup(QString(rejectedInputKey));
    if (error.isApiResponseError())
        return error.message;
    return lookup(QStringLiteral("login.errorFallback"));
}

PhoneLogin::PhoneLogin(AuthStore& auth, Clock& clock, Analytics* analytics, TextLookup text, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_clock(clock)
    , m_analytics(analytics)
    , m_text(std::move(text))
    , m_countdown(clock)
    , m_mountedAt(clock.monotonicMs())
    , m_areaCode(getDefaultLoginAreaCode()) {
    // The page-show event fires once here, and setStep fires it again on each return to the Phone
    // step.
    track(AnalyticsEvent::LOGIN_PAGE_SHOW, {});
    // The form outlives a session: after a sign-out it starts again at the number, not on the code
    // step of the last sign-in with its digits still in place.
    connect(&m_auth, &AuthStore::statusChanged, this, [this] {
        // Only the anonymous status resets the form; on the Phone step back() just clears the
        // error.
        if (m_auth.status() == AUTH_STATUS_ANON)
            back();
    });
}

PhoneLogin::~PhoneLogin() = default;

void PhoneLogin::track(QLatin1String name, const QJsonObject& props) {
    if (m_analytics)
        m_analytics->safeTrack(QString(name), props);
}

QString PhoneLogin::displayPhone() const {
    return formatPhoneForDisplay(m_phoneNumber, m_areaCode);
}

int PhoneLogin::phoneInputLimit() const {
    return phoneNumberRuleFor(m_areaCode).inputLimit;
}

bool PhoneLogin::phoneValid() const {
    return isPhoneNumberValid(m_phoneNumber, m_areaCode);
}

QString PhoneLogin::maskedPhone() const {
    return maskPhoneNumber(m_phoneNumber, m_areaCode);
}

void PhoneLogin::setAreaCode(const QString& areaCode) {
    // "+852" and "852" both normalise to "852", so picking the same code again leaves the number
    // alone; empty input becomes the region default.
    const QString code = normalizeAreaCode(areaCode);
    if (code == m_areaCode)
        return;
    m_areaCode = code;
    // A shorter limit trims the number: 11 digits typed under "86" keep only their first 8 under
    // "852".
    m_phoneNumber = sanitizePhoneInput(m_phoneNumber, m_areaCode);
    Q_EMIT phoneChanged();
}

void PhoneLogin::setPhoneInput(const QString& text) {
    const QString digits = sanitizePhoneInput(text, m_areaCode);
    // Always notify: the field may hold rejected characters that the binding has to take back.
    m_phoneNumber = digits;
    Q_EMIT phoneChanged();
}

void PhoneLogin::setOtpInput(const QString& text) {
    QString digits;
    // Non-digits are dropped and digits past the sixth are ignored: pasting "12-34 5678" keeps
    // "123456".
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && digits.size() < OTP_LENGTH)
            digits.append(c);
    m_otp = digits;
    Q_EMIT otpChanged();
}

void PhoneLogin::setAgreementAccepted(bool accepted) {
    if (accepted == m_agreementAccepted)
        return;
    m_agreementAccepted = accepted;
    Q_EMIT agreementAcceptedChanged();
}

void PhoneLogin::setStep(Step step) {
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
    track(step == Step::Otp ? AnalyticsEvent::LOGIN_OTP_PAGE_SHOW : AnalyticsEvent::LOGIN_PAGE_SHOW, {});
}

void PhoneLogin::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
    Q_EMIT resendSecondsChanged(); // canResend depends on busy
}

void PhoneLogin::setError(const QString& error) {
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void PhoneLogin::requestCode() {
    // An invalid number or a pending call makes the click do nothing, with no error shown.
    if (m_busy || !phoneValid())
        return;
    if (!m_agreementAccepted) {
        Q_EMIT agreementConfirmationRequested();
        return;
    }
    submitPhone();
}

void PhoneLogin::acceptAgreementAndRequestCode() {
    setAgreementAccepted(true);
    // The agreement is ticked first so that requestCode's gate passes; when the number is invalid
    // or a call is busy, the tick stays but nothing is sent.
    requestCode();
}

void PhoneLogin::submitPhone() {
    if (m_busy)
        return;
    fireAndForget(runSubmitPhone(), QStringLiteral("send sign-in code"));
}

void PhoneLogin::resend() {
    // Allowed only on the code step with the countdown at zero and nothing pending; runSubmitPhone
    // then sees the Otp step and reports is_resend as true.
    if (!canResend() || m_step != Step::Otp)
        return;
    submitPhone();
}

void PhoneLogin::submitOtp() {
    if (m_busy || !otpComplete())
        return;
    fireAndForget(runSubmitOtp(), QStringLiteral("verify sign-in code"));
}

void PhoneLogin::back() {
    setError(QString());
    // On the Phone step the number is kept and only the error is cleared.
    if (m_step == Step::Otp) {
        m_otp.clear();
        Q_EMIT otpChanged();
        // Stopping the timer and zeroing the seconds keeps a pending tick from counting on after
        // the form has left the code step.
        m_countdown.stop();
        m_resendSeconds = 0;
        Q_EMIT resendSecondsChanged();
        setStep(Step::Phone);
    }
}

void PhoneLogin::startCountdown() {
    m_resendSeconds = OTP_RESEND_COUNTDOWN_SECONDS;
    Q_EMIT resendSecondsChanged();
    // Each tick re-arms the timer itself, so the count goes 59, 58, … 0 in 59 one-second steps,
    // and canResend becomes true at 0.
    m_countdown.start(1000, [this] { tick(); });
}

void PhoneLogin::tick() {
    // A tick arriving after back() zeroed the count does nothing.
    if (m_resendSeconds <= 0)
        return;
    --m_resendSeconds;
    Q_EMIT resendSecondsChanged();
    if (m_resendSeconds > 0)
        m_countdown.start(1000, [this] { tick(); });
}

QCoro::Task<void> PhoneLogin::runSubmitPhone() {
    // The step is read before the call: a send made from the Otp step is counted as a resend.
    const bool isResend = m_step == Step::Otp;
    // The number and area code are copied, so the request and its events use the values from the
    // moment of the click even if the fields change during the wait.
    const QString phoneNumber = m_phoneNumber;
    const QString areaCode = m_areaCode;
    track(AnalyticsEvent::LOGIN_OTP_SEND_CLICK,
          {{QStringLiteral("phone_len"), countDigits(phoneNumber)}, {QStringLiteral("is_resend"), isResend}});
    setBusy(true);
    setError(QString());
    const qint64 startedAt = m_clock.monotonicMs();
    QPointer<PhoneLogin> self(this);
    const Result<void> sent = co_await m_auth.sendOtp(phoneNumber, areaCode);
    if (!self)
        co_return;
    QJsonObject props{
        {QStringLiteral("outcome"), sent.ok() ? QStringLiteral("success") : QStringLiteral("fail")},
        {QStringLiteral("is_resend"), isResend},
        {QStringLiteral("duration_ms"), double(m_clock.monotonicMs() - startedAt)}};
    if (!sent.ok()) {
        // The error fields are merged into the result event; a key that already exists is replaced
        // by the error's value.
        const QJsonObject errorProps = resolveErrorProps(sent.error());
        for (auto it = errorProps.begin(); it != errorProps.end(); ++it)
            props.insert(it.key(), it.value());
    }
    track(AnalyticsEvent::LOGIN_OTP_SEND_RESULT, props);
    // Busy is cleared before the error or step change, so canResend and the buttons update
    // together.
    setBusy(false);
    if (!sent.ok()) {
        setError(loginErrorText(sent.error(), m_text, QLatin1String("login.phoneInvalid")));
        co_return;
    }
    // On a resend the step is already Otp, so setStep returns early and sends no page event, while
    // the countdown restarts at 59.
    setStep(Step::Otp);
    startCountdown();
}

QCoro::Task<void> PhoneLogin::runSubmitOtp() {
    const QString otp = m_otp;
    track(AnalyticsEvent::LOGIN_OTP_VERIFY_CLICK, {{QStringLiteral("otp_len"), int(otp.size())}});
    setBusy(true);
    setError(QString());
    const qint64 startedAt = m_clock.monotonicMs();
    QPointer<PhoneLogin> self(this);
    // Unlike the code, the number and area code are read when the call starts, not copied
    // beforehand.
    const Result<void> verified = co_await m_auth.verifyOtp(m_phoneNumber, otp, m_areaCode);
    if (!self)
        co_return;
    const double duration = double(m_clock.monotonicMs() - startedAt);
    QJsonObject props{
        {QStringLiteral("outcome"), verified.ok() ? QStringLiteral("success") : QStringLiteral("fail")},
        {QStringLiteral("duration_ms"), duration}};
    if (verified.ok()) {
        props.insert(QStringLiteral("verify_result"), QStringLiteral("completed"));
    } else {
        const QJsonObject errorProps = resolveErrorProps(verified.error());
        for (auto it = errorProps.begin(); it != errorProps.end(); ++it)
            props.insert(it.key(), it.value());
    }
    track(AnalyticsEvent::LOGIN_OTP_VERIFY_RESULT, props);
    setBusy(false);
    if (!verified.ok()) {
        setError(loginErrorText(verified.error(), m_text, QLatin1String("login.otpInvalid")));
        co_return;
    }
    // The countdown is stopped only on success; after a failed code it keeps running so that a
    // resend becomes possible.
    m_countdown.stop();
    track(AnalyticsEvent::LOGIN_SUCCESS,
          {{QStringLiteral("method"), QStringLiteral("phone_otp")},
           {QStringLiteral("via"), QStringLiteral("direct")},
           {QStringLiteral("duration_ms"), double(m_clock.monotonicMs() - m_mountedAt)}});
    // The step stays at Otp; only the sign-out handler resets it.
    Q_EMIT completed();
}

} // namespace kiwa::core
