/*
 * Keeps the session as compact JSON text in the secret store under one key. On load it first
 * deletes the legacy key, then moves any copy found in the plain store before falling back to
 * reading the secret store. Read failures, a missing value and unparsable JSON all end as nullopt,
 * so callers see no session. Save and clear hand back the secret store's result unchanged.
 */
#include "session_store.h"

#include "core_log.h"
#include "kv_store.h"
#include "secret_store.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace kiwa::core {

SessionStore::SessionStore(SecretStore& secrets, KvStore* plain)
    : m_secrets(secrets)
    , m_plain(plain) {}

QCoro::Task<Result<void>> SessionStore::save(AuthSession session) {
    const QString text = QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
    co_return co_await m_secrets.writeSecret(QString(AUTH_SESSION_STORAGE_KEY), text);
}

QCoro::Task<std::optional<QString>> SessionStore::readMovingPlainCopy() {
    const QString key(AUTH_SESSION_STORAGE_KEY);
    if (m_plain) {
        const Result<std::optional<QString>> plain = m_plain->getItem(key);
        if (plain.ok() && plain.value().has_value()) {
            // A copy in the clear from an earlier installation: move it behind the credential store
            // and make sure it does not stay on disk, even when it cannot be moved.
            const QString text = *plain.value();
            // The move is awaited, but its failure is only logged.
            const Result<void> written = co_await m_secrets.writeSecret(key, text);
            if (!written.ok())
                qCWarning(lcStorage) << "could not move the plain session copy:"
                                     << errorKindName(written.error().kind);
            // The plain copy is removed whether or not the write succeeded; after a failed write
            // this run still gets the session, but a later load may find none.
            m_plain->removeItemOrIgnore(key);
            // The text comes straight from the plain copy, without reading it back from the secret
            // store.
            co_return text;
        }
    }
    const Result<std::optional<QString>> secret = co_await m_secrets.readSecret(key);
    if (!secret.ok()) {
        qCWarning(lcStorage) << "could not read the stored session";
        // A storage error is treated like an absent session.
        co_return std::nullopt;
    }
    co_return secret.value();
}

QCoro::Task<std::optional<AuthSession>> SessionStore::load() {
    // The older key is deleted without being read.
    if (m_plain)
        m_plain->removeItemOrIgnore(QString(LEGACY_AUTH_SESSION_STORAGE_KEY));
    const std::optional<QString> text = co_await readMovingPlainCopy();
    if (!text)
        co_return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Unparsable text gives nullopt; a document that parses but is not an object passes an empty
    // object to AuthSession::fromJson.
    if (error.error != QJsonParseError::NoError)
        co_return std::nullopt;
    co_return AuthSession::fromJson(document.object());
}

QCoro::Task<Result<void>> SessionStore::clear() {
    co_return co_await m_secrets.deleteSecret(QString(AUTH_SESSION_STORAGE_KEY));
}

} // namespace kiwa::core
