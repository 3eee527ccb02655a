#pragma once

// The signed-in user's own profile, shared by the screens that show or edit it. Concurrent loads are
// one request; an answer is stored only while the session still belongs to the user it was asked
// for, and only if the store was not invalidated meanwhile. The auth store invalidates it at every
// sign-in and sign-out.

#include "profile_api.h"
#include "records.h"
#include "result.h"
#include "single_flight.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace kiwa::core {

class AuthStore;
class HttpClient;

class ProfileStore : public QObject {
    Q_OBJECT
    // The me profile as {userNo, kiwaNo, nickname, avatar, nicknameConfirmed}; empty without one.
    Q_PROPERTY(QVariantMap profile READ profileMap NOTIFY profileChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    Q_PROPERTY(bool needsProfileSetup READ needsProfileSetup NOTIFY profileChanged)
    Q_PROPERTY(bool needsNicknameConfirmation READ needsNicknameConfirmation NOTIFY profileChanged)
    Q_PROPERTY(bool fetched READ fetched NOTIFY stateChanged)
    Q_PROPERTY(bool error READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool inflight READ inflight NOTIFY stateChanged)
public:
    // The current user is the auth store's; invalidates on its userStoresInvalidated.
    ProfileStore(HttpClient& http, AuthStore& auth, QObject* parent = nullptr);
    // The current user comes from `currentUserNo` (empty when signed out); nothing is connected.
    ProfileStore(HttpClient& http, std::function<QString()> currentUserNo, QObject* parent = nullptr);
    ~ProfileStore() override;

    const std::optional<MeProfile>& profile() const { return m_profile; }
    QVariantMap profileMap() const;
    bool hasProfile() const { return m_profile.has_value(); }
    bool needsProfileSetup() const;
    bool needsNicknameConfirmation() const;
    bool fetched() const { return m_fetched; }
    bool hasError() const { return m_error.has_value(); }
    const std::optional<Error>& error() const { return m_error; }
    bool inflight() const { return m_inflight; }

    // The loaded profile, else the running load, else a new load.
    QCoro::Task<Result<MeProfile>> ensureProfile();
    // ensureProfile with its failure swallowed (recorded in `error`).
    QCoro::Task<void> fetch();
    // Saves through callMeProfileUpdate; the answer becomes the profile (for the same user).
    QCoro::Task<Result<MeProfile>> update(MeProfileUpdate change);

    // Forgets everything; answers of loads started before are dropped.
    Q_INVOKABLE void invalidate();
    // Clears `fetched` and `error`, so the next ensureProfile loads again.
    Q_INVOKABLE void retry();
    // For QML: starts fetch() without awaiting it.
    Q_INVOKABLE void requestFetch();

Q_SIGNALS:
    void profileChanged();
    void stateChanged();

private:
    QCoro::Task<Result<MeProfile>> load(QString userNo, quint64 generation);
    bool stillCurrent(const QString& userNo, quint64 generation) const;
    void setProfile(std::optional<MeProfile> profile);

    HttpClient& m_http;
    std::function<QString()> m_currentUserNo;
    std::optional<MeProfile> m_profile;
    std::optional<Error> m_error;
    bool m_fetched = false;
    bool m_inflight = false;
    quint64 m_generation = 0;
    std::unique_ptr<SingleFlight<Result<MeProfile>>> m_load;
};

} // namespace kiwa::core
