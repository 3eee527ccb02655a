import QtQuick
import Kiwa.Components
import Kiwa.Economy

// Shell history ("/wallet"): the balance card (with Buy when buying is on), the refund-debt banner,
// and every movement of shells, newest first, loaded a page at a time.
Rectangle {
    id: screen
    objectName: "shellLedgerScreen"
    readonly property WalletStore wallet: WalletStore
    readonly property RechargeStore catalog: RechargeStore
    readonly property ShellLedger ledger: ShellLedger
    property var routeParams: ({})
    signal back()
    color: Theme.bgApp

    Component.onCompleted: {
        catalog.startRefresh(false)
        wallet.startRefresh(false)
        ledger.reload()
        ShellRoutes.track("wallet_ledger_show", { entry: routeParams && routeParams.entry ? routeParams.entry : "" })
    }

    ShellHeader {
        id: header
        width: parent.width
        title: I18n.t("wallet.ledgerTitle")
        onBack: screen.back()
    }

    Column {
        id: top
        anchors.top: header.bottom
        x: 16
        width: parent.width - 32
        spacing: 12
        Rectangle {
            objectName: "balanceCard"
            width: parent.width
            height: 92
            radius: 18
            color: Theme.bgSurface
            border.color: Theme.borderSubtle
            ShellIcon { x: 18; anchors.verticalCenter: parent.verticalCenter; size: 36 }
            Column {
                x: 68; anchors.verticalCenter: parent.verticalCenter
                Text { text: I18n.t("wallet.currentBalance"); font.pixelSize: 12; color: Theme.textSecondary }
                Text {
                    objectName: "ledgerBalance"
                    text: screen.wallet.balanceText
                    font.family: "DM Mono"; font.pixelSize: 28; font.weight: Font.Bold
                    color: screen.wallet.balance !== undefined && screen.wallet.balance < 0 ? Theme.textSecondary : Theme.textPrimary
                }
            }
            ShellButton {
                objectName: "buyButton"
                visible: screen.catalog.enabled === true
                anchors.right: parent.right; anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                honey: true
                text: I18n.t("recharge.entryButton")
                onClicked: ShellRoutes.openRecharge("wallet", "")
            }
        }
        Rectangle {
            objectName: "debtBanner"
            visible: screen.wallet.debtOutstanding > 0
            width: parent.width
            height: visible ? debtText.implicitHeight + 24 : 0
            radius: 12
            color: Qt.rgba(0.9, 0.3, 0.3, 0.10)
            Text {
                id: debtText
                x: 12; y: 12
                width: parent.width - 24
                wrapMode: Text.Wrap
                textFormat: Text.StyledText
                text: I18n.t("recharge.debtBanner") + " <u>" + I18n.t("recharge.debtBannerDetail") + "</u>"
                font.pixelSize: 12
                color: Theme.textPrimary
            }
        }
    }

    ListView {
        id: list
        objectName: "ledgerList"
        anchors.top: top.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        clip: true
        spacing: 2
        visible: screen.ledger.state === "ready"
        model: screen.ledger.rows
        onContentYChanged: if (contentHeight > 0 && contentY + height > contentHeight * 0.7) screen.ledger.loadMore()
        // A row spans the list it sits in.
        // qmllint disable unqualified
        delegate: Item {
            id: row
            required property var modelData
            objectName: "ledgerRow"
            width: list.width
            height: 56
            Rectangle {
                x: 0; anchors.verticalCenter: parent.verticalCenter
                width: 32; height: 32; radius: 16
                color: row.modelData.neutral ? Theme.bgSurface : Qt.rgba(0.96, 0.76, 0.3, 0.18)
                Text { anchors.centerIn: parent; font.pixelSize: 14; color: Theme.textSecondary
                       text: row.modelData.icon === "check" ? "✓" : row.modelData.icon === "users" ? "⚇" : row.modelData.icon === "rotate" ? "↺" : row.modelData.icon === "home" ? "⌂" : "◒" }
            }
            Column {
                x: 44; anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 44 - 80
                Text { objectName: "ledgerLabel"; width: parent.width; elide: Text.ElideRight; text: row.modelData.label; font.pixelSize: 14; color: Theme.textPrimary }
                Text { text: Qt.formatDateTime(new Date(row.modelData.time), "yyyy-MM-dd hh:mm"); font.pixelSize: 11; color: Theme.textSecondary }
            }
            Text {
                objectName: "ledgerAmount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.amountText
                font.family: "DM Mono"; font.pixelSize: 16; font.weight: Font.Bold
                color: row.modelData.income ? "#2FA46B" : Theme.textPrimary
            }
        }
        // qmllint enable unqualified
    }

    Spinner { anchors.centerIn: parent; visible: screen.ledger.state === "loading" || screen.ledger.state === "idle"; running: visible }

    Column {
        objectName: "ledgerEmpty"
        anchors.centerIn: parent
        visible: screen.ledger.state === "empty"
        spacing: 6
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("wallet.emptyTitle"); font.pixelSize: 15; color: Theme.textPrimary }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("wallet.emptyHint"); font.pixelSize: 12; color: Theme.textSecondary }
    }

    Column {
        objectName: "ledgerError"
        anchors.centerIn: parent
        visible: screen.ledger.state === "error"
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("common.loadFailed"); color: Theme.textSecondary }
        ShellButton { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("common.retry"); onClicked: screen.ledger.reload() }
    }
}
