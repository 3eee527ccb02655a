#include "link_opening.h"

#include "core/clock.h"
#include "messaging/rows/message_links.h"

#include <QRegularExpression>
#include <QSet>
#include <QSettings>

namespace kiwa::messaging {

namespace {

const QString LINK_OPEN_FAILED = QStringLiteral("chat.linkOpenFailed");
const QString LINK_CHECK_FAILED = QStringLiteral("chat.linkCheckFailed");

// Labels of a host or suffix as compared: trimmed, lower-cased, without a ":port" ending and one final
// "."; nothing when a label is empty (".kiwa.cn", "a..kiwa.cn", "kiwa.cn..", "").
std::optional<QStringList> hostLabels(const QString& raw) {
    static const QRegularExpression portEnding(QStringLiteral(":\\d*$"));
    QString host = raw.trimmed().toLower();
    host.remove(portEnding);
    if (host.endsWith(u'.'))
        host.chop(1);
    const QStringList labels = host.split(u'.');
    for (const QString& label : labels) {
        if (label.isEmpty())
            return std::nullopt;
    }
    return labels;
}

} // namespace

TrustedLinkDomains TrustedLinkDomains::fromSettings(const QSettings& settings) {
    TrustedLinkDomains domains;
    auto read = [&](const char* key, QString& slot) {
        const QString v = settings.value(QStringLiteral("links/") + QLatin1String(key)).toString().trimmed();
        if (!v.isEmpty())
            slot = v;
    };
    read("productDomain", domains.productDomain);
    read("brandDomain", domains.brandDomain);
    return domains;
}

QStringList trustedHostSuffixes(core::MarketRegion region, const TrustedLinkDomains& domains) {
    QStringList suffixes{domains.productDomain};
    if (region == core::MarketRegion::Overseas)
        suffixes.append(domains.brandDomain);
    return suffixes;
}

bool isTrustedHost(const QString& host, const QStringList& suffixes) {
    const auto labels = hostLabels(host);
    if (!labels)
        return false;
    for (const QString& suffix : suffixes) {
        const auto tail = hostLabels(suffix);
        if (!tail || tail->size() > labels->size())
            continue;
        if (labels->mid(labels->size() - tail->size()) == *tail)
            return true;
    }
    return false;
}

std::optional<bool> LinkCheckCache::answer(const QString& url) const {
    const auto it = m_answers.constFind(url);
    if (it == m_answers.constEnd())
        return std::nullopt;
    return *it;
}

void LinkCheckCache::remember(const QString& url, bool allowed) {
    m_answers.insert(url, allowed);
}

QCoro::Task<core::Result<bool>> checkLinkCached(std::shared_ptr<LinkCheckCache> cache, LinkCheckFn checkLink,
                                                QString url, std::optional<QString> messageId) {
    if (const auto known = cache->answer(url))
        co_return *known;
    if (!checkLink)
        co_return core::Error::network(QStringLiteral("no link check"));
    QCoro::Task<core::Result<core::ImLinkCheckResponse>> task = checkLink(url, messageId);
    const core::Result<core::ImLinkCheckResponse> reply = co_await task;
    if (!reply.ok())
        co_return reply.error();
    const bool allowed = reply->allow;
    cache->remember(url, allowed);
    co_return allowed;
}

// What the opener's running checks reach: its deps while it lives.
struct MessageLinkOpener::Shared {
    MessageLinkOpenerDeps deps;
    bool alive = true;
    QSet<QString> waiting; // addresses whose Continue is still waiting for its answer
};

// One Continue: settled by the first of the answer and the time limit.
struct MessageLinkOpener::Attempt {
    QString address;
    bool settled = false;
    core::TimerId timer = 0;
};

MessageLinkOpener::MessageLinkOpener(MessageLinkOpenerDeps deps)
    : m_shared(std::make_shared<Shared>()) {
    if (!deps.cache)
        deps.cache = std::make_shared<LinkCheckCache>();
    m_shared->deps = std::move(deps);
}

MessageLinkOpener::~MessageLinkOpener() {
    m_shared->alive = false;
}

std::optional<QUrl> mailLinkAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return std::nullopt;
    const QUrl url(QStringLiteral("mailto:") + trimmed.mid(7), QUrl::StrictMode);
    // Someone to write to: "mailto:" alone or with only a query has no recipient.
    if (!url.isValid() || url.path().trimmed().isEmpty() || !url.path().contains(u'@'))
        return std::nullopt;
    return url;
}

