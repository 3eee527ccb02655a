#pragma once

// The friend feature's pure rules: reading a share token out of a link or a pasted text, the request
// rows of the requests tab, the unseen-requests badge and what a failed friend call tells the user.

#include "core/friend/friend_records.h"
#include "core/result.h"

#include <QList>
#include <QString>
#include <optional>

namespace kiwa::social {

// A share token: 16 to 32 characters of digits 2-9 and letters other than I, L and O (either case).
bool isShareToken(const QString& text);

// The token of a bare token or of an invite address ".../f/<token>" (also ".../app/f/<token>") found
// anywhere in `text`; nullopt when there is none.
std::optional<QString> parseShareToken(const QString& text);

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

// What the user is told of a failed friend call: a text key with its parameters, or the service's
// own message; a rate limit also says how long to wait.
struct FriendErrorText {
    QString key;     // "" when `message` is the service's own text
    QString message; // the service's text
    int retryAfterSeconds = 0;
};
FriendErrorText mapFriendError(const core::Error& error);

} // namespace kiwa::social
