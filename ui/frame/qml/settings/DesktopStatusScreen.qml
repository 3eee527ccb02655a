import QtQuick
import Kiwa.Components
import Kiwa.Settings

// Which of the user's clients is online, and the switch that mutes the phone meanwhile. Rules live in
// `status` (DesktopStatus) and its `toggles`.
SettingsPage {
    id: screen
    objectName: "desktopStatusScreen"
    property var status: DesktopStatus
    readonly property var toggles: status ? status.toggles : null
    title: I18n.t("desktopLogin.title")

    // The status card: a small screen drawing and the line that says who is online.
    Rectangle {
        width: parent.width
        height: 168
        radius: 16
        color: Theme.bgSurface
        border.color: Theme.borderSubtle

        Column {
            anchors.centerIn: parent
            spacing: 16
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 92; height: 70
                Rectangle {
                    width: 92; height: 58; radius: 8
                    color: "transparent"
                    border.width: 3
                    border.color: screen.status && screen.status.online ? Theme.accent : Theme.textSecondary
                    Rectangle {
                        anchors.fill: parent; anchors.margins: 7; radius: 3
                        color: screen.status && screen.status.online
                               ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16)
                               : Theme.borderSubtle
                    }
                }
                Rectangle { x: 38; y: 58; width: 16; height: 7; color: Theme.textSecondary }
                Rectangle { x: 28; y: 65; width: 36; height: 4; radius: 2; color: Theme.textSecondary }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8; height: 8; radius: 4
                    color: screen.status && screen.status.online ? "#3CC48A" : Theme.textSecondary
                }
                Text {
                    objectName: "statusLine"
                    text: screen.status ? I18n.t(screen.status.statusKey) : ""
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.textPrimary
                }
            }
        }
    }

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
        onRetry: screen.status.refresh()
    }

    SettingsCard {
        visible: screen.toggles && screen.toggles.loaded
        SwitchRow {
            objectName: "muteRow"
            label: I18n.t("desktopLogin.mute")
            sub: I18n.t("desktopLogin.muteSub")
            checked: screen.toggles && screen.toggles.desktopMutePhoneEnabled
            enabled: screen.toggles && screen.toggles.switchesEnabled
            divider: false
            onToggled: screen.toggles.toggle("desktop_mute_phone")
        }
    }

    Component.onCompleted: if (status) status.refresh()
}
