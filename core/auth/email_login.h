/*
 * Declares the e-mail sign-in screen's state object for QML. The address and code are writable
 * properties; emailValid is recomputed from the address and shares its change signal; busy and
 * error are read-only and are set only by the submit coroutines. The auth store and clock are held
 * by reference and must outlive the object, while analytics may be null. The intended order is
 * submitEmail, wait for codeSent(), then submitOtp, which emits completed().
 */
#pragma once

// The logic of the e-mail sign-in screen (`useEmailLogin`), overseas region.

#include "phone_login.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace kiwa::core {

class EmailLogin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool emailValid READ emailValid NOTIFY emailChanged)
    Q_PROPERTY(QString otp READ otp WRITE setOtp NOTIFY otpChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    EmailLogin(AuthStore& auth, Clock& clock, Analytics* analytics, TextLookup text,
               QObject* parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString& email);
    bool emailValid() const;
    QString otp() const { return m_otp; }
    void setOtp(const QString& otp);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    // Sends the code; emits codeSent() on success.
    Q_INVOKABLE void submitEmail();
    // Verifies the code; emits completed() on success.
    Q_INVOKABLE void submitOtp();
    Q_INVOKABLE void back();

Q_SIGNALS:
    void emailChanged();
    void otpChanged();
    void busyChanged();
    void errorChanged();
    void codeSent();
    void completed();

private:
    QCoro::Task<void> runSubmitEmail();
    QCoro::Task<void> runSubmitOtp();
    void setBusy(bool busy);
    void setError(const QString& error);
    void track(QLatin1String name, const QJsonObject& props);

    AuthStore& m_auth;
    Clock& m_clock;
    Analytics* m_analytics;
    TextLookup m_text;
    qint64 m_mountedAt;
    QString m_email;
    QString m_otp;
    bool m_busy = false;
    bool m_codeSent = false;
    QString m_error;
};

} // namespace kiwa::core
