#pragma once

// Opening a tapped link in a chat message. Addresses on the product's own domains open at once in the
// system browser; any other address first shows the third-party warning and, on Continue, is checked
// with the service (at most LINK_CHECK_TIMEOUT_MS on the injected clock) before it opens. The service's
// answers are remembered per address for the rest of the run, so a link is checked once.
//
//   MessageLinkOpenerDeps deps;
//   deps.checkLink = [api](QString url, std::optional<QString> id) { return api->checkLink(url, id); };
//   deps.cache = environment.linkChecks(); deps.clock = &clock; deps.trustedSuffixes = ...;
//   deps.openUrl = ...; deps.confirm = ...; deps.showNotice = ...;
//   MessageLinkOpener opener(std::move(deps));
//   opener.pressMessageLink(url, messageId);      // trusted: opens; else deps.confirm(address, id)
//   opener.continueMessageLink(address, id);      // the warning's Continue

#include "core/app_config.h"
#include "core/records.h"
#include "core/result.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace kiwa::core {
class Clock;
}

namespace kiwa::messaging {

inline constexpr qint64 LINK_CHECK_TIMEOUT_MS = 15'000;

// The web domains whose links open without the warning (a deployment setting). Defaults are the
// product's domains; a QSettings group "links" with keys productDomain and brandDomain overrides them.
struct TrustedLinkDomains {
    QString productDomain = QStringLiteral("kiwa.cn");
    QString brandDomain = QStringLiteral("kiwa.chat"); // trusted in the overseas market build only

    static TrustedLinkDomains fromSettings(const QSettings& settings);
};

// The trusted host suffixes of a market region's build: the product domain, plus the brand domain
// overseas.
QStringList trustedHostSuffixes(core::MarketRegion region, const TrustedLinkDomains& domains = {});

// True when `host` (trimmed, lower-cased, without a ":port" ending and a final ".") is one of the
// suffixes or a subdomain of one; a host with an empty label is never trusted.
bool isTrustedHost(const QString& host, const QStringList& suffixes);

// The service's allow answers per address, kept for the rest of the run.
class LinkCheckCache {
public:
    std::optional<bool> answer(const QString& url) const;
    void remember(const QString& url, bool allowed);

private:
    QHash<QString, bool> m_answers;
};

using LinkCheckFn = std::function<QCoro::Task<core::Result<core::ImLinkCheckResponse>>(
    QString url, std::optional<QString> messageId)>;

// The remembered answer, else the service's; an answer is remembered whenever it arrives (also after
// the caller stopped waiting), a failure never is.
QCoro::Task<core::Result<bool>> checkLinkCached(std::shared_ptr<LinkCheckCache> cache, LinkCheckFn checkLink,
                                                QString url, std::optional<QString> messageId);

// A "mailto:" link (any case) with a recipient, as the address to hand the mail program; else empty.
std::optional<QUrl> mailLinkAddress(const QString& text);

struct MessageLinkOpenerDeps {
    LinkCheckFn checkLink;                 // empty: every check fails
    std::shared_ptr<LinkCheckCache> cache; // shared by the chat screens; one is made when empty
    core::Clock* clock = nullptr;          // measures the check's time limit; outlives the opener
    QStringList trustedSuffixes;
    // The system browser; what it reports is ignored.
    std::function<void(const QUrl&)> openUrl;
    // Shows the third-party warning for the normalised address; its Continue calls continueMessageLink.
    std::function<void(const QString& address, const QString& messageId)> confirm;
    // A toast by its text key ("chat.linkOpenFailed", "chat.linkCheckFailed").
    std::function<void(const QString& key)> showNotice;
};

class MessageLinkOpener {
public:
    explicit MessageLinkOpener(MessageLinkOpenerDeps deps);
    // Checks still running go on (their answers are remembered) but open and show nothing.
    ~MessageLinkOpener();
    MessageLinkOpener(const MessageLinkOpener&) = delete;
    MessageLinkOpener& operator=(const MessageLinkOpener&) = delete;

    // A tapped link of message `messageId` ("" when the row has none yet).
    void pressMessageLink(const QString& url, const QString& messageId);
    // The warning's Continue for an address pressMessageLink handed to `confirm`; ignored while a Continue
    // on the same address still waits for its answer.
    void continueMessageLink(const QString& address, const QString& messageId);

private:
    struct Shared;
    struct Attempt;
    static QCoro::Task<void> runCheck(std::shared_ptr<Shared> shared, std::shared_ptr<Attempt> attempt,
                                      QUrl target, QString address, std::optional<QString> messageId);
    static void settle(const std::shared_ptr<Shared>& shared, Attempt& attempt, const QUrl& target,
                       std::optional<bool> allowed);

    std::shared_ptr<Shared> m_shared;
};

} // namespace kiwa::messaging
