/*
 * Holds the privacy consent status as a notifying property. hydrate always sets "granted". accept
 * writes "granted" to storage and keeps "required" unless that write succeeds. decline reports the
 * refusal and then calls the exit callback, if one was given.
 */
#include "consent_store.h"

#include "analytics.h"
#include "kv_store.h"

#include <QJsonObject>

namespace kiwa::frame {

ConsentStore::ConsentStore(core::KvStore* storage, core::Analytics* analytics,
                           std::function<void()> exitApplication, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_analytics(analytics)
    , m_exitApplication(std::move(exitApplication)) {}

void ConsentStore::hydrate() {
    // Desktop and browser builds have no consent gate.
    setStatus(QString(CONSENT_STATUS_GRANTED));
}

void ConsentStore::accept() {
    bool persisted = false;
    if (m_storage) {
        // With no storage, or a failed write, persisted stays false, so the status falls back to
        // "required".
        persisted = m_storage->setItem(PRIVACY_CONSENT_STORAGE_KEY, QString(CONSENT_STATUS_GRANTED)).ok();
    }
    setStatus(persisted ? QString(CONSENT_STATUS_GRANTED) : QString(CONSENT_STATUS_REQUIRED));
    if (m_analytics) {
        m_analytics->safeTrack(
            QStringLiteral("app_consent_result"),
            {{QStringLiteral("action"), QStringLiteral("accept")}, {QStringLiteral("persisted"), persisted}});
    }
}

void ConsentStore::decline() {
    if (m_analytics) {
        m_analytics->safeTrack(
            QStringLiteral("app_consent_result"),
            {{QStringLiteral("action"), QStringLiteral("decline")}, {QStringLiteral("persisted"), false}});
    }
    // Without a callback, as on the desktop, decline leaves the status unchanged and the app
    // running.
    if (m_exitApplication) {
        m_exitApplication();
    }
}

void ConsentStore::setStatus(const QString& status) {
    // Emits only on an actual change, so repeated hydrate calls are silent.
    if (status == m_status) {
        return;
    }
    m_status = status;
    Q_EMIT statusChanged();
}

} // namespace kiwa::frame
