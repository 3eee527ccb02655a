import QtQuick
import QtQuick.Controls
import Kiwa.Settings

// The signed-in window until the four-tab home exists: who is signed in, and the way into the
// profile and settings screens, hosted on a stack with back navigation.
StackView {
    id: stack
    objectName: "signedInHome"
    property QtObject themeObject: null
    property QtObject authObject: null

    function open(component) { stack.push(component) }

    initialItem: Rectangle {
        color: stack.themeObject ? stack.themeObject.bgApp : "#FAF9FC"
        Column {
            objectName: "signedInPlaceholder"
            anchors.centerIn: parent
            spacing: 12
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Kiwa"
                font.family: "Silkscreen"
                font.pixelSize: 28
                color: stack.themeObject ? stack.themeObject.accent : "#7168D6"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: stack.authObject ? stack.authObject.userNo + " · " + stack.authObject.spaceCount + " islands" : ""
                textFormat: Text.PlainText
                font.family: "DM Mono"
                font.pixelSize: 14
                color: stack.themeObject ? stack.themeObject.textSecondary : "#6B6675"
            }
            KiwaButton {
                objectName: "openProfileButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 240
                kind: "outline"
                label: i18n.t("profile.title")
                onActivated: stack.open(profilePage)
            }
        }
    }

    Component {
        id: profilePage
        ProfileScreen {
            onBack: stack.pop()
            onOpenAccountSecurity: stack.open(accountPage)
            onOpenNotificationSettings: stack.open(notificationsPage)
            onOpenDesktopStatus: stack.open(desktopPage)
            onNavigate: (route, params, replace) => {
                if (route === "/onboarding/profile")
                    stack.open(setupPage)
            }
        }
    }
    Component { id: accountPage; AccountSecurityScreen { onBack: stack.pop() } }
    Component { id: notificationsPage; NotificationSettingsScreen { onBack: stack.pop() } }
    Component { id: desktopPage; DesktopStatusScreen { onBack: stack.pop() } }
    Component {
        id: setupPage
        ProfileSetupScreen {
            onBack: stack.pop()
            onNavigate: (route, params, replace) => stack.pop()
        }
    }
}
