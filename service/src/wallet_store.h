#pragma once
// Shells per user: the balance, the debt a refunded purchase leaves behind, and the ledger of every
// movement. Each movement carries a reference (an order, a mission period) that is unique per user and
// kind, so crediting the same thing twice changes nothing: retries and races are safe by construction.
// Amounts are whole shells (integers) everywhere.

#include <QJsonObject>
#include <QString>

namespace kiwa::service {

class Clock;
class Database;

struct Movement {
    QString userNo;
    qint64 amount = 0; // positive: income; negative: spending
    QString refType;   // MISSION_PROGRESS, PAIR_BACKFILL, RECHARGE_ORDER, ADMIN_GRANT, ...
    QString refId;     // unique per user and kind
    QString missionCode;
    QString spaceNo;
};

struct WalletState {
    qint64 balance = 0;
    qint64 debt = 0;
};

class WalletStore {
public:
    WalletStore(Database& db, const Clock& clock)
        : db_(db)
        , clock_(clock) {}

    WalletState state(const QString& userNo) const;
    // Books an income (inside the caller's transaction). Earned shells pay off a debt first, with a
    // DEBT_OFFSET row of their own. False when this reference was already booked.
    bool credit(const Movement& movement);
    void setDebt(const QString& userNo, qint64 debt);
    // {total, records} newest first.
    QJsonObject transactions(const QString& userNo, int page, int size) const;
    // Shells this user earned on this island since the start of the day that holds `sinceMs`.
    qint64 earnedSince(const QString& userNo, const QString& spaceNo, qint64 sinceMs) const;

private:
    void ensureWallet(const QString& userNo);
    void book(const Movement& movement, qint64 balanceAfter);

    Database& db_;
    const Clock& clock_;
};

} // namespace kiwa::service
