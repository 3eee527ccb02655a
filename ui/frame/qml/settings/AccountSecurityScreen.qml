import QtQuick
import Kiwa.Components
import Kiwa.Settings

// Account and security: the Kiwa number (tap to copy) and account deletion. Rules live in `account`
// (AccountScreen); the confirmations come up in the application's alert dialog.
SettingsPage {
    id: screen
    objectName: "accountSecurityScreen"
    property var account: AccountScreen
    title: I18n.t("me.accountSecurity")

    SettingsCard {
        SettingsRow {
            objectName: "kiwaNoRow"
            label: I18n.t("profile.kiwaNo")
            value: screen.account && screen.account.kiwaNo !== "" ? screen.account.kiwaNo
                                                                  : I18n.t("profile.kiwaNoPending")
            valueMono: screen.account && screen.account.kiwaNo !== ""
            chevron: false
            divider: false
            onActivated: screen.account.copyKiwaNo()
        }
    }

    SettingsCard {
        SettingsRow {
            objectName: "deleteAccountRow"
            label: screen.account && screen.account.deleting ? I18n.t("common.loading") : I18n.t("me.deleteAccount")
            labelColor: Theme.danger
            divider: false
            enabled: screen.account && !screen.account.deleting
            onActivated: screen.account.deleteAccount()
        }
    }

    Text {
        width: parent.width
        leftPadding: 6
        rightPadding: 6
        text: I18n.t("me.deleteAccountWarning")
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: Theme.textSecondary
    }

    Component.onCompleted: if (account) account.refresh()
}
