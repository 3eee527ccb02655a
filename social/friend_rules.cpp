#include "friend_rules.h"

#include <QRegularExpression>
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
