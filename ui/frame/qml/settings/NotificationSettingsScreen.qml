import QtQuick
import Kiwa.Components
import Kiwa.Settings

// Notification switches: messages and friends. The desktop reads no system permission, so there is
// no permission banner here. Rules live in `toggles` (SettingsToggles).
SettingsPage {
    id: screen
    objectName: "notificationSettingsScreen"
    property var toggles: NotificationSettings
    title: I18n.t("me.itemNotify")

    Spinner {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: screen.toggles && screen.toggles.loading && !screen.toggles.loaded
        size: 28
        strokeColor: Theme.accent
    }

    LoadFailedPanel {
        objectName: "loadFailedPanel"
        visible: screen.toggles && screen.toggles.loadFailed
        message: I18n.t("notify.loadFailed")
        onRetry: screen.toggles.retry()
    }

    SettingsCard {
        visible: screen.toggles && screen.toggles.loaded
        SwitchRow {
            objectName: "imMessageRow"
            label: I18n.t("notify.imMessage")
            checked: screen.toggles && screen.toggles.imMessageEnabled
            enabled: screen.toggles && screen.toggles.switchesEnabled
            onToggled: screen.toggles.toggle("im_message")
        }
        SwitchRow {
            objectName: "friendRow"
            label: I18n.t("notify.friend")
            sub: I18n.t("notify.friendSub")
            checked: screen.toggles && screen.toggles.friendEnabled
            enabled: screen.toggles && screen.toggles.switchesEnabled
            divider: false
            onToggled: screen.toggles.toggle("friend")
        }
    }

    Text {
        visible: screen.toggles && screen.toggles.loaded
        width: parent.width
        leftPadding: 6
        text: I18n.t("notify.reminderNote")
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: Theme.textSecondary
    }

    Component.onCompleted: if (toggles) toggles.load()
}
