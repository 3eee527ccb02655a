#pragma once

// The logic of the phone sign-in screen (`usePhoneLogin`): the number step and the code step, the
// agreement gate, the resend countdown and the login funnel events. The screen binds to the
// properties and calls the invokables; it holds no rule of its own.

#include "clock.h"
#include "text_lookup.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

namespace kiwa::core {

class Analytics;
class AuthStore;

inline constexpr int OTP_LENGTH = 6;
inline constexpr int OTP_RESEND_COUNTDOWN_SECONDS = 59;
// The failure code of a sign-in call whose number or code the service rejected.
inline constexpr int LOGIN_REJECTED_INPUT_CODE = 400;

// Looks up an interface text by i18n key ("login.errorFallback").

struct Error;
// What a sign-in screen shows for a failed call: `rejectedInputKey` ("login.phoneInvalid",
// "login.otpInvalid") when the service rejected the input, the service's message for its other
// failures, "login.errorFallback" when no answer came.
QString loginErrorText(const Error& error, const TextLookup& text, QLatin1String rejectedInputKey);

class PhoneLogin : public QObject {
    Q_OBJECT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString areaCode READ areaCode WRITE setAreaCode NOTIFY phoneChanged)
    Q_PROPERTY(QString phoneNumber READ phoneNumber NOTIFY phoneChanged)
    Q_PROPERTY(QString displayPhone READ displayPhone NOTIFY phoneChanged)
    Q_PROPERTY(int phoneInputLimit READ phoneInputLimit NOTIFY phoneChanged)
    Q_PROPERTY(bool phoneValid READ phoneValid NOTIFY phoneChanged)
    Q_PROPERTY(QString maskedPhone READ maskedPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString otp READ otp NOTIFY otpChanged)
    Q_PROPERTY(bool otpComplete READ otpComplete NOTIFY otpChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool agreementAccepted READ agreementAccepted WRITE setAgreementAccepted NOTIFY
                   agreementAcceptedChanged)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY resendSecondsChanged)
    Q_PROPERTY(bool canResend READ canResend NOTIFY resendSecondsChanged)
public:
    // The number, then the code sent to it.
    enum class Step { Phone, Otp };
    Q_ENUM(Step)
    // `analytics` may be null.
    PhoneLogin(AuthStore& auth, Clock& clock, Analytics* analytics, TextLookup text,
               QObject* parent = nullptr);
    ~PhoneLogin() override;

    Step step() const { return m_step; }
    QString areaCode() const { return m_areaCode; }
    QString phoneNumber() const { return m_phoneNumber; }
    QString displayPhone() const;
    int phoneInputLimit() const;
    bool phoneValid() const;
    QString maskedPhone() const;
    QString otp() const { return m_otp; }
    bool otpComplete() const { return m_otp.size() == OTP_LENGTH; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    bool agreementAccepted() const { return m_agreementAccepted; }
    int resendSeconds() const { return m_resendSeconds; }
    bool canResend() const { return m_resendSeconds == 0 && !m_busy; }

    // Another area code (from the picker): normalised, and the number cut to its maximum.
    void setAreaCode(const QString& areaCode);
    // What the user typed (digits and formatting): keeps the digits, cut to the area code's maximum.
    Q_INVOKABLE void setPhoneInput(const QString& text);
    // The code cells: digits only, at most six.
    Q_INVOKABLE void setOtpInput(const QString& text);
    void setAgreementAccepted(bool accepted);

    // "Get code": asks for the agreement first (agreementConfirmationRequested) when it is not ticked.
    Q_INVOKABLE void requestCode();
    // The confirmation dialog's accept: ticks the agreement and sends the code.
    Q_INVOKABLE void acceptAgreementAndRequestCode();
    // Sends the code (a resend in the code step); on success moves to the code step.
    Q_INVOKABLE void submitPhone();
    // "Resend" once the countdown has run out.
    Q_INVOKABLE void resend();
    // "Sign in": verifies the code; on success emits completed().
    Q_INVOKABLE void submitOtp();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void stepChanged();
    void phoneChanged();
    void otpChanged();
    void busyChanged();
    void errorChanged();
    void agreementAcceptedChanged();
    void resendSecondsChanged();
    void agreementConfirmationRequested();
    void completed();

private:
    QCoro::Task<void> runSubmitPhone();
    QCoro::Task<void> runSubmitOtp();
    void setStep(Step step);
    void setBusy(bool busy);
    void setError(const QString& error);
    void startCountdown();
    void tick();
    void track(QLatin1String name, const QJsonObject& props);

    AuthStore& m_auth;
    Clock& m_clock;
    Analytics* m_analytics;
    TextLookup m_text;
    Timer m_countdown;
    qint64 m_mountedAt;
    Step m_step = Step::Phone;
    QString m_areaCode;
    QString m_phoneNumber;
    QString m_otp;
    bool m_busy = false;
    QString m_error;
    bool m_agreementAccepted = false;
    int m_resendSeconds = 0;
};

} // namespace kiwa::core
