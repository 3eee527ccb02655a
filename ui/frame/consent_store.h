#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace kiwa::core {
class Analytics;
class KvStore;
} // namespace kiwa::core

namespace kiwa::frame {

inline constexpr QLatin1String PRIVACY_CONSENT_STORAGE_KEY{"@kiwa/privacy_consent_v1"};
inline constexpr QLatin1String CONSENT_STATUS_GRANTED{"granted"};
inline constexpr QLatin1String CONSENT_STATUS_REQUIRED{"required"};

// The privacy consent. The desktop never asks for it (the store starts and hydrates "granted"), but
// accept/decline keep their phone behaviour so the modal, if a build ever shows it, works.
class ConsentStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    // `exitApplication` is the platform's exit request; the desktop passes nothing.
    ConsentStore(core::KvStore* storage, core::Analytics* analytics,
                 std::function<void()> exitApplication = {}, QObject* parent = nullptr);

    QString status() const { return m_status; }

    Q_INVOKABLE void hydrate();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

Q_SIGNALS:
    void statusChanged();

private:
    void setStatus(const QString& status);

    core::KvStore* m_storage;
    core::Analytics* m_analytics;
    std::function<void()> m_exitApplication;
    QString m_status = QString(CONSENT_STATUS_GRANTED);
};

} // namespace kiwa::frame
