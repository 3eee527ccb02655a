import QtQuick
import Kiwa.Components
import Kiwa.Economy

// Buying shells ("/wallet/recharge"): the balance with the purchase history link, the tiers, the pay
// button with the agreement tick; then the agreement dialog, the channel sheet, and while a payment
// runs the WeChat Pay QR sheet or the Alipay waiting sheet (closing either cancels the payment).
Rectangle {
    id: screen
    objectName: "rechargeScreen"
    readonly property WalletStore wallet: WalletStore
    readonly property RechargeStore catalog: RechargeStore
    readonly property PurchaseService purchase: PurchaseService
    property var routeParams: ({})
    readonly property string source: routeParams && routeParams.source ? routeParams.source : ""
    readonly property string preselect: routeParams && routeParams.preselect ? routeParams.preselect : ""
    property string selected: ""
    property bool agreed: false
    property bool firstRefreshDone: false
    property bool channelSheetOpen: false
    property bool agreementOpen: false
    property string channel: "wechat_pay"
    property bool processingNotice: false
    signal back()
    color: Theme.bgApp

    readonly property var selectedTier: {
        const tiers = catalog.tiers
        for (let i = 0; i < tiers.length; ++i)
            if (tiers[i].productCode === selected)
                return tiers[i]
        return null
    }
    readonly property string bodyState: catalog.status === "error" && firstRefreshDone ? "error"
                                        : catalog.status !== "ready" ? "loading"
                                        : catalog.enabled !== true || catalog.tiers.length === 0 ? "disabled" : "tiers"
    readonly property var desktopPay: purchase.desktopPay

    Component.onCompleted: {
        ShellRoutes.track("recharge_page_show", { source: source, preselect: preselect })
        wallet.startRefresh(false)
        catalog.startRefresh(true)
    }

    Connections {
        target: screen.catalog
        function onChanged() {
            if (screen.catalog.status === "ready" || screen.catalog.status === "error")
                screen.firstRefreshDone = true
            if (screen.selectedTier === null && screen.catalog.tiers.length > 0)
                screen.selected = screen.catalog.defaultTier(screen.preselect)
            else if (screen.catalog.tiers.length === 0)
                screen.selected = ""
        }
    }
    Connections {
        target: screen.purchase
        function onPurchaseFinished(outcome, productCode, shells, errorKey) {
            if (outcome === "success") {
                Toasts.show(I18n.t("recharge.successToast", { shells: shells }))
                pop.restart()
            } else if (outcome === "processing") {
                screen.processingNotice = true
            } else if (outcome === "fail" && errorKey !== "") {
                Toasts.show(I18n.t(errorKey))
            }
        }
    }

    function pay() {
        if (!selectedTier || purchase.isPurchasing)
            return
        ShellRoutes.track("recharge_pay_click", { product_code: selected, amount_fen: selectedTier.amountFen, channel: channel, agreed: agreed })
        if (!agreed)
            agreementOpen = true
        else
            channelSheetOpen = true
    }
    function confirmChannel() {
        channelSheetOpen = false
        ShellRoutes.track("recharge_pay_click", { product_code: selected, amount_fen: selectedTier.amountFen, channel: channel, agreed: true })
        purchase.startPurchase(selected, channel)
    }
    function summary() {
        if (!selectedTier)
            return ""
        const args = { shells: selectedTier.grantTotal, price: selectedTier.priceText }
        return selectedTier.firstCharge ? I18n.t("recharge.paySheetSummaryFirstCharge", args) : I18n.t("recharge.paySheetSummary", args)
    }

    ShellHeader {
        id: header
        width: parent.width
        title: I18n.t("recharge.title")
        onBack: screen.back()
    }

    Rectangle {
        id: balanceCard
        objectName: "rechargeBalanceCard"
        anchors.top: header.bottom
        x: 16
        width: parent.width - 32
        height: 80
        radius: 18
        color: Theme.bgSurface
        border.color: Theme.borderSubtle
        ShellIcon {
            id: shellIcon
            x: 18; anchors.verticalCenter: parent.verticalCenter; size: 32
            SequentialAnimation on scale {
                id: pop
                running: false
                NumberAnimation { to: 1.25; duration: 140 }
                NumberAnimation { to: 1; duration: 160 }
            }
        }
        Column {
            x: 64; anchors.verticalCenter: parent.verticalCenter
            Text { text: I18n.t("wallet.currentBalance"); font.pixelSize: 12; color: Theme.textSecondary }
            Text {
                objectName: "rechargeBalance"
                text: screen.wallet.balanceText
                font.family: "DM Mono"; font.pixelSize: 24; font.weight: Font.Bold
                color: screen.wallet.balance !== undefined && screen.wallet.balance < 0 ? Theme.textSecondary : Theme.textPrimary
            }
        }
        Text {
            objectName: "recordsLink"
            anchors.right: parent.right; anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.t("recharge.recordsEntry") + " ›"
            font.pixelSize: 13
            color: activeFocus ? Theme.accent : Theme.textSecondary
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: I18n.t("recharge.recordsEntry")
            Accessible.onPressAction: ShellRoutes.openRecords()
            Keys.onReturnPressed: ShellRoutes.openRecords()
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: ShellRoutes.openRecords() }
        }
    }

    Rectangle {
        id: processing
        objectName: "processingNotice"
        anchors.top: balanceCard.bottom
        anchors.topMargin: visible ? 10 : 0
        x: 16
        width: parent.width - 32
        visible: screen.processingNotice
        height: visible ? processingText.implicitHeight + 20 : 0
        radius: 12
        color: Qt.rgba(0.44, 0.41, 0.84, 0.12)
        Text { id: processingText; x: 10; y: 10; width: parent.width - 20; wrapMode: Text.Wrap; text: I18n.t("recharge.processingNotice"); font.pixelSize: 12; color: Theme.textPrimary }
    }

    Spinner { anchors.centerIn: parent; visible: screen.bodyState === "loading"; running: visible }
    Column {
        anchors.centerIn: parent
        visible: screen.bodyState === "error"
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("common.loadFailed"); color: Theme.textSecondary }
        ShellButton { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("common.retry"); onClicked: screen.catalog.startRefresh(true) }
    }
    Column {
        objectName: "rechargeDisabled"
        anchors.centerIn: parent
        visible: screen.bodyState === "disabled"
        spacing: 14
        ShellIcon { anchors.horizontalCenter: parent.horizontalCenter; size: 64 }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("recharge.disabledNotice"); color: Theme.textSecondary; font.pixelSize: 14 }
    }

    Grid {
        id: tierGrid
        objectName: "tierGrid"
        anchors.top: processing.bottom
        anchors.topMargin: 16
        x: 16
        width: parent.width - 32
        columns: 2
        spacing: 12
        visible: screen.bodyState === "tiers"
        // A tier card takes half the grid and marks the screen's selection.
        // qmllint disable unqualified
        Repeater {
            model: screen.catalog.tiers
            delegate: Rectangle {
                id: tierCard
                required property var modelData
                readonly property bool isSelected: tierCard.modelData.productCode === screen.selected
                objectName: "tier_" + tierCard.modelData.productCode
                width: (tierGrid.width - tierGrid.spacing) / 2
                height: 104
                radius: 16
                color: tierCard.isSelected ? Qt.rgba(0.96, 0.76, 0.3, 0.16) : Theme.bgSurface
                border.width: tierCard.isSelected || tierCard.activeFocus ? 2 : 1
                border.color: tierCard.isSelected ? "#E8A317" : tierCard.activeFocus ? Theme.accent : Theme.borderSubtle
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.checked: tierCard.isSelected
                Accessible.name: I18n.t("recharge.paySheetSummary", { shells: tierCard.modelData.grantTotal, price: tierCard.modelData.priceText })
                Accessible.onPressAction: tierCard.choose()
                Keys.onReturnPressed: tierCard.choose()
                Keys.onSpacePressed: tierCard.choose()
                function choose() {
                    screen.selected = tierCard.modelData.productCode
                    ShellRoutes.track("recharge_tier_click", { product_code: tierCard.modelData.productCode })
                }
                Column {
                    x: 14; y: 14
                    spacing: 4
                    Row {
                        spacing: 6
                        Text { text: tierCard.modelData.grantTotal; font.family: "DM Mono"; font.pixelSize: 22; font.weight: Font.Bold; color: Theme.textPrimary }
                        Text { anchors.baseline: parent.children[0].baseline; text: I18n.t("recharge.shellUnit"); font.pixelSize: 12; color: Theme.textSecondary }
                    }
                    Text { objectName: "tierPrice"; text: "¥" + tierCard.modelData.priceText; font.pixelSize: 14; color: Theme.textPrimary }
                    Text {
                        visible: tierCard.modelData.firstCharge
                        text: I18n.t("recharge.firstChargeOriginal", { shells: tierCard.modelData.shells })
                        font.pixelSize: 11; font.strikeout: true; color: Theme.textSecondary
                    }
                }
                Rectangle {
                    objectName: "tierBadge"
                    readonly property string label: tierCard.modelData.firstCharge ? I18n.t("recharge.firstChargeBadge")
                                                    : tierCard.modelData.bonusPercent > 0 ? I18n.t("recharge.bonusBadge", { percent: tierCard.modelData.bonusPercent }) : ""
                    visible: label !== ""
                    anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 8
                    width: badgeText.implicitWidth + 12; height: 20; radius: 10
                    color: "#E5484D"
                    Text { id: badgeText; anchors.centerIn: parent; text: parent.label; color: "white"; font.pixelSize: 10; font.weight: Font.Bold }
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: tierCard.choose() }
            }
        }
        // qmllint enable unqualified
    }

    Column {
        objectName: "payArea"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        x: 16
        width: parent.width - 32
        spacing: 12
        visible: screen.bodyState === "tiers"
        ShellButton {
            objectName: "payButton"
            width: parent.width
            height: 48
            honey: true
            busy: screen.purchase.isPurchasing
            enabled: screen.selectedTier !== null
            text: I18n.t("recharge.payButtonAction") + (screen.selectedTier ? "  ¥ " + screen.selectedTier.priceText : "")
            onClicked: screen.pay()
        }
        Row {
            spacing: 8
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {
                objectName: "agreementTick"
                width: 18; height: 18; radius: 9
                color: screen.agreed ? Theme.accent : "transparent"
                border.color: activeFocus ? Theme.textPrimary : Theme.accent
                activeFocusOnTab: true
                Accessible.role: Accessible.CheckBox
                Accessible.checked: screen.agreed
                Accessible.name: I18n.t("recharge.agreementPrefix") + I18n.t("recharge.agreementTerms")
                Accessible.onPressAction: screen.agreed = !screen.agreed
                Keys.onSpacePressed: screen.agreed = !screen.agreed
                Text { anchors.centerIn: parent; visible: screen.agreed; text: "✓"; color: "white"; font.pixelSize: 11 }
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: screen.agreed = !screen.agreed }
            }
            Text {
                id: shellTermsLink
                objectName: "shellTermsLink"
                // The agreement's name opens the shell service agreement in the browser.
                text: I18n.t("recharge.agreementPrefix") + "<a href='shellTerms'>" + I18n.t("recharge.agreementTerms") + "</a>"
                textFormat: Text.StyledText
                linkColor: Theme.accent
                font.pixelSize: 12
                color: Theme.textSecondary
                activeFocusOnTab: true
                Accessible.role: Accessible.Link
                Accessible.name: I18n.t("recharge.agreementTerms")
                Accessible.onPressAction: Legal.open("shellTerms")
                Keys.onReturnPressed: Legal.open("shellTerms")
                onLinkActivated: Legal.open("shellTerms")
                HoverHandler { cursorShape: shellTermsLink.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
            }
        }
    }

    // Before the first purchase: the agreement.
    ShellSheet {
        objectName: "agreementDialog"
        open: screen.agreementOpen
        title: I18n.t("recharge.agreementConfirmTitle")
        onCloseRequested: screen.agreementOpen = false
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: I18n.t("recharge.agreementConfirmPrefix") + I18n.t("recharge.agreementTerms") + I18n.t("recharge.agreementConfirmSuffix")
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Row {
            spacing: 12
            ShellButton { objectName: "agreementDecline"; quiet: true; text: I18n.t("recharge.agreementConfirmDecline"); onClicked: screen.agreementOpen = false }
            ShellButton {
                objectName: "agreementAccept"
                text: I18n.t("recharge.agreementConfirmAccept")
                onClicked: { screen.agreementOpen = false; screen.agreed = true; screen.channelSheetOpen = true }
            }
        }
    }

    ShellSheet {
        objectName: "channelSheet"
        open: screen.channelSheetOpen
        title: I18n.t("recharge.paySheetTitle")
        onCloseRequested: screen.channelSheetOpen = false
        Text { text: screen.summary(); font.pixelSize: 14; color: Theme.textSecondary }
        // A channel row shows and sets the screen's chosen channel.
        // qmllint disable unqualified
        Repeater {
            model: [
                { id: "wechat_pay", key: "recharge.channelWechat", colour: "#07C160" },
                { id: "alipay", key: "recharge.channelAlipay", colour: "#1677FF" }
            ]
            delegate: Rectangle {
                id: channelRow
                required property var modelData
                objectName: "channel_" + channelRow.modelData.id
                width: parent.width
                height: 48
                radius: 12
                color: Theme.bgApp
                border.width: screen.channel === channelRow.modelData.id || channelRow.activeFocus ? 2 : 1
                border.color: screen.channel === channelRow.modelData.id ? channelRow.modelData.colour : channelRow.activeFocus ? Theme.accent : Theme.borderSubtle
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.checked: screen.channel === channelRow.modelData.id
                Accessible.name: I18n.t(channelRow.modelData.key)
                Accessible.onPressAction: screen.channel = channelRow.modelData.id
                Keys.onSpacePressed: screen.channel = channelRow.modelData.id
                Rectangle { x: 14; anchors.verticalCenter: parent.verticalCenter; width: 22; height: 22; radius: 6; color: channelRow.modelData.colour }
                Text { x: 48; anchors.verticalCenter: parent.verticalCenter; text: I18n.t(channelRow.modelData.key); font.pixelSize: 15; color: Theme.textPrimary }
                MouseArea { anchors.fill: parent; onClicked: screen.channel = channelRow.modelData.id }
            }
        }
        // qmllint enable unqualified
        ShellButton {
            objectName: "channelPay"
            width: parent.width
            height: 46
            honey: true
            text: I18n.t("recharge.paySheetButton", { price: screen.selectedTier ? screen.selectedTier.priceText : "" })
            onClicked: screen.confirmChannel()
        }
    }

    ShellSheet {
        objectName: "qrSheet"
        open: screen.desktopPay.channel === "wechat_pay"
        title: I18n.t("recharge.qrSheetTitle")
        onCloseRequested: screen.purchase.startCancelDesktopPay()
        Text { text: screen.summary(); font.pixelSize: 14; color: Theme.textSecondary }
        PaymentQrCode {
            objectName: "paymentQr"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 208; height: 208
            text: screen.desktopPay.channel === "wechat_pay" ? screen.desktopPay.payload : ""
        }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("recharge.qrSheetHint"); font.pixelSize: 13; color: Theme.textSecondary }
    }

    ShellSheet {
        objectName: "alipaySheet"
        open: screen.desktopPay.channel === "alipay"
        title: I18n.t("recharge.alipayWaitTitle")
        onCloseRequested: screen.purchase.startCancelDesktopPay()
        Text { text: screen.summary(); font.pixelSize: 14; color: Theme.textSecondary }
        Text { width: parent.width; wrapMode: Text.Wrap; text: I18n.t("recharge.alipayWaitHint"); font.pixelSize: 13; color: Theme.textSecondary }
        ShellButton { objectName: "alipayReopen"; quiet: true; text: I18n.t("recharge.alipayWaitReopen"); onClicked: screen.purchase.reopenCheckout() }
    }
}
