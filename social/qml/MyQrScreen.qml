import QtQuick
import Kiwa.Components
import Kiwa.Messaging
import Kiwa.Social

// The user's QR code: their card and their invite link as a code a friend scans, with ways to send
// the invite, save the code as a picture, or reset it (old codes and links stop working).
Rectangle {
    id: screen
    objectName: "myQrScreen"
    readonly property ShareInvites invites: ShareInvites
    readonly property var me: invites.me
    readonly property var shareToken: invites.shareToken
    signal back()
    color: Theme.bgApp

    Component.onCompleted: {
        invites.loadShareToken()
        Qt.callLater(shareButton.forceActiveFocus) // once the router's stack has taken the screen in
    }

    ScreenHeader { id: header; title: I18n.t("myQr.title"); onBack: screen.back() }

    Flickable {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: content.height + 32
        clip: true

        Column {
            id: content
            y: 8
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(screen.width - 32, 400)
            spacing: 16

            Rectangle {
                width: parent.width
                height: cardColumn.height + 40
                radius: 24
                color: Theme.bgSurface
                border.color: Theme.borderSubtle

                Column {
                    id: cardColumn
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 12
                    Row {
                        spacing: 12
                        OctoAvatar { size: 52; value: screen.me.avatar; name: screen.me.nickname }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text { objectName: "myName"; text: screen.me.nickname; font.pixelSize: 17; font.weight: Font.DemiBold; color: Theme.textPrimary }
                            Text {
                                text: I18n.t("profile.kiwaNo") + " " + (screen.me.kiwaNo !== "" ? screen.me.kiwaNo : I18n.t("profile.kiwaNoPending"))
                                font.family: "DM Mono"
                                font.pixelSize: 13
                                color: Theme.textSecondary
                            }
                        }
                    }
                    // The code inside four corner brackets.
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 252; height: 252
                        Repeater {
                            model: 4
                            delegate: Item {
                                id: bracket
                                required property int index
                                width: 28; height: 28
                                x: bracket.index % 2 === 0 ? 0 : parent.width - width
                                y: bracket.index < 2 ? 0 : parent.height - height
                                Rectangle { width: 28; height: 4; radius: 2; color: Theme.accent; y: bracket.index < 2 ? 0 : 24 }
                                Rectangle { width: 4; height: 28; radius: 2; color: Theme.accent; x: bracket.index % 2 === 0 ? 0 : 24 }
                            }
                        }
                        InviteQrCode {
                            id: code
                            objectName: "qrCode"
                            anchors.centerIn: parent
                            width: 220; height: 220
                            text: screen.shareToken.link || ""
                            visible: screen.invites.shareState === ShareInvites.Ready
                            Accessible.role: Accessible.Graphic
                            Accessible.name: I18n.t("myQr.scanHint")
                        }
                        Text {
                            anchors.centerIn: parent
                            visible: screen.invites.shareState === ShareInvites.Loading || screen.invites.shareState === ShareInvites.Idle
                            text: I18n.t("common.loading")
                            font.pixelSize: 14
                            color: Theme.textSecondary
                        }
                        Text {
                            id: retry
                            objectName: "qrRetry"
                            anchors.centerIn: parent
                            width: 200
                            visible: screen.invites.shareState === ShareInvites.Failed
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: I18n.t("myQr.loadFailed")
                            font.pixelSize: 14
                            color: Theme.accent
                            activeFocusOnTab: visible
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            Keys.onReturnPressed: screen.invites.loadShareToken()
                            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.invites.loadShareToken() }
                        }
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: I18n.t("myQr.scanHint")
                        font.pixelSize: 13
                        color: Theme.textSecondary
                    }
                }
            }

            Flow {
                width: parent.width
                spacing: 8
                readonly property bool ready: screen.invites.shareState === ShareInvites.Ready
                PillButton {
                    id: shareButton
                    objectName: "qrShare"
                    text: I18n.t("addFriends.shareWechat")
                    enabled: parent.ready
                    onClicked: screen.invites.shareInvite("qs", "my_qr")
                }
                PillButton {
                    objectName: "qrCopy"
                    text: I18n.t("addFriends.copyLink")
                    enabled: parent.ready
                    onClicked: screen.invites.copyInvite("qc", "my_qr")
                }
                PillButton {
                    objectName: "qrSave"
                    text: I18n.t("myQr.savePicture")
                    enabled: parent.ready
                    onClicked: screen.invites.saveQrPicture()
                }
            }

            Column {
                width: parent.width
                spacing: 4
                PillButton {
                    objectName: "qrReset"
                    text: I18n.t("myQr.reset")
                    enabled: screen.invites.shareState === ShareInvites.Ready
                    onClicked: screen.invites.resetShareToken()
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: I18n.t("myQr.resetHint")
                    font.pixelSize: 12
                    color: Theme.textSecondary
                }
            }
        }
    }
}
