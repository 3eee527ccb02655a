#pragma once

// Server environments: the table of API and WebSocket URLs per region, the current environment
// ("dev" or "prod") with its persisted selection, and the run-time override of both URLs.
//
// The run-time override (command line `--api-base-url URL` / `--ws-url URL`, or the environment
// variables KIWA_API_BASE_URL / KIWA_WS_URL; the command line wins) takes precedence over the table.
// With only an API override, the WebSocket URL is derived from it (http→ws, https→wss, path "/ws"),
// so a local service is reached by one option: `kiwa --api-base-url http://127.0.0.1:8080`.

#include "app_config.h"
#include "single_flight.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>

class QSettings;

namespace kiwa::core {

class KvStore;

inline constexpr QLatin1String ENVIRONMENT_DEV{"dev"};
inline constexpr QLatin1String ENVIRONMENT_PROD{"prod"};
inline constexpr std::array<QLatin1String, 2> APP_ENVIRONMENTS{ENVIRONMENT_DEV, ENVIRONMENT_PROD};
inline constexpr QLatin1String DEFAULT_ENVIRONMENT = ENVIRONMENT_PROD;
inline constexpr QLatin1String DEBUG_NETWORK_ENV_STORAGE_KEY{"@kiwa/debug_network_env_v1"};

bool isAppEnvironment(const QString& name);

struct EnvironmentUrls {
    QString apiBaseUrl; // scheme https, no path
    QString wsUrl;      // same host, scheme wss, path "/ws"
    bool operator==(const EnvironmentUrls&) const = default;
};

// The four API host names (settings). Defaults are the product's hosts; a QSettings group "hosts"
// with keys cnDev, cnProd, overseasDev, overseasProd overrides them.
struct EnvironmentHosts {
    QString cnDev = QStringLiteral("api-dev.kiwa.cn");
    QString cnProd = QStringLiteral("api.kiwa.cn");
    QString overseasDev = QStringLiteral("api-dev.kiwa.chat");
    QString overseasProd = QStringLiteral("api.kiwa.chat");

    static EnvironmentHosts fromSettings(const QSettings& settings);
};

// ENVIRONMENTS of a region: "dev" and "prod" → {https://host, wss://host/ws}.
std::map<QString, EnvironmentUrls> environmentsFor(MarketRegion region,
                                                   const EnvironmentHosts& hosts = EnvironmentHosts());

struct RuntimeOverrides {
    QString apiBaseUrl;
    QString wsUrl;
    bool isEmpty() const { return apiBaseUrl.isEmpty() && wsUrl.isEmpty(); }
};

// Reads `--api-base-url`/`--ws-url` (as "--opt value" or "--opt=value") from the arguments and
// KIWA_API_BASE_URL/KIWA_WS_URL from the environment; derives the WebSocket URL when only the API one
// is given.
RuntimeOverrides readRuntimeOverrides(const QStringList& arguments, const QProcessEnvironment& environment);
// The same over QCoreApplication::arguments() and the process environment.
RuntimeOverrides readRuntimeOverrides();

// "http://h:1/x" → "ws://h:1/ws", "https://h" → "wss://h/ws".
QString deriveWsUrl(const QString& apiBaseUrl);

// The current environment and the URLs it selects. Lives on the GUI thread; one per process (owned by
// the composition root).
class EnvironmentStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentEnvironment READ getCurrentEnvironment NOTIFY currentEnvironmentChanged)
public:
    using Listener = std::function<void(const QString& environment)>;

    // `storage` may be null (nothing is persisted then).
    explicit EnvironmentStore(KvStore* storage, MarketRegion region = getMarketRegion(),
                              EnvironmentHosts hosts = EnvironmentHosts(),
                              RuntimeOverrides overrides = RuntimeOverrides(), QObject* parent = nullptr);

    // "dev" or "prod"; "prod" until settled.
    QString getCurrentEnvironment() const { return m_current; }
    // Does nothing when unchanged or not an app environment; else switches and calls every
    // subscriber (over a copy, so a subscriber may unsubscribe while called) and emits the signal.
    void setCurrentEnvironment(const QString& environment);
    // Returns the unsubscribe function.
    std::function<void()> subscribeEnvironmentChange(Listener listener);

    // The override when non-empty, else the current environment's URL.
    QString resolveApiBaseUrl() const;
    QString resolveWsUrl() const;

    // Single-flight, once at boot: loads the persisted selection and applies it (DEFAULT_ENVIRONMENT when
    // none); a later call resolves at once; when applyEnvironmentSelection ran first, the loaded value
    // is not applied.
    QCoro::Task<void> ensureEnvironmentReady();
    bool isSettled() const { return m_settled; }

    // Sets the environment, marks it settled and persists it (the developer network screen).
    void applyEnvironmentSelection(const QString& environment);
    // The stored "dev"/"prod"; nullopt when absent, another value, or on a storage error (swallowed).
    std::optional<QString> loadPersistedEnvironment() const;
    // Storage errors are swallowed.
    void persistEnvironment(const QString& environment);

    const std::map<QString, EnvironmentUrls>& environments() const { return m_environments; }
    const RuntimeOverrides& overrides() const { return m_overrides; }

Q_SIGNALS:
    void currentEnvironmentChanged(const QString& environment);

private:
    QCoro::Task<bool> loadAndApply();

    KvStore* m_storage;
    std::map<QString, EnvironmentUrls> m_environments;
    RuntimeOverrides m_overrides;
    QString m_current = QString(DEFAULT_ENVIRONMENT);
    bool m_settled = false;
    SingleFlight<bool> m_ready;
    quint64 m_nextListenerId = 1;
    std::map<quint64, Listener> m_listeners;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kiwa::core
