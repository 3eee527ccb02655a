#pragma once

// The shell ledger and the purchase history as the screens show them: pages loaded from the first
// and appended on demand, each row worded (label, icon, signed amount; or shells, status, channel,
// price), with "loading", "error", "empty" and "ready" states. A processing purchase can be re-read.

#include "core/text_lookup.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace kiwa::core {
class WalletApi;
}
namespace kiwa::messaging {
class ConversationsStore;
}

namespace kiwa::economy {

inline constexpr int WALLET_LEDGER_PAGE_SIZE = 200;
inline constexpr int RECHARGE_RECORDS_PAGE_SIZE = 100;

class PagedRows : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // "idle", "loading", "error", "empty", "ready"
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
public:
    using QObject::QObject;
    QVariantList rows() const { return m_rows; }
    QString state() const { return m_state; }
    bool hasMore() const { return m_hasMore; }
    Q_INVOKABLE void reload();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();

protected:
    struct Page {
        bool ok = false;
        QVariantList rows;
        qint64 total = 0;
    };
    virtual QCoro::Task<Page> fetch(int page) = 0;
    QVariantList m_rows;

private:
    static QCoro::Task<void> load(QPointer<PagedRows> self, int page, quint64 generation);
    QString m_state = QStringLiteral("idle");
    bool m_hasMore = false;
    bool m_loading = false;
    int m_nextPage = 0;
    quint64 m_generation = 0;
};

// The base is named in full so the QML type tools find it and give both models its members.
class LedgerModel : public kiwa::economy::PagedRows {
    Q_OBJECT
public:
    LedgerModel(core::WalletApi& api, messaging::ConversationsStore& islands, core::TextLookup translate,
                QObject* parent = nullptr);

protected:
    QCoro::Task<Page> fetch(int page) override;

private:
    QString partnerOf(const QString& spaceNo) const;
    core::WalletApi& m_api;
    messaging::ConversationsStore& m_islands;
    core::TextLookup m_translate;
};

class RechargeRecordsModel : public kiwa::economy::PagedRows {
    Q_OBJECT
public:
    RechargeRecordsModel(core::WalletApi& api, core::TextLookup translate, QObject* parent = nullptr);
    // Re-reads a processing order and replaces its row (failures ignored).
    Q_INVOKABLE void refreshRow(int index);

protected:
    QCoro::Task<Page> fetch(int page) override;

private:
    static QCoro::Task<void> reread(QPointer<RechargeRecordsModel> self, QString orderNo);
    core::WalletApi& m_api;
    core::TextLookup m_translate;
};

} // namespace kiwa::economy
