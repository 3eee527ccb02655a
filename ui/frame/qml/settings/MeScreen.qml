import QtQuick
import Kiwa.Components
import Kiwa.Settings

// The Me tab: the identity card with the shell balance, the ways to the settings screens, "Contact us",
// About and Sign out. Rules live in `me` (MePage), the identity in `profile` (ProfileScreen), the
// sign-out confirmation in `signOut` (SignOutAction).
Rectangle {
    id: page
    objectName: "meScreen"
    property MeController me: MeController
    property ProfileController profile: ProfileController
    property SignOutAction signOut: SignOutAction
    color: Theme.bgApp

    Component.onCompleted: if (me) me.opened()
    onVisibleChanged: if (visible && me) me.opened()

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            y: 20
            width: Math.min(parent.width - 32, 560)
            x: (parent.width - width) / 2
            spacing: 14

            Text {
                objectName: "meTitle"
                text: I18n.t("me.title")
                font.pixelSize: 24
                font.weight: Font.Black
                color: Theme.textPrimary
            }

            MeCard {
                objectName: "meIdentityCard"
                Item {
                    id: identity
                    objectName: "meIdentity"
                    width: parent.width
                    height: identityRow.height + 32
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: nickname.text
                    Accessible.onPressAction: page.me.openProfile()
                    Keys.onReturnPressed: page.me.openProfile()
                    Keys.onSpacePressed: page.me.openProfile()
                    Rectangle {
                        anchors.fill: parent
                        visible: identityMouse.containsMouse || identity.activeFocus
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.07)
                    }
                    MouseArea {
                        id: identityMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.me.openProfile()
                    }
                    Row {
                        id: identityRow
                        x: 16; y: 16
                        width: parent.width - 32
                        spacing: 16
                        AvatarView {
                            objectName: "meAvatar"
                            size: 84
                            value: page.profile ? page.profile.avatar : ""
                            photo: page.profile !== null && page.profile.avatarIsPhoto
                            tint: page.profile ? page.profile.avatarTint : Theme.accent
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 100
                            spacing: 6
                            Text {
                                id: nickname
                                objectName: "meNickname"
                                width: parent.width
                                readonly property bool named: page.profile !== null && page.profile.hasNickname
                                text: named ? page.profile.nickname : I18n.t("profile.setup.nicknamePlaceholder")
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 20
                                font.bold: true
                                color: named ? Theme.textPrimary : Theme.textTertiary
                            }
                            Text {
                                objectName: "meKiwaNo"
                                width: parent.width
                                text: I18n.t("me.kiwaId") + " "
                                      + (page.profile && page.profile.kiwaNo !== "" ? page.profile.kiwaNo
                                                                                     : I18n.t("profile.kiwaNoPending"))
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: "DM Mono"
                                font.pixelSize: 13
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
                Rectangle {
                    width: parent.width - 32
                    x: 16
                    height: 1
                    color: Theme.borderSubtle
                }
                Item {
                    id: balance
                    objectName: "meBalance"
                    width: parent.width
                    height: 76
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: I18n.t("me.myShells") + ", " + balanceValue.text
                    Accessible.onPressAction: page.me.openWallet()
                    Keys.onReturnPressed: page.me.openWallet()
                    Keys.onSpacePressed: page.me.openWallet()
                    Rectangle {
                        anchors.fill: parent
                        visible: balanceMouse.containsMouse || balance.activeFocus
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.07)
                    }
                    MouseArea {
                        id: balanceMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.me.openWallet()
                    }
                    Column {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: I18n.t("me.myShells")
                            font.pixelSize: 12
                            font.bold: true
                            color: Theme.textTertiary
                        }
                        Text {
                            id: balanceValue
                            objectName: "meBalanceValue"
                            text: page.me ? page.me.balanceText : "—"
                            font.pixelSize: 26
                            font.bold: true
                            color: page.me && page.me.balanceNegative ? Theme.textSecondary : Theme.textPrimary
                        }
                    }
                    KiwaButton {
                        objectName: "meBuyButton"
                        visible: page.me !== null && page.me.rechargeEnabled
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(72, buyLabel.implicitWidth + 32)
                        height: 34
                        label: I18n.t("recharge.entryButton")
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: label
                        Accessible.onPressAction: page.me.openRecharge()
                        Keys.onReturnPressed: page.me.openRecharge()
                        Keys.onSpacePressed: page.me.openRecharge()
                        onActivated: page.me.openRecharge()
                        Text { id: buyLabel; visible: false; text: I18n.t("recharge.entryButton"); font.pixelSize: 15 }
                    }
                }
            }

            MeCard {
                MeRow {
                    objectName: "meAppearance"
                    icon: "◐"
                    label: I18n.t("appearance.title")
                    last: true
                    onActivated: page.me.openSettings("/settings/appearance")
                }
            }

            MeCard {
                MeRow {
                    objectName: "meAccountSecurity"
                    icon: "◇"
                    label: I18n.t("me.accountSecurity")
                    onActivated: page.me.openSettings("/settings/account-security")
                }
                MeRow {
                    objectName: "meNotifications"
                    icon: "♪"
                    label: I18n.t("me.itemNotify")
                    onActivated: page.me.openSettings("/settings/notifications")
                }
                MeRow {
                    objectName: "meDesktopStatus"
                    icon: "▭"
                    label: I18n.t("desktopLogin.title")
                    onActivated: page.me.openSettings("/settings/desktop-login")
                }
                MeRow {
                    objectName: "meFriendSuggestions"
                    icon: "☺"
                    label: I18n.t("friendReco.settingTitle")
                    last: true
                    onActivated: page.me.openSettings("/settings/friend-recommend")
                }
            }

            MeCard {
                MeRow {
                    objectName: "meContactUs"
                    icon: "✉"
                    label: I18n.t("me.contactUs")
                    rightContent: page.me && page.me.contactBadge !== "" ? contactBadge : null
                    onActivated: page.me.contactUs()
                }
                MeRow {
                    objectName: "meAbout"
                    icon: "ⓘ"
                    label: I18n.t("me.about")
                    last: true
                    onActivated: page.me.openSettings("/settings/about")
                }
            }

            MeCard {
                MeRow {
                    objectName: "meSignOut"
                    icon: "↩"
                    label: I18n.t("me.signOut")
                    danger: true
                    chevron: false
                    last: true
                    enabled: page.signOut !== null && !page.signOut.signingOut
                    onActivated: page.signOut.request()
                }
            }
        }
    }

    // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
    // qmllint disable unqualified
    Component {
        id: contactBadge
        Rectangle {
            objectName: "meContactBadge"
            width: Math.max(18, badgeText.implicitWidth + 10)
            height: 18
            radius: 9
            color: "#FF3D6A"
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: page.me ? page.me.contactBadge : ""
                font.pixelSize: 10
                font.bold: true
                color: "white"
            }
        }
    }
    // qmllint enable unqualified
}
