#pragma once

// Protected credential storage for the session ("orin.auth.session.v2"). SecretStore is the interface;
// KeychainSecretStore keeps secrets in the operating system's credential store through QtKeychain;
// MemorySecretStore keeps them in process memory (tests, and the fallback below).
//
// No secret is ever written in the clear: when no credential store is reachable, KeychainSecretStore
// logs one warning and from then on keeps secrets in memory only (the session then lasts as long as
// the process). QtKeychain's insecure plain-file fallback is never enabled. Secret values never reach a
// log line.

#include "result.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace kiwa::core {

inline constexpr QLatin1String KEYCHAIN_SERVICE_NAME{"com.norvale.kiwa.desktop"};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret under `key`, or nullopt when there is none.
    virtual QCoro::Task<Result<std::optional<QString>>> readSecret(QString key) = 0;
    virtual QCoro::Task<Result<void>> writeSecret(QString key, QString value) = 0;
    // Deleting a missing key succeeds.
    virtual QCoro::Task<Result<void>> deleteSecret(QString key) = 0;
    // False when secrets only live in memory (they end with the process).
    virtual bool isPersistent() const = 0;
};

class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<Result<std::optional<QString>>> readSecret(QString key) override;
    QCoro::Task<Result<void>> writeSecret(QString key, QString value) override;
    QCoro::Task<Result<void>> deleteSecret(QString key) override;
    bool isPersistent() const override { return false; }

    int size() const { return int(m_secrets.size()); }

private:
    QHash<QString, QString> m_secrets;
};

class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QString(KEYCHAIN_SERVICE_NAME));
    ~KeychainSecretStore() override;

    QCoro::Task<Result<std::optional<QString>>> readSecret(QString key) override;
    QCoro::Task<Result<void>> writeSecret(QString key, QString value) override;
    QCoro::Task<Result<void>> deleteSecret(QString key) override;
    // True until the credential store proved unreachable.
    bool isPersistent() const override { return !m_memoryOnly; }

private:
    void switchToMemory(const QString& reason);

    QString m_service;
    bool m_memoryOnly = false;
    MemorySecretStore m_memory;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kiwa::core
