#pragma once

// Where the session lives between runs: the protected credential store, under
// AUTH_SESSION_STORAGE_KEY, as JSON text. A copy that an earlier installation left in the plain
// key-value store is moved over once; the older format's key is deleted unread at every load.

#include "auth_session.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace kiwa::core {

class KvStore;
class SecretStore;

inline constexpr QLatin1String AUTH_SESSION_STORAGE_KEY{"orin.auth.session.v2"};
inline constexpr QLatin1String LEGACY_AUTH_SESSION_STORAGE_KEY{"orin.auth.session.v1"};

class SessionStore {
public:
    // `plain` may be null (no legacy copies to look at).
    SessionStore(SecretStore& secrets, KvStore* plain);

    QCoro::Task<Result<void>> save(AuthSession session);
    // The stored session, or nullopt when there is none or it cannot be read (storage errors
    // included: a session we cannot read counts as no session).
    QCoro::Task<std::optional<AuthSession>> load();
    QCoro::Task<Result<void>> clear();

private:
    QCoro::Task<std::optional<QString>> readMovingPlainCopy();

    SecretStore& m_secrets;
    KvStore* m_plain;
};

} // namespace kiwa::core
