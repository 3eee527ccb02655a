#pragma once

// The server-driven launch configuration of the signed-in user (or of nobody), with its per-user cache
// in the key-value store and the feature switches read from it. The cached configuration is shown
// until the server's answer arrives; failures leave the cached or empty result, so every switch keeps
// its default while nothing is known.

#include "launch_switches.h"
#include "profile_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace kiwa::core {

class AuthStore;
class HttpClient;
class KvStore;

inline constexpr QLatin1String LAUNCH_CACHE_KEY_PREFIX{"@kiwa/launch_result_v1:"};

// "@kiwa/launch_result_v1:<userNo>", or "...:anon" without a user.
QString launchCacheKey(const std::optional<QString>& userNo);

class LaunchStore : public QObject {
    Q_OBJECT
    // The configuration as JSON (unknown fields kept); empty without one.
    Q_PROPERTY(QVariantMap result READ resultMap NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool fresh READ fresh NOTIFY resultChanged)
    Q_PROPERTY(QString userId READ userIdText NOTIFY resultChanged)
    Q_PROPERTY(bool islandGuardEnabled READ islandGuardEnabled NOTIFY resultChanged)
    Q_PROPERTY(bool lastMessageTimeEnabled READ lastMessageTimeEnabled NOTIFY resultChanged)
    Q_PROPERTY(bool aiConsentEnabled READ aiConsentEnabled NOTIFY resultChanged)
    Q_PROPERTY(bool linkEnabled READ linkEnabled NOTIFY resultChanged)
    Q_PROPERTY(bool previewEnabled READ previewEnabled NOTIFY resultChanged)
    Q_PROPERTY(bool friendRelationV2Enabled READ friendRelationV2Enabled NOTIFY resultChanged)
    Q_PROPERTY(bool showBonusBadge READ showBonusBadge NOTIFY resultChanged)
public:
    // `kv` may be null (no cache). `appVersion` is sent with every launch request.
    LaunchStore(HttpClient& http, KvStore* kv, QString appVersion, QObject* parent = nullptr);
    ~LaunchStore() override;

    const std::optional<LaunchConfig>& result() const { return m_result; }
    QVariantMap resultMap() const;
    bool hasResult() const { return m_result.has_value(); }
    bool fresh() const { return m_fresh; }
    const std::optional<QString>& userId() const { return m_userId; }
    QString userIdText() const { return m_userId.value_or(QString()); }

    const LaunchSwitches& switches() const { return m_switches; }
    bool islandGuardEnabled() const { return m_switches.islandGuardEnabled; }
    bool lastMessageTimeEnabled() const { return m_switches.lastMessageTimeEnabled; }
    bool aiConsentEnabled() const { return m_switches.aiConsentEnabled; }
    bool linkEnabled() const { return m_switches.linkEnabled; }
    bool previewEnabled() const { return m_switches.previewEnabled; }
    bool friendRelationV2Enabled() const { return m_switches.friendRelationV2Enabled; }
    bool showBonusBadge() const { return m_switches.showBonusBadge; }

    // For the user `userNo` (nullopt: nobody signed in): a different user resets the result; the cached
    // configuration shows while there is no result; then the server's answer, if the user is unchanged,
    // becomes the result (fresh) and the cache. Never fails.
    QCoro::Task<void> sync(std::optional<QString> userNo);
    // Forgets the result and the user.
    Q_INVOKABLE void invalidate();

Q_SIGNALS:
    void resultChanged();

private:
    void setResult(std::optional<LaunchConfig> result, bool fresh);
    std::optional<LaunchConfig> readCache(const std::optional<QString>& userNo) const;

    HttpClient& m_http;
    KvStore* m_kv;
    QString m_appVersion;
    std::optional<LaunchConfig> m_result;
    LaunchSwitches m_switches;
    bool m_fresh = false;
    std::optional<QString> m_userId;
};

// Keeps the launch store in step with the session: syncs whenever the auth status (once it is past
// "loading") or the signed-in user changes, and once at construction when the status is already known.
class LaunchSync : public QObject {
    Q_OBJECT
public:
    LaunchSync(LaunchStore& store, AuthStore& auth, QObject* parent = nullptr);
    // Without an auth store: the caller feeds the state through authStateChanged.
    explicit LaunchSync(LaunchStore& store, QObject* parent = nullptr);

    // The auth store's status and user (empty when signed out); syncs when the pair changed.
    void authStateChanged(const QString& status, const QString& userNo);

private:
    QPointer<LaunchStore> m_store;
    std::optional<std::pair<QString, QString>> m_last;
};

} // namespace kiwa::core
