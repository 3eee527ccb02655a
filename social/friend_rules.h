#pragma once

// The friend feature's pure rules: reading a share token out of a link or a pasted text, the request
// rows of the requests tab, the unseen-requests badge and what a failed friend call tells the user.

#include "core/friend/friend_records.h"
#include "core/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::social {

// A share token: 16 to 32 characters of digits 2-9 and letters other than I, L and O (either case).
bool isShareToken(const QString& text);

// The token of a bare token or of an invite address ".../f/<token>" (also ".../app/f/<token>") found
// anywhere in `text`; nullopt when there is none.
std::optional<QString> parseShareToken(const QString& text);

// Where an invite was shared from, carried by the link's "share" query: the hub's share button
// ("hw") and sheet ("hs") and copied text ("hc"), the QR page's ("qw", "qs", "qc"), a suggestion's
// ("rw", "rs", "rc", followed by "." and the suggestion id).
namespace share_form {
inline constexpr QLatin1String HUB_WECHAT{"hw"}, HUB_SHEET{"hs"}, HUB_COPY{"hc"};
inline constexpr QLatin1String QR_WECHAT{"qw"}, QR_SHEET{"qs"}, QR_COPY{"qc"};
inline constexpr QLatin1String RECO_WECHAT{"rw"}, RECO_SHEET{"rs"}, RECO_COPY{"rc"};
} // namespace share_form

// A suggestion's form: the base form, "." and the suggestion id.
QString recoShareForm(QLatin1String base, qint64 suggestionId);

// `link` with "share=<form>" added ("&" when it has a query already, else "?"); an empty link or
// form leaves the link as it is.
QString appendShareAttribution(const QString& link, const QString& form);

// The "share" value of a link or pasted text: 1 to 64 letters, digits, ".", "_" or "-"; nullopt when
// absent or malformed.
std::optional<QString> parseShareAttribution(const QString& text);

// The text sent to a friend: the share command with its link replaced by the attributed one; the
// attributed link is appended when the command does not carry the link.
QString inviteMessage(const QString& command, const QString& link, const QString& attributedLink);

// What a decoded code is to the scanner: not ours at all, the user's own invite, or someone's invite.
enum class ScanKind { Foreign, Self, Token };
ScanKind classifyScanResult(const QString& code, const QString& ownToken);
// The first code that is an invite (the user's own included), else the first code; "" for none.
QString pickScanCandidate(const QStringList& codes, const QString& ownToken);

// One row of the requests tab: an incoming or an outgoing request.
struct RequestRow {
    core::FriendInboxItem item;
    bool outgoing = false;
};

// Incoming and outgoing requests in one list, newest first.
QList<RequestRow> mergeRequestRows(const QList<core::FriendInboxItem>& incoming,
                                   const QList<core::FriendInboxItem>& outgoing);

// The pending count and the highest pending id of an inbox.
struct PendingSummary {
    int pending = 0;
    std::optional<qint64> latestPendingId;
};
PendingSummary summarizePending(const QList<core::FriendInboxItem>& inbox);

// The pending requests the user has not looked at yet: all of them when nothing was seen, none when
// the newest pending one was seen already.
int unseenPendingCount(const PendingSummary& summary, std::optional<qint64> seenMaxId);

// Suggestions as the hub lists them: "RECOMMENDED" first, then "INVITING", each kept in its order.
QList<core::FriendRecommendationItem> sortRecommendations(QList<core::FriendRecommendationItem> items);

// The suggestions the user has not seen: "RECOMMENDED" ones above the seen id (all when none is
// stored); none while suggestions are switched off.
int unseenRecoCount(const QList<core::FriendRecommendationItem>& items, std::optional<qint64> seenMaxId,
                    bool enabled);

// What the user is told of a failed friend call: a text key with its parameters, or the service's
// own message; a rate limit also says how long to wait.
struct FriendErrorText {
    QString key;     // "" when `message` is the service's own text
    QString message; // the service's text
    int retryAfterSeconds = 0;
};
FriendErrorText mapFriendError(const core::Error& error);

} // namespace kiwa::social