void MessageLinkOpener::pressMessageLink(const QString& url, const QString& messageId) {
    const MessageLinkOpenerDeps& deps = m_shared->deps;
    // A mail link leaves for the mail program, as the shell's opener allows "mailto:" addresses: there
    // is no third-party page to warn about or to check.
    if (const auto mail = mailLinkAddress(url)) {
        if (deps.openUrl)
            deps.openUrl(*mail);
        return;
    }
    const auto address = normalizeUrl(url);
    if (!address) {
        if (deps.showNotice)
            deps.showNotice(LINK_OPEN_FAILED);
        return;
    }
    const QUrl target(*address, QUrl::StrictMode);
    if (isTrustedHost(target.host(), deps.trustedSuffixes)) {
        if (deps.openUrl)
            deps.openUrl(target);
        return;
    }
    if (deps.confirm)
        deps.confirm(*address, messageId);
}

void MessageLinkOpener::continueMessageLink(const QString& address, const QString& messageId) {
    // The address came back through the view: it is opened only as it parses here.
    const auto normalized = normalizeUrl(address);
    if (!normalized) {
        if (m_shared->deps.showNotice)
            m_shared->deps.showNotice(LINK_OPEN_FAILED);
        return;
    }
    // A second Continue on the same address while the first waits would open the page twice.
    if (m_shared->waiting.contains(*normalized))
        return;
    m_shared->waiting.insert(*normalized);
    const QUrl target(*normalized, QUrl::StrictMode);
    auto attempt = std::make_shared<Attempt>();
    attempt->address = *normalized;
    if (core::Clock* clock = m_shared->deps.clock) {
        std::weak_ptr<Shared> weakShared = m_shared;
        std::weak_ptr<Attempt> weakAttempt = attempt;
        attempt->timer = clock->setTimeout(LINK_CHECK_TIMEOUT_MS, [weakShared, weakAttempt, target] {
            const auto shared = weakShared.lock();
            const auto running = weakAttempt.lock();
            if (shared && running) {
                running->timer = 0;
                settle(shared, *running, target, std::nullopt);
            }
        });
    }
    const std::optional<QString> id = messageId.isEmpty() ? std::nullopt : std::optional<QString>(messageId);
    runCheck(m_shared, attempt, target, *normalized, id);
}

QCoro::Task<void> MessageLinkOpener::runCheck(std::shared_ptr<Shared> shared,
                                              std::shared_ptr<Attempt> attempt, QUrl target, QString address,
                                              std::optional<QString> messageId) {
    QCoro::Task<core::Result<bool>> task =
        checkLinkCached(shared->deps.cache, shared->deps.checkLink, address, messageId);
    const core::Result<bool> allowed = co_await task;
    // The clock outlives the opener, not necessarily a check the opener left running.
    if (shared->alive && attempt->timer != 0 && shared->deps.clock)
        shared->deps.clock->clearTimeout(attempt->timer);
    attempt->timer = 0;
    settle(shared, *attempt, target, allowed.ok() ? std::optional<bool>(*allowed) : std::nullopt);
}

void MessageLinkOpener::settle(const std::shared_ptr<Shared>& shared, Attempt& attempt, const QUrl& target,
                               std::optional<bool> allowed) {
    if (attempt.settled || !shared->alive)
        return;
    attempt.settled = true;
    shared->waiting.remove(attempt.address);
    const MessageLinkOpenerDeps& deps = shared->deps;
    if (allowed == true) {
        if (deps.openUrl)
            deps.openUrl(target);
    } else if (deps.showNotice) {
        deps.showNotice(allowed.has_value() ? LINK_OPEN_FAILED : LINK_CHECK_FAILED);
    }
}

} // namespace kiwa::messaging
