/*
 * Keeps the launch configuration for the current user. LaunchStore shows a cached copy from the
 * key-value store, replaces it with the server's validated answer, and writes that answer back to
 * the cache. Every change goes through setResult, which recomputes the switches and emits
 * resultChanged. LaunchSync watches the auth status and user, and starts a detached sync whenever
 * that pair changes.
 */
#include "launch_store.h"

#include "auth_store.h"
#include "fire_and_forget.h"
#include "http_client.h"
#include "kv_store.h"
#include "profile_api.h"

#include <QJsonDocument>
#include <QPointer>

namespace kiwa::core {

QString launchCacheKey(const std::optional<QString>& userNo) {
    // Signed out maps to the suffix "anon", so each user and the signed-out state get separate
    // cache entries.
    return QString(LAUNCH_CACHE_KEY_PREFIX) + (userNo ? *userNo : QStringLiteral("anon"));
}

LaunchStore::LaunchStore(HttpClient& http, KvStore* kv, QString appVersion, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_kv(kv)
    , m_appVersion(std::move(appVersion)) {}

LaunchStore::~LaunchStore() = default;

QVariantMap LaunchStore::resultMap() const {
    return m_result ? m_result->toJson().toVariantMap() : QVariantMap();
}

QCoro::Task<void> LaunchStore::sync(std::optional<QString> userNo) {
    QPointer<LaunchStore> self(this);
    // Switching users drops the previous user's result first, so it never shows for the new one.
    if (userNo != m_userId) {
        m_userId = userNo;
        setResult(std::nullopt, false);
    }
    // The cache fills only an empty result; a result already held for this user stays until the
    // answer arrives.
    if (!m_result) {
        if (std::optional<LaunchConfig> cached = readCache(userNo))
            setResult(std::move(cached), false);
    }
    auto task = callLaunch(m_http, m_appVersion);
    const Result<LaunchConfig> answer = co_await task;
    // The answer is dropped if the store is gone, the request failed, or another sync or
    // invalidate changed the user while it was pending.
    if (!self || !answer.ok() || m_userId != userNo)
        co_return;
    setResult(answer.value(), true);
    if (m_kv) {
        // Stored as compact JSON from toJson; readCache runs it through the same schema when it is
        // read back.
        const QByteArray text = QJsonDocument(answer->toJson()).toJson(QJsonDocument::Compact);
        m_kv->setItemOrIgnore(launchCacheKey(userNo), QString::fromUtf8(text));
    }
}

void LaunchStore::invalidate() {
    m_userId.reset();
    setResult(std::nullopt, false);
}

void LaunchStore::setResult(std::optional<LaunchConfig> result, bool fresh) {
    m_result = std::move(result);
    m_fresh = fresh;
    m_switches = readLaunchSwitches(m_result);
    Q_EMIT resultChanged();
}

std::optional<LaunchConfig> LaunchStore::readCache(const std::optional<QString>& userNo) const {
    if (!m_kv)
        return std::nullopt;
    const std::optional<QString> text = m_kv->getItemOrIgnore(launchCacheKey(userNo));
    if (!text)
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // The stored text is checked like a server answer: an old or damaged entry is ignored.
    Result<LaunchConfig> parsed = launchConfigSchema.parse(document.object());
    if (!parsed.ok())
        return std::nullopt;
    return std::move(parsed).value();
}

LaunchSync::LaunchSync(LaunchStore& store, AuthStore& auth, QObject* parent)
    : LaunchSync(store, parent) {
    const QPointer<AuthStore> source(&auth);
    const auto follow = [this, source] {
        if (source)
            authStateChanged(source->status(), source->userNo());
    };
    connect(&auth, &AuthStore::statusChanged, this, follow);
    connect(&auth, &AuthStore::sessionChanged, this, follow);
    // Runs once now, so a status already known at construction triggers the first sync.
    follow();
}

LaunchSync::LaunchSync(LaunchStore& store, QObject* parent)
    : QObject(parent)
    , m_store(&store) {}

void LaunchSync::authStateChanged(const QString& status, const QString& userNo) {
    // A loading status is neither acted on nor recorded, so the first settled state always counts
    // as a change.
    if (status == AUTH_STATUS_LOADING)
        return;
    std::pair<QString, QString> state{status, userNo};
    if (m_last == state)
        return;
    m_last = std::move(state);
    if (!m_store)
        return;
    // An empty user number means signed out and syncs the "anon" configuration.
    const std::optional<QString> user = userNo.isEmpty() ? std::nullopt : std::optional<QString>(userNo);
    fireAndForget(m_store->sync(user), QStringLiteral("launch sync"));
}

} // namespace kiwa::core
