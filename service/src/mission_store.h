#pragma once
// The missions engine, per island: both members chatting on a day (DAILY_MUTUAL, daily), both members
// aboard (PAIR_SUCCESS, once per island), the first reminder and the first notebook page
// (FIRST_REMINDER, FIRST_NOTEBOOK, once per user: a second island shows them as earned elsewhere), and
// the streak of consecutive mutual days. A completed mission pays its reward at once through the
// wallet; the reward's ledger reference is the mission and its period, so it is paid exactly once.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kiwa::service {

class Clock;
class Database;
class WalletStore;

inline constexpr qint64 kDailyMutualReward = 10;
inline constexpr qint64 kPairReward = 50;
inline constexpr qint64 kFirstReminderReward = 50;
inline constexpr qint64 kFirstNotebookReward = 50;

class MissionStore {
public:
    MissionStore(Database& db, const Clock& clock, WalletStore& wallet)
        : db_(db)
        , clock_(clock)
        , wallet_(wallet) {}

    // A message a user sent (inside the send's transaction). Only an island's group chat counts.
    void onMessageSent(const QString& conversationId, const QString& userNo);
    // A one-time mission done by the user on this island (FIRST_REMINDER, FIRST_NOTEBOOK).
    void completeOnce(const QString& userNo, const QString& spaceNo, const QString& code);
    // A user's first use of an agent tool in one of an island's chats (its group chat or the user's
    // private chat with its agent) completes that one-time mission there; other chats count nothing.
    void onToolUsed(const QString& conversationId, const QString& userNo, const QString& code);
    // {islands: [{spaceNo, todayEarned, streakDays, missions}]} for the user's current islands.
    // Settles pairing first, so an island whose partner just arrived shows (and pays) it.
    QJsonObject overview(const QString& userNo);
    // Pays the pairing reward on every island of the user where both are aboard (once each).
    void settlePairings(const QString& userNo);

    // The service's calendar day (+08:00) of an instant, as "yyyy-MM-dd".
    static QString dayKey(qint64 epochMs);

private:
    void settlePairing(const QString& spaceNo);
    bool markDone(const QString& spaceNo, const QString& userNo, const QString& code, const QString& period);
    bool isDone(const QString& spaceNo, const QString& userNo, const QString& code,
                const QString& period) const;
    int streakDays(const QString& spaceNo, const QString& userNo) const;
    QJsonObject island(const QString& spaceNo, const QString& userNo) const;
    QJsonObject mission(const QString& spaceNo, const QString& userNo, const QString& code) const;
    QStringList activeMembers(const QString& spaceNo) const;

    Database& db_;
    const Clock& clock_;
    WalletStore& wallet_;
};

} // namespace kiwa::service
