/*
 * Registers the economy stores and models as QML singletons of Kiwa.Economy without constructing
 * them. Each gadget struct names a foreign C++ type, and its static create() returns whatever
 * kiwa::components::provided<T>() yields for the requesting engine. Some QML names differ from the
 * C++ class names: LedgerModel is ShellLedger, RechargeRecordsModel is RechargeRecords and
 * InsufficientShellsSheet is InsufficientShells.
 */
#pragma once

// The shells stores and models: singletons of Kiwa.Economy.

#include "economy/insufficient_sheet.h"
#include "economy/ledger_model.h"
#include "economy/missions_screen_model.h"
#include "economy/purchase_service.h"
#include "economy/recharge_store.h"
#include "economy/shell_routes.h"
#include "economy/wallet_store.h"
#include "qml_instances.h"

#include <QtQml/qqml.h>

struct WalletStoreSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::economy::WalletStore)
    QML_NAMED_ELEMENT(WalletStore)
    QML_SINGLETON
public:
    // The QQmlEngine argument is unused; the lookup goes through the JS engine, as in every
    // create() below.
    static kiwa::economy::WalletStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::economy::WalletStore>(engine);
    }
};

struct RechargeStoreSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::economy::RechargeStore)
    QML_NAMED_ELEMENT(RechargeStore)
    QML_SINGLETON
public:
    static kiwa::economy::RechargeStore* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::economy::RechargeStore>(engine);
    }
};

struct PurchaseServiceSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::economy::PurchaseService)
    QML_NAMED_ELEMENT(PurchaseService)
    QML_SINGLETON
public:
    static kiwa::economy::PurchaseService* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::economy::PurchaseService>(engine);
    }
};

struct MissionsScreenModelSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::economy::MissionsScreenModel)
    QML_NAMED_ELEMENT(MissionsScreenModel)
    QML_SINGLETON
public:
    static kiwa::economy::MissionsScreenModel* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::economy::MissionsScreenModel>(engine);
    }
};

struct ShellLedgerSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::economy::LedgerModel)
    QML_NAMED_ELEMENT(ShellLedger)
    QML_SINGLETON
public:
    static kiwa::economy::LedgerModel* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::economy::LedgerModel>(engine);
    }
};

// The rows, state and paging that the ledger and the purchase history share, so QML sees them on both.
struct PagedRowsForeign {
    // QML_ANONYMOUS registers PagedRows without a QML name. QML cannot create it or name it, but
    // the engine knows the properties of objects typed with it.
    Q_GADGET
    QML_FOREIGN(kiwa::economy::PagedRows)
    QML_ANONYMOUS
};

// The purchase history is exposed under the shorter name RechargeRecords.
struct RechargeRecordsSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::economy::RechargeRecordsModel)
    QML_NAMED_ELEMENT(RechargeRecords)
    QML_SINGLETON
public:
    static kiwa::economy::RechargeRecordsModel* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::economy::RechargeRecordsModel>(engine);
    }
};

struct InsufficientShellsSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::economy::InsufficientShellsSheet)
    QML_NAMED_ELEMENT(InsufficientShells)
    QML_SINGLETON
public:
    static kiwa::economy::InsufficientShellsSheet* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::economy::InsufficientShellsSheet>(engine);
    }
};

// Views reach the shells navigation calls through this singleton.
struct ShellRoutesSingleton {
    Q_GADGET
    QML_FOREIGN(kiwa::economy::ShellRoutes)
    QML_NAMED_ELEMENT(ShellRoutes)
    QML_SINGLETON
public:
    static kiwa::economy::ShellRoutes* create(QQmlEngine*, QJSEngine* engine) {
        return kiwa::components::provided<kiwa::economy::ShellRoutes>(engine);
    }
};
