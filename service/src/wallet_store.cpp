/*
 * Keeps each user's shell balance and debt in the wallets table and appends every movement to
 * wallet_ledger. credit is the only shown path that moves the balance: it refuses non-positive
 * amounts, returns early for a reference already in the ledger, makes sure a wallet row exists,
 * books the income, lets it pay down debt, then writes both totals back. setDebt only overwrites
 * the debt. transactions and earnedSince read the ledger back, one as pages of records and one as
 * a sum of income since a time.
 */
#include "wallet_store.h"

#include "clock.h"
#include "common.h"
#include "database.h"

#include <algorithm>

namespace kiwa::service {

// A user with no wallet row reads as zero balance and zero debt, so readers need not call
// ensureWallet first.
WalletState WalletStore::state(const QString& userNo) const {
    const auto row = db_.one(u"SELECT balance, debt FROM wallets WHERE user_no = ?"_s, {userNo});
    if (!row)
        return {};
    return {row->value(0).toLongLong(), row->value(1).toLongLong()};
}

// INSERT OR IGNORE leaves an existing row, with its balance and debt, untouched; only the first
// call for a user creates the zeroed row.
void WalletStore::ensureWallet(const QString& userNo) {
    db_.exec(u"INSERT OR IGNORE INTO wallets (user_no, balance, debt) VALUES (?, 0, 0)"_s, {userNo});
}

// Writes one ledger row. An empty missionCode or spaceNo is stored as SQL NULL, which transactions
// leaves out of its records and earnedSince never matches. created_at comes from clock_, not from
// system time.
void WalletStore::book(const Movement& m, qint64 balanceAfter) {
    auto nullable = [](const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    db_.exec(u"INSERT INTO wallet_ledger (user_no, amount, balance_after, ref_type, ref_id, mission_code, "
             u"space_no, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
             {m.userNo, m.amount, balanceAfter, m.refType, m.refId, nullable(m.missionCode),
              nullable(m.spaceNo), clock_.nowMs()});
}

bool WalletStore::credit(const Movement& m) {
    // A zero or negative amount is refused with business code 42006 before anything is read or
    // written.
    if (m.amount <= 0)
        throw ApiError::biz(42006, u"amount must be positive"_s);
    // The duplicate check on (user_no, ref_type, ref_id) runs before any write, so a repeated
    // credit returns false and leaves balance, debt and ledger unchanged.
    if (db_.one(u"SELECT 1 FROM wallet_ledger WHERE user_no = ? AND ref_type = ? AND ref_id = ?"_s,
                {m.userNo, m.refType, m.refId}))
        return false;
    ensureWallet(m.userNo);
    WalletState w = state(m.userNo);
    w.balance += m.amount;
    // The income row records the balance before any debt offset: with balance 10 and debt 30, a
    // credit of 50 books balance_after 60 here.
    book(m, w.balance);
    // Continuing the example, offset = min(30, 50) = 30, leaving balance 30 and debt 0, plus a
    // DEBT_OFFSET row of -30 whose ref_id is the credit's "refType:refId". A zero or negative debt
    // gives no offset and no extra row.
    const qint64 offset = std::min(w.debt, m.amount);
    if (offset > 0) {
        w.balance -= offset;
        w.debt -= offset;
        book({m.userNo, -offset, u"DEBT_OFFSET"_s, m.refType + u':' + m.refId, {}, {}}, w.balance);
    }
    // Both totals are written in one update, after both ledger rows.
    db_.exec(u"UPDATE wallets SET balance = ?, debt = ? WHERE user_no = ?"_s, {w.balance, w.debt, m.userNo});
    return true;
}

// Replaces the debt outright instead of adding to it, and leaves the balance as it is.
void WalletStore::setDebt(const QString& userNo, qint64 debt) {
    ensureWallet(userNo);
    db_.exec(u"UPDATE wallets SET debt = ? WHERE user_no = ?"_s, {debt, userNo});
}

// page counts from zero: page 2 with size 20 skips 40 rows, the product taken in qint64. total
// counts every ledger row of the user, whatever the page.
QJsonObject WalletStore::transactions(const QString& userNo, int page, int size) const {
    const auto total = db_.one(u"SELECT COUNT(*) FROM wallet_ledger WHERE user_no = ?"_s, {userNo});
    QJsonArray records;
    for (const Row& r :
         db_.select(u"SELECT id, amount, balance_after, ref_type, mission_code, space_no, created_at "
                    u"FROM wallet_ledger WHERE user_no = ? ORDER BY id DESC LIMIT ? OFFSET ?"_s,
                    {userNo, size, qint64(page) * size})) {
        // The row id is returned as a string; missionCode and spaceNo are added only when the
        // column is not NULL.
        QJsonObject o{{u"id"_s, r.value(0).toString()},
                      {u"amount"_s, r.value(1).toLongLong()},
                      {u"balanceAfter"_s, r.value(2).toLongLong()},
                      {u"refType"_s, r.value(3).toString()},
                      {u"createdAt"_s, isoTime(r.value(6).toLongLong())}};
        if (!r.value(4).isNull())
            o.insert(u"missionCode"_s, r.value(4).toString());
        if (!r.value(5).isNull())
            o.insert(u"spaceNo"_s, r.value(5).toString());
        records.append(o);
    }
    // A missing count row reads as a total of 0.
    return {{u"total"_s, total ? total->value(0).toLongLong() : 0}, {u"records"_s, records}};
}

// Sums only positive amounts at or after sinceMs for this island, so DEBT_OFFSET rows (negative,
// no space) never reduce it; COALESCE turns an empty match into 0.
qint64 WalletStore::earnedSince(const QString& userNo, const QString& spaceNo, qint64 sinceMs) const {
    const auto row =
        db_.one(u"SELECT COALESCE(SUM(amount), 0) FROM wallet_ledger WHERE user_no = ? AND space_no = ? "
                u"AND amount > 0 AND created_at >= ?"_s,
                {userNo, spaceNo, sinceMs});
    return row ? row->value(0).toLongLong() : 0;
}

} // namespace kiwa::service
