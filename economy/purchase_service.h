#pragma once

// Buying shells on the desktop: one purchase at a time. It asks the service for an order (the
// idempotency key is kept while creating the order fails, so a retry cannot make a second order),
// shows the WeChat Pay QR code or opens the Alipay page (https only, or the local service's own
// payment stand-in), and polls the order every 3 s. Closing the payment sheet cancels the order and
// then reads it once more: a user who paid just before closing still gets the success and the new
// balance. Each order's outcome is reported once.

#include "wallet/wallet_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kiwa::core {
class Analytics;
class Clock;
class WalletApi;
} // namespace kiwa::core

namespace kiwa::economy {

class RechargeStore;
class WalletStore;

struct PurchaseServiceDeps {
    core::WalletApi* api = nullptr;
    core::Clock* clock = nullptr;
    WalletStore* wallet = nullptr;
    RechargeStore* catalog = nullptr;
    std::function<bool(const QUrl&)> openUrl; // the host's link opener
    std::function<QString()> serviceBase;     // the API address in use
    std::function<QString()> randomSuffix;    // eight base-36 characters (tests may fix it)
    core::Analytics* analytics = nullptr;     // RECHARGE_RESULT (may be null)
};

class PurchaseService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPurchasing READ isPurchasing NOTIFY stateChanged)
    Q_PROPERTY(QString purchasingProductCode READ purchasingProductCode NOTIFY stateChanged)
    Q_PROPERTY(QString purchaseError READ purchaseError NOTIFY stateChanged)
    // {channel, orderNo, payload, productCode} while a desktop payment is shown, else empty.
    Q_PROPERTY(QVariantMap desktopPay READ desktopPay NOTIFY stateChanged)
public:
    explicit PurchaseService(PurchaseServiceDeps deps, QObject* parent = nullptr);

    bool isPurchasing() const { return !m_productCode.isEmpty(); }
    QString purchasingProductCode() const { return m_productCode; }
    QString purchaseError() const { return m_error; }
    QVariantMap desktopPay() const { return m_desktopPay; }

    // "" on success, else the error word.
    QCoro::Task<QString> purchase(QString productCode, QString channel);
    QCoro::Task<void> cancelDesktopPay();
    Q_INVOKABLE void startPurchase(const QString& productCode, const QString& channel);
    Q_INVOKABLE void startCancelDesktopPay();
    // Opens the Alipay page again (through the same address check).
    Q_INVOKABLE bool reopenCheckout();
    Q_INVOKABLE QStringList availableChannels() const;
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void stateChanged();
    // outcome "success", "processing", "cancel" or "fail"; errorKey the i18n key to show (may be "").
    void purchaseFinished(const QString& outcome, const QString& productCode, qint64 shellsGranted,
                          const QString& errorKey);

private:
    static QCoro::Task<QString> run(QPointer<PurchaseService> self, QString productCode, QString channel);
    static QCoro::Task<QString> poll(QPointer<PurchaseService> self, QString orderNo);
    QString idempotencyKey(const QString& name);
    bool openPaymentPage(const QString& address);
    void reportSuccess(const core::RechargeOrderRecord& order);
    void setDesktopPay(QVariantMap pay);
    void trackResult(const QString& outcome, const QString& productCode, const QString& channel,
                     qint64 shells, const QString& errorWord);

    PurchaseServiceDeps m_deps;
    bool m_running = false;
    bool m_cancelRequested = false;
    QString m_productCode;
    QString m_error;
    QVariantMap m_desktopPay;
    QHash<QString, QString> m_pendingKeys; // key name → key of an attempt whose order was not created
    QString m_reportedOrder;               // the order whose success was already reported
};

} // namespace kiwa::economy
