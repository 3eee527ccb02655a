/*
 * Decides which server the app talks to: a per-region table of dev and prod URLs built from host
 * names, run-time overrides read from the arguments and the process environment, and an
 * EnvironmentStore holding the current environment. URL lookups take the override first, then the
 * table entry for the current environment. At boot ensureEnvironmentReady loads the persisted
 * choice through m_ready, while applyEnvironmentSelection sets, settles and persists a choice
 * directly; either one marks the store settled, and subscribers and the Qt signal hear each real
 * change.
 */
#include "environment.h"

#include "core_log.h"
#include "kv_store.h"

#include <QCoreApplication>
#include <QSettings>
#include <QUrl>

namespace kiwa::core {

bool isAppEnvironment(const QString& name) {
    for (const auto& e : APP_ENVIRONMENTS)
        if (name == e)
            return true;
    return false;
}

EnvironmentHosts EnvironmentHosts::fromSettings(const QSettings& settings) {
    EnvironmentHosts hosts;
    auto read = [&](const char* key, QString& slot) {
        // Blank or whitespace-only values keep the built-in default host, so a settings file need
        // only name the hosts it changes.
        const QString v = settings.value(QStringLiteral("hosts/") + QLatin1String(key)).toString().trimmed();
        if (!v.isEmpty())
            slot = v;
    };
    read("cnDev", hosts.cnDev);
    read("cnProd", hosts.cnProd);
    read("overseasDev", hosts.overseasDev);
    read("overseasProd", hosts.overseasProd);
    return hosts;
}

std::map<QString, EnvironmentUrls> environmentsFor(MarketRegion region, const EnvironmentHosts& hosts) {
    auto urls = [](const QString& host) {
        return EnvironmentUrls{QStringLiteral("https://") + host,
                               QStringLiteral("wss://") + host + QStringLiteral("/ws")};
    };
    const bool overseas = region == MarketRegion::Overseas;
    return {
        {QString(ENVIRONMENT_DEV), urls(overseas ? hosts.overseasDev : hosts.cnDev)},
        {QString(ENVIRONMENT_PROD), urls(overseas ? hosts.overseasProd : hosts.cnProd)},
    };
}

QString deriveWsUrl(const QString& apiBaseUrl) {
    // StrictMode rejects malformed input, and a URL without a host (such as a bare path) yields an
    // empty string instead of a WebSocket URL with no server.
    QUrl url(apiBaseUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    url.setScheme(scheme == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/ws"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded);
}

RuntimeOverrides readRuntimeOverrides(const QStringList& arguments, const QProcessEnvironment& environment) {
    RuntimeOverrides o;
    o.apiBaseUrl = environment.value(QStringLiteral("KIWA_API_BASE_URL")).trimmed();
    o.wsUrl = environment.value(QStringLiteral("KIWA_WS_URL")).trimmed();
    // Matches "--name value" by consuming the next argument (advancing i past it) or
    // "--name=value"; a final "--name" with no value is not matched, and a repeated option keeps
    // its last value, overwriting the environment variable read above.
    auto option = [&](qsizetype& i, const QString& name, QString& slot) {
        const QString& arg = arguments[i];
        if (arg == name && i + 1 < arguments.size()) {
            slot = arguments[++i].trimmed();
            return true;
        }
        if (arg.startsWith(name + QLatin1Char('='))) {
            slot = arg.mid(name.size() + 1).trimmed();
            return true;
        }
        return false;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (option(i, QStringLiteral("--api-base-url"), o.apiBaseUrl))
            continue;
        option(i, QStringLiteral("--ws-url"), o.wsUrl);
    }
    // A WebSocket URL is derived only when neither source gave one; deriveWsUrl can still return
    // empty for an API URL it cannot parse.
    if (o.wsUrl.isEmpty() && !o.apiBaseUrl.isEmpty())
        o.wsUrl = deriveWsUrl(o.apiBaseUrl);
    return o;
}

RuntimeOverrides readRuntimeOverrides() {
    return readRuntimeOverrides(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
}

EnvironmentStore::EnvironmentStore(KvStore* storage, MarketRegion region, EnvironmentHosts hosts,
                                   RuntimeOverrides overrides, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_environments(environmentsFor(region, hosts))
    , m_overrides(std::move(overrides)) {
    if (!m_overrides.isEmpty())
        qCInfo(lcHttp).noquote() << "run-time override: API" << m_overrides.apiBaseUrl << "WebSocket"
                                 << m_overrides.wsUrl;
}

void EnvironmentStore::setCurrentEnvironment(const QString& environment) {
    if (environment == m_current)
        return;
    if (!isAppEnvironment(environment)) {
        qCWarning(lcHttp) << "ignoring unknown environment" << environment;
        return;
    }
    m_current = environment;
    const auto listeners = m_listeners; // a listener may unsubscribe while called
    for (const auto& [id, listener] : listeners)
        listener(environment);
    Q_EMIT currentEnvironmentChanged(environment);
}

std::function<void()> EnvironmentStore::subscribeEnvironmentChange(Listener listener) {
    const quint64 id = m_nextListenerId++;
    m_listeners.emplace(id, std::move(listener));
    // The returned function may outlive the store: the weak pointer to m_alive expires when the
    // store is destroyed, so a late unsubscribe does nothing instead of touching a freed map, and
    // a second call simply erases nothing.
    std::weak_ptr<bool> alive = m_alive;
    return [this, alive, id] {
        if (!alive.expired())
            m_listeners.erase(id);
    };
}

QString EnvironmentStore::resolveApiBaseUrl() const {
    if (!m_overrides.apiBaseUrl.isEmpty())
        return m_overrides.apiBaseUrl;
    const auto it = m_environments.find(m_current);
    return it == m_environments.end() ? QString() : it->second.apiBaseUrl;
}

QString EnvironmentStore::resolveWsUrl() const {
    if (!m_overrides.wsUrl.isEmpty())
        return m_overrides.wsUrl;
    const auto it = m_environments.find(m_current);
    return it == m_environments.end() ? QString() : it->second.wsUrl;
}

QCoro::Task<void> EnvironmentStore::ensureEnvironmentReady() {
    if (m_settled)
        co_return;
    // Calls made before the store settles go through m_ready with the same loader; once m_settled
    // is set, later calls return without reaching it.
    co_await m_ready.run([this] { return loadAndApply(); });
}

QCoro::Task<bool> EnvironmentStore::loadAndApply() {
    const std::optional<QString> persisted = loadPersistedEnvironment();
    if (!m_settled) { // applyEnvironmentSelection may have run meanwhile
        setCurrentEnvironment(persisted.value_or(QString(DEFAULT_ENVIRONMENT)));
        m_settled = true;
    }
    co_return true;
}

void EnvironmentStore::applyEnvironmentSelection(const QString& environment) {
    // Unknown names are dropped before anything changes, so they neither settle the store nor
    // reach storage.
    if (!isAppEnvironment(environment))
        return;
    setCurrentEnvironment(environment);
    m_settled = true;
    persistEnvironment(environment);
}

std::optional<QString> EnvironmentStore::loadPersistedEnvironment() const {
    if (!m_storage)
        return std::nullopt;
    const std::optional<QString> stored = m_storage->getItemOrIgnore(QString(DEBUG_NETWORK_ENV_STORAGE_KEY));
    // A stored value that is not "dev" or "prod" counts as absent, so boot falls back to
    // DEFAULT_ENVIRONMENT.
    if (stored && isAppEnvironment(*stored))
        return stored;
    return std::nullopt;
}

void EnvironmentStore::persistEnvironment(const QString& environment) {
    if (m_storage)
        m_storage->setItemOrIgnore(QString(DEBUG_NETWORK_ENV_STORAGE_KEY), environment);
}

} // namespace kiwa::core
