#pragma once

// The user's friends as the add-friends screens see them: search by Kiwa ID or phone number, the
// requests received and sent (one list, newest first) with the unseen badge, and what can be done
// with a request or a found person (apply, accept, ignore, dismiss). Accepting makes an island: the
// island list is refreshed and the user is taken to its group chat. A failed call says why in the
// text the user reads; a rate limit counts its wait down, second by second, on the session's clock.

#include "core/friend/friend_api.h"
#include "core/result.h"
#include "core/space/space_records.h"
#include "core/text_lookup.h"
#include "friend_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace kiwa::core {
class Analytics;
class Clock;
class HttpClient;
class KvStore;
class Navigator;
class Timer;
} // namespace kiwa::core

namespace kiwa::social {

struct FriendStoreDeps {
    core::HttpClient* http = nullptr;
    core::KvStore* storage = nullptr; // the seen request id
    core::Clock* clock = nullptr;     // the rate limit's countdown
    core::Navigator* navigator = nullptr;
    core::Analytics* analytics = nullptr; // may be null
    core::TextLookup translate;
    // The island list is stale: a new island was made (refreshes it).
    std::function<void()> islandsChanged;
    // How many islands the user has (the landing hub leaves once there is one).
    std::function<int()> islandCount;
};

class FriendStore : public QObject {
    Q_OBJECT
    // The requests tab's rows: requestId, userNo, nickname, kiwaNo, avatar, status, outgoing,
    // conversationId.
    Q_PROPERTY(QVariantList requestRows READ requestRows NOTIFY requestsChanged)
    Q_PROPERTY(bool inboxLoaded READ inboxLoaded NOTIFY requestsChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY requestsChanged)
    Q_PROPERTY(int unseenPendingCount READ unseenPendingCount NOTIFY badgeChanged)
    Q_PROPERTY(SearchState searchState READ searchState NOTIFY searchChanged)
    // The person found: userNo, nickname, kiwaNo, avatar, friends (already friends), conversationId;
    // empty when the search found nobody.
    Q_PROPERTY(QVariantMap searchCard READ searchCard NOTIFY searchChanged)
    // What the search says besides a card ("User not found", a hint, a failure), "" when nothing.
    Q_PROPERTY(QString searchMessage READ searchMessage NOTIFY searchChanged)
    // Seconds left of a rate limit (0 when none).
    Q_PROPERTY(int waitSeconds READ waitSeconds NOTIFY waitChanged)
    // The Kiwa IDs and phone numbers a request was just sent to.
    Q_PROPERTY(QStringList appliedTo READ appliedTo NOTIFY appliedChanged)
    // Shells each side earns for a friend added (the guide line).
    Q_PROPERTY(int pairReward READ pairReward CONSTANT)
public:
    enum class SearchState { Idle, Searching, Done };
    Q_ENUM(SearchState)

    explicit FriendStore(FriendStoreDeps deps, QObject* parent = nullptr);
    ~FriendStore() override;

    QVariantList requestRows() const;
    bool inboxLoaded() const { return m_inboxLoaded; }
    int pendingCount() const { return m_pending.pending; }
    int unseenPendingCount() const;
    SearchState searchState() const { return m_searchState; }
    QVariantMap searchCard() const { return m_searchCard; }
    QString searchMessage() const { return m_searchMessage; }
    int waitSeconds() const { return m_waitSeconds; }
    QStringList appliedTo() const { return m_appliedTo; }
    int pairReward() const { return core::PAIR_REWARD_SHELLS; }

    // Received and sent requests together; a failing sent list counts as empty.
    Q_INVOKABLE void refreshInbox();
    Q_INVOKABLE void search(const QString& input);
    Q_INVOKABLE void clearSearch();
    // A request to the person found by Kiwa ID (`kiwaNo`) or phone number (`phone`).
    Q_INVOKABLE void apply(const QString& kiwaNo, const QString& phone);
    // A request to whoever `target` names; a sent one shows in appliedTo by its token, number or phone.
    void applyTo(const core::FriendRequestTarget& target);
    Q_INVOKABLE void accept(qint64 requestId);
    // The row's remove button: an incoming pending request is ignored, any other row dismissed.
    Q_INVOKABLE void remove(qint64 requestId);
    // The requests tab was shown: its pending requests count as seen.
    Q_INVOKABLE void markRequestsSeen();
    // Opens the group chat of an island the user shares with the person.
    Q_INVOKABLE void openChat(const QString& conversationId);
    // The friend profile with the route's parameters (nickname, kiwaNo, applyKiwaNo, token, …).
    // `replace`: in place of the screen on top (the scanner).
    Q_INVOKABLE void openProfile(const QVariantMap& params, bool replace = false);
    // The hub shown as a new user's first screen steps aside (back, else to the home) once the user
    // has an island; false while they have none.
    Q_INVOKABLE bool leaveLandingIfSettled();
    // The user's QR code, the scanner and the suggestion settings.
    Q_INVOKABLE void openMyQr();
    Q_INVOKABLE void openScan();
    Q_INVOKABLE void openSuggestionSettings();
    Q_INVOKABLE void reportProfileShow(const QString& source);
    // The hub was opened (how, and whether with an invite), and its requests tab first shown.
    Q_INVOKABLE void reportHubShow(const QString& entry, const QString& arrival, bool hasToken);
    Q_INVOKABLE void reportRequestsShown();
    // A scan's outcome for the analytics: source "camera" or "album", result "token", "self", "foreign".
    void reportScan(const QString& source, const QString& result);
    // The profile of a request's person, with what fits the request: its island when accepted, the
    // number to apply with again when it expired, the request itself when it waits for the user.
    Q_INVOKABLE void openRequestProfile(qint64 requestId);
    // Signed out: everything but the seen id goes.
    void invalidate();

    // The calls behind the invokables, for whoever awaits them.
    QCoro::Task<void> loadInbox();
    QCoro::Task<bool> runSearch(QString input);
    QCoro::Task<bool> runApply(core::FriendRequestTarget target);
    QCoro::Task<bool> runAccept(qint64 requestId);
    QCoro::Task<bool> runRemove(qint64 requestId);

Q_SIGNALS:
    void requestsChanged();
    // The unseen count moved (new requests, or the requests were seen).
    void badgeChanged();
    void searchChanged();
    void waitChanged();
    void appliedChanged();
    // A short message for a toast (a failed accept or request).
    void notice(const QString& text);

private:
    QString textOf(const core::Error& error);
    void startWait(int seconds);
    void tickWait();
    std::optional<qint64> seenPendingId() const;
    const RequestRow* rowOf(qint64 requestId) const;

    FriendStoreDeps m_deps;
    QList<core::FriendInboxItem> m_incoming, m_outgoing;
    QList<RequestRow> m_rows;
    PendingSummary m_pending;
    // The seen id as last stored (or meant to be, when storage fails): read once.
    mutable std::optional<std::optional<qint64>> m_seenPendingId;
    bool m_inboxLoaded = false;
    SearchState m_searchState = SearchState::Idle;
    QVariantMap m_searchCard;
    QString m_searchMessage;
    int m_searchGeneration = 0;
    int m_waitSeconds = 0;
    std::unique_ptr<core::Timer> m_waitTimer;
    QStringList m_appliedTo;
    bool m_requestsImpressionSent = false;
};

} // namespace kiwa::social
