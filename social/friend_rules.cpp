#include "friend_rules.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace kiwa::social {

namespace {

constexpr int SHARE_TOKEN_MIN = 16;
constexpr int SHARE_TOKEN_MAX = 32;
constexpr int DEFAULT_RETRY_AFTER_S = 30;

bool isTokenChar(QChar c) {
    if (c >= u'2' && c <= u'9')
        return true;
    const QChar upper = c.toUpper();
    return upper >= u'A' && upper <= u'Z' && upper != u'I' && upper != u'L' && upper != u'O' &&
           c.unicode() < 128;
}

} // namespace

bool isShareToken(const QString& text) {
    return text.size() >= SHARE_TOKEN_MIN && text.size() <= SHARE_TOKEN_MAX &&
           std::all_of(text.begin(), text.end(), isTokenChar);
}

std::optional<QString> parseShareToken(const QString& text) {
    const QString trimmed = text.trimmed();
    if (isShareToken(trimmed))
        return trimmed;
    // "f/<token>" at the start or after a "/", maybe after an "app" segment, the token not running on
    // into more letters or digits (a "0" or an "l" inside means it is no token of ours).
    static const QRegularExpression address(
        QStringLiteral("(?:^|/)(?:app/)?f/([2-9A-HJKMNP-Za-hjkmnp-z]{16,32})(?![0-9A-Za-z])"));
    const QRegularExpressionMatch match = address.match(trimmed);
    if (match.hasMatch())
        return match.captured(1);
    return std::nullopt;
}

QString recoShareForm(QLatin1String base, qint64 suggestionId) {
    return QString(base) + QLatin1Char('.') + QString::number(suggestionId);
}

QString appendShareAttribution(const QString& link, const QString& form) {
    if (link.isEmpty() || form.isEmpty())
        return link;
    const QChar joiner = link.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return link + joiner + QStringLiteral("share=") + QString::fromLatin1(QUrl::toPercentEncoding(form));
}

std::optional<QString> parseShareAttribution(const QString& text) {
    static const QRegularExpression share(QStringLiteral("[?&]share=([A-Za-z0-9._-]{1,64})(?=$|[&#\\s])"));
    const QRegularExpressionMatch match = share.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QString inviteMessage(const QString& command, const QString& link, const QString& attributedLink) {
    if (!link.isEmpty() && command.contains(link))
        return QString(command).replace(link, attributedLink);
    if (command.isEmpty())
        return attributedLink;
    return command + QLatin1Char(' ') + attributedLink;
}

ScanKind classifyScanResult(const QString& code, const QString& ownToken) {
    const std::optional<QString> token = parseShareToken(code);
    if (!token)
        return ScanKind::Foreign;
    return !ownToken.isEmpty() && *token == ownToken ? ScanKind::Self : ScanKind::Token;
}

QString pickScanCandidate(const QStringList& codes, const QString& ownToken) {
    for (const QString& code : codes) {
        if (classifyScanResult(code, ownToken) != ScanKind::Foreign)
            return code;
    }
    return codes.isEmpty() ? QString() : codes.first();
}

QList<core::FriendRecommendationItem> sortRecommendations(QList<core::FriendRecommendationItem> items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const bool aFirst = a.status == QLatin1String(core::FRIEND_RECO_RECOMMENDED);
        const bool bFirst = b.status == QLatin1String(core::FRIEND_RECO_RECOMMENDED);
        return aFirst && !bFirst;
    });
    return items;
}

int unseenRecoCount(const QList<core::FriendRecommendationItem>& items, std::optional<qint64> seenMaxId,
                    bool enabled) {
    if (!enabled)
        return 0;
    return int(std::count_if(items.begin(), items.end(), [&](const auto& item) {
        return item.status == QLatin1String(core::FRIEND_RECO_RECOMMENDED) &&
               (!seenMaxId || qint64(item.id) > *seenMaxId);
    }));
}

QList<RequestRow> mergeRequestRows(const QList<core::FriendInboxItem>& incoming,
                                   const QList<core::FriendInboxItem>& outgoing) {
    QList<RequestRow> rows;
    rows.reserve(incoming.size() + outgoing.size());
    for (const auto& item : incoming)
        rows.append({item, false});
    for (const auto& item : outgoing)
        rows.append({item, true});
    // ISO-8601 UTC texts of one format order as their times do.
    std::stable_sort(rows.begin(), rows.end(), [](const RequestRow& a, const RequestRow& b) {
        return a.item.createdAt > b.item.createdAt;
    });
    return rows;
}

PendingSummary summarizePending(const QList<core::FriendInboxItem>& inbox) {
    PendingSummary summary;
    for (const auto& item : inbox) {
        if (item.status != QLatin1String(core::FRIEND_REQUEST_PENDING))
            continue;
        ++summary.pending;
        const auto id = qint64(item.requestId);
        summary.latestPendingId = std::max(summary.latestPendingId.value_or(id), id);
    }
    return summary;
}

int unseenPendingCount(const PendingSummary& summary, std::optional<qint64> seenMaxId) {
    if (summary.pending <= 0 || !summary.latestPendingId)
        return 0;
    if (seenMaxId && *summary.latestPendingId <= *seenMaxId)
        return 0;
    return summary.pending;
}

FriendErrorText mapFriendError(const core::Error& error) {
    if (!error.isApiResponseError())
        return {QStringLiteral("common.loadFailed"), {}, 0};
    switch (*error.code) {
    case core::friend_error::RATE_LIMITED: {
        const int seconds = error.data.toObject().value(QStringLiteral("retryAfterSeconds")).toInt(0);
        return {QStringLiteral("addFriends.rateLimited"), {}, seconds > 0 ? seconds : DEFAULT_RETRY_AFTER_S};
    }
    case core::friend_error::REQUEST_LIMIT_REACHED:
        return {QStringLiteral("addFriends.limitReached"), {}, 0};
    case core::friend_error::ALREADY_FRIENDS:
        return {QStringLiteral("addFriends.alreadyFriends"), {}, 0};
    case core::friend_error::REVERSE_PENDING_EXISTS:
        return {QStringLiteral("addFriends.reversePending"), {}, 0};
    case core::friend_error::TOKEN_INVALID:
        return {QStringLiteral("addFriends.tokenInvalid"), {}, 0};
    default:
        return {{}, error.message, 0};
    }
}

} // namespace kiwa::social
