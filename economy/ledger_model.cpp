/*
 * Loads wallet ledger pages and recharge-order pages into QVariant rows ready for QML. PagedRows
 * owns the paging. reload() and reset() bump a generation counter, and load() drops any fetch that
 * returns after the generation moved or after the object died. LedgerModel and
 * RechargeRecordsModel each implement fetch() for one page and word every record through the
 * translator; the ledger also looks up the island partner's name in the conversations store.
 * RechargeRecordsModel can additionally re-read one processing order and replace its row in place.
 */
#include "ledger_model.h"

#include "economy_rules.h"
#include "fire_and_forget.h"
#include "messaging/conversations/conversations_store.h"
#include "wallet/wallet_api.h"

namespace kiwa::economy {

using namespace Qt::StringLiterals;

namespace {

// Only positive amounts gain a sign: 30 becomes "+30", while 0 stays "0" and -30 stays "-30".
QString signedAmount(qint64 amount) {
    return amount > 0 ? u"+"_s + QString::number(amount) : QString::number(amount);
}

// An unknown channel returns an empty key, so orderRow shows the raw channel string instead.
QString channelKey(const QString& channel) {
    if (channel == u"alipay"_s)
        return u"recharge.channelAlipay"_s;
    if (channel == u"wechat"_s)
        return u"recharge.channelWechat"_s;
    if (channel == u"apple"_s)
        return u"recharge.channelApple"_s;
    return {};
}

// Every status other than the three named ones, including unknown ones, reads as closed.
QString statusKey(const QString& clientStatus) {
    if (clientStatus == u"SUCCEEDED"_s)
        return u"recharge.statusFulfilled"_s;
    if (clientStatus == u"PROCESSING"_s)
        return u"recharge.statusProcessing"_s;
    if (clientStatus == u"REFUNDED"_s)
        return u"recharge.statusRefunded"_s;
    return u"recharge.statusClosed"_s;
}

QVariantMap orderRow(const core::RechargeOrderRecord& o, const core::TextLookup& t) {
    // The shown status combines the payment status and the fulfillment status.
    const QString status = core::toClientOrderStatus(o.paymentStatus, o.fulfillmentStatus);
    QString shells = t(u"recharge.recordShells"_s, {{u"shells"_s, o.shellsGranted}});
    if (o.firstCharge)
        shells += u" · "_s + t(u"recharge.firstChargeBadge"_s, {});
    const QString key = channelKey(o.channel);
    // CNY gets the ¥ sign with no gap; any other currency code is followed by a space before the
    // amount.
    const QString currency = o.currencyOrDefault() == u"CNY"_s ? u"¥"_s : o.currencyOrDefault() + u' ';
    // Only a processing order is tappable, and refreshRow() refuses every other row.
    return {{u"orderNo"_s, o.orderNo},
            {u"shellsText"_s, shells},
            {u"status"_s, status},
            {u"statusText"_s, t(statusKey(status), {})},
            {u"channelText"_s, key.isEmpty() ? o.channel : t(key, {})},
            {u"time"_s, o.createdAt},
            {u"amountText"_s, currency + formatYuan(o.amountFen)},
            {u"tappable"_s, status == u"PROCESSING"_s}};
}

} // namespace

void PagedRows::reload() {
    // Bumping the generation makes any page still in flight discard its result when it returns.
    ++m_generation;
    m_rows.clear();
    m_nextPage = 0;
    m_hasMore = false;
    // m_loading is cleared here because a superseded load returns early without clearing it.
    m_loading = false;
    m_state = u"loading"_s;
    Q_EMIT changed();
    core::fireAndForget(load(QPointer<PagedRows>(this), 0, m_generation), u"ledger page"_s);
}

void PagedRows::loadMore() {
    // m_loading stays set for a whole fetch, and hasMore stays false until a page shows that more
    // rows exist, so pages never overlap.
    if (m_loading || !m_hasMore)
        return;
    core::fireAndForget(load(QPointer<PagedRows>(this), m_nextPage, m_generation), u"ledger page"_s);
}

// Unlike reload(), this starts no fetch; the next reload() restarts at page 0.
void PagedRows::reset() {
    ++m_generation;
    m_rows.clear();
    m_state = u"idle"_s;
    m_hasMore = false;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> PagedRows::load(QPointer<PagedRows> self, int page, quint64 generation) {
    // Set before the await so that loadMore() cannot start a second page meanwhile.
    self->m_loading = true;
    const Page result = co_await self->fetch(page);
    // The object may be gone, or reload() or reset() may have run, while the fetch was pending.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loading = false;
    if (!result.ok) {
        // Only a failed first page turns the state to error; a failed later page keeps the rows
        // and leaves hasMore unchanged, so loadMore() can try it again.
        if (page == 0)
            self->m_state = u"error"_s;
        Q_EMIT self->changed();
        co_return;
    }
    self->m_rows.append(result.rows);
    self->m_nextPage = page + 1;
    // An empty page stops paging even if total promises more. For example, total 450 with pages of
    // 200 gives hasMore true after 200 and 400 rows, and false after 450.
    self->m_hasMore = !result.rows.isEmpty() && self->m_rows.size() < result.total;
    self->m_state = self->m_rows.isEmpty() ? u"empty"_s : u"ready"_s;
    Q_EMIT self->changed();
}

LedgerModel::LedgerModel(core::WalletApi& api, messaging::ConversationsStore& islands,
                         core::TextLookup translate, QObject* parent)
    : PagedRows(parent)
    , m_api(api)
    , m_islands(islands)
    , m_translate(std::move(translate)) {}

QString LedgerModel::partnerOf(const QString& spaceNo) const {
    // Archived islands are searched too, so ledger rows for an archived island still get the
    // partner's name.
    for (const auto* list : {&m_islands.groups(), &m_islands.archivedGroups()})
        for (const messaging::ConversationGroup& g : *list) {
            if (g.spaceNo != spaceNo)
                continue;
            int users = 0;
            // The partner is the second USER member in member order; an island with fewer than two
            // users gives an empty name.
            for (const core::ImParticipantItem& m : g.members)
                if (m.participantType == u"USER"_s && ++users == 2)
                    return m.displayName.value_or(QString()).trimmed();
        }
    return {};
}

QCoro::Task<PagedRows::Page> LedgerModel::fetch(int page) {
    QPointer<LedgerModel> self(this);
    const auto result = co_await m_api.listTransactions(page, WALLET_LEDGER_PAGE_SIZE);
    Page out;
    // A default Page has ok false, so a destroyed model or a failed request reaches PagedRows as a
    // failure.
    if (!self || !result.ok())
        co_return out;
    out.ok = true;
    out.total = result->total;
    for (const core::WalletTransaction& t : result->records) {
        const LedgerLabel label = ledgerLabel(t);
        QString text = self->m_translate(label.key, {});
        if (!label.missionTitleKey.isEmpty()) {
            const QString partner = t.spaceNo ? self->partnerOf(*t.spaceNo) : QString();
            // Only the daily mutual mission has a named variant, used only when the partner's name
            // is known; the other titles still receive the name parameter.
            const bool named = label.missionTitleKey == u"missions.dailyMutualTitle"_s && !partner.isEmpty();
            text += u" · "_s +
                    self->m_translate(named ? u"missions.dailyMutualTitleNamed"_s : label.missionTitleKey,
                                      {{u"name"_s, partner}});
        }
        out.rows.append(QVariantMap{{u"id"_s, t.id},
                                    {u"label"_s, text},
                                    {u"icon"_s, label.icon},
                                    {u"neutral"_s, label.neutral},
                                    {u"income"_s, t.amount > 0},
                                    {u"amountText"_s, signedAmount(t.amount)},
                                    {u"time"_s, t.createdAt}});
    }
    co_return out;
}

RechargeRecordsModel::RechargeRecordsModel(core::WalletApi& api, core::TextLookup translate, QObject* parent)
    : PagedRows(parent)
    , m_api(api)
    , m_translate(std::move(translate)) {}

QCoro::Task<PagedRows::Page> RechargeRecordsModel::fetch(int page) {
    QPointer<RechargeRecordsModel> self(this);
    const auto result = co_await m_api.listRechargeOrders(page, RECHARGE_RECORDS_PAGE_SIZE);
    Page out;
    if (!self || !result.ok())
        co_return out;
    out.ok = true;
    out.total = result->total;
    for (const core::RechargeOrderRecord& o : result->records)
        out.rows.append(orderRow(o, self->m_translate));
    co_return out;
}

void RechargeRecordsModel::refreshRow(int index) {
    // Rejects indexes out of range and rows that are not processing orders.
    if (index < 0 || index >= m_rows.size() || !m_rows.at(index).toMap().value(u"tappable"_s).toBool())
        return;
    core::fireAndForget(
        reread(QPointer<RechargeRecordsModel>(this), m_rows.at(index).toMap().value(u"orderNo"_s).toString()),
        u"order re-read"_s);
}

QCoro::Task<void> RechargeRecordsModel::reread(QPointer<RechargeRecordsModel> self, QString orderNo) {
    const auto order = co_await self->m_api.getRechargeOrder(orderNo);
    if (!self || !order.ok())
        co_return;
    // Rows are matched by order number, not by index, because a reload may have happened while the
    // request ran; an order no longer listed is simply not replaced.
    for (qsizetype i = 0; i < self->m_rows.size(); ++i)
        if (self->m_rows.at(i).toMap().value(u"orderNo"_s).toString() == orderNo)
            self->m_rows[i] = orderRow(*order, self->m_translate);
    Q_EMIT self->changed();
}

} // namespace kiwa::economy
