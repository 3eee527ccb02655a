import QtQuick

// The Me tab until its full page exists: the ways into the profile and the settings screens.
Rectangle {
    id: me
    objectName: "meEntries"
    property var texts: typeof i18n !== "undefined" ? i18n : null
    property QtObject palette_: typeof theme !== "undefined" ? theme : null
    signal openRoute(string route)

    color: palette_ ? palette_.bgApp : "#FAF9FC"

    function tr(key, fallback) { return texts ? texts.t(key) : fallback }

    readonly property var entries: [
        { route: "/settings/profile", key: "profile.title", fallback: "Profile" },
        { route: "/settings/account-security", key: "me.accountSecurity", fallback: "Account & security" },
        { route: "/settings/notifications", key: "me.itemNotify", fallback: "Notifications" },
        { route: "/settings/desktop-login", key: "desktopLogin.title", fallback: "Desktop" }
    ]

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 16
        Text {
            text: me.tr("me.title", "Me")
            font.family: "Silkscreen"
            font.pixelSize: 22
            color: me.palette_ ? me.palette_.textPrimary : "#15131F"
        }
        Rectangle {
            width: parent.width
            height: list.height
            radius: 14
            color: me.palette_ ? me.palette_.bgSurface : "#FFFFFF"
            border.width: 1
            border.color: me.palette_ ? me.palette_.borderSubtle : "#EDEAF1"
            Column {
                id: list
                width: parent.width
                Repeater {
                    model: me.entries
                    Item {
                        required property var modelData
                        required property int index
                        objectName: "meEntry:" + modelData.route
                        width: list.width
                        height: 52
                        Text {
                            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
                            text: me.tr(modelData.key, modelData.fallback)
                            font.pixelSize: 15
                            color: me.palette_ ? me.palette_.textPrimary : "#15131F"
                        }
                        Text {
                            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                            text: "›"
                            font.pixelSize: 20
                            color: me.palette_ ? me.palette_.textSecondary : "#6B6675"
                        }
                        Rectangle {
                            visible: index > 0
                            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16 }
                            height: 1
                            color: me.palette_ ? me.palette_.borderSubtle : "#EDEAF1"
                        }
                        MouseArea { anchors.fill: parent; onClicked: me.openRoute(modelData.route) }
                    }
                }
            }
        }
    }
}
