import QtQuick
import Kiwa.Components
import Kiwa.Settings

// The profile: avatar, nickname editor, Kiwa number, My QR code and the ways to the account,
// notification and desktop screens. Rules live in `screen` (ProfileScreen) and its `editor`.
SettingsPage {
    id: page
    objectName: "profileScreen"
    property var screen: ProfileController
    readonly property var editor: screen ? screen.editor : null
    title: I18n.t("profile.title")

    LoadFailedPanel {
        visible: page.screen && page.screen.loadFailed
        message: I18n.t("common.loadFailed")
        onRetry: page.screen.refresh()
    }

    // Avatar with the photo change.
    Column {
        width: parent.width
        spacing: 10
        AvatarView {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 104
            value: page.screen ? page.screen.avatar : ""
            photo: page.screen && page.screen.avatarIsPhoto
            tint: page.screen ? page.screen.avatarTint : Theme.accent
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.screen && page.screen.hasNickname ? page.screen.nickname : I18n.t("me.noNickname")
            textFormat: Text.PlainText
            font.family: "Silkscreen"
            font.pixelSize: 18
            color: Theme.textPrimary
        }
    }

    SettingsCard {
        SettingsRow {
            objectName: "dressUpRow"
            label: I18n.t("profile.avatar.dressUp")
            sub: I18n.t("profile.avatar.dressUpSub")
            onActivated: page.screen.openCostumeEditor()
        }
        SettingsRow {
            objectName: "changeAvatarRow"
            label: I18n.t("profile.avatar.change")
            sub: I18n.t("profile.avatar.albumSub")
            value: page.screen && page.screen.uploading ? I18n.t("profile.avatar.uploading") : ""
            divider: false
            onActivated: page.screen.pickPhoto("album")
        }
    }

    // Nickname editor.
    SettingsCard {
        Item {
            width: parent.width
            height: editorColumn.implicitHeight + 32
            Column {
                id: editorColumn
                x: 18; y: 16
                width: parent.width - 36
                spacing: 10
                Text {
                    text: I18n.t("profile.nickname")
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.textSecondary
                }
                Row {
                    width: parent.width
                    spacing: 10
                    Rectangle {
                        width: parent.width - saveButton.width - 10
                        height: 44; radius: 12
                        color: Theme.bgApp
                        border.color: page.editor && (page.editor.tooLong || page.editor.rejected) ? Theme.danger
                                      : nicknameInput.activeFocus ? Theme.accent : Theme.borderSubtle
                        border.width: nicknameInput.activeFocus ? 2 : 1
                        TextInput {
                            id: nicknameInput
                            objectName: "nicknameInput"
                            anchors.fill: parent
                            anchors.leftMargin: 14; anchors.rightMargin: 14
                            verticalAlignment: TextInput.AlignVCenter
                            text: page.editor ? page.editor.text : ""
                            font.pixelSize: 15
                            color: Theme.textPrimary
                            selectionColor: Theme.accent
                            clip: true
                            onTextEdited: page.editor.text = text
                            Keys.onReturnPressed: page.editor.save()
                            Text {
                                visible: !nicknameInput.text
                                anchors.verticalCenter: parent.verticalCenter
                                text: I18n.t("me.nicknamePlaceholder")
                                font.pixelSize: 15
                                color: Theme.textSecondary
                            }
                        }
                    }
                    KiwaButton {
                        id: saveButton
                        objectName: "saveNicknameButton"
                        width: 84; height: 44
                        label: I18n.t("common.save")
                        enabled: page.editor && page.editor.canSave
                        busy: page.editor && page.editor.saving
                        onActivated: page.editor.save()
                    }
                }
                Text {
                    objectName: "nicknameMessage"
                    width: parent.width
                    text: page.editor && page.editor.message !== "" ? page.editor.message : I18n.t("me.nicknameHint")
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: page.editor && page.editor.message !== "" ? Theme.danger : Theme.textSecondary
                }
            }
        }
    }

    SettingsCard {
        SettingsRow {
            objectName: "kiwaNoRow"
            label: I18n.t("profile.kiwaNo")
            value: page.screen && page.screen.kiwaNo !== "" ? page.screen.kiwaNo : I18n.t("profile.kiwaNoPending")
            valueMono: page.screen && page.screen.kiwaNo !== ""
            chevron: false
            onActivated: page.screen.copyKiwaNo()
        }
        SettingsRow {
            objectName: "myQrRow"
            label: I18n.t("profile.myQr")
            divider: false
            onActivated: page.screen.openMyQr()
        }
    }

    SettingsCard {
        SettingsRow {
            objectName: "accountSecurityRow"
            label: I18n.t("me.accountSecurity")
            onActivated: page.screen.openAccountSecurity()
        }
        SettingsRow {
            objectName: "notificationsRow"
            label: I18n.t("me.itemNotify")
            onActivated: page.screen.openNotificationSettings()
        }
        SettingsRow {
            objectName: "desktopRow"
            label: I18n.t("desktopLogin.title")
            divider: false
            onActivated: page.screen.openDesktopStatus()
        }
    }

    Component.onCompleted: {
        if (screen) screen.refresh()
        if (editor) editor.begin()
    }
}
