import QtQuick
import Kiwa.Components
import Kiwa.Settings

// "/onboarding/profile": the welcome-back page for returning users, then a name and a look. Rules
// live in `flow` (ProfileSetupFlow), which also leads on once the profile is saved.
Rectangle {
    id: screen
    objectName: "profileSetupScreen"
    property var flow: ProfileSetup
    signal back()
    color: Theme.bgApp

    readonly property bool welcome: flow && flow.ready && flow.page === ProfileSetup.Welcome

    Spinner {
        anchors.centerIn: parent
        visible: !screen.flow || !screen.flow.ready
        size: 32
        strokeColor: Theme.accent
    }

    // Back, only when the setup was opened from the profile.
    Rectangle {
        objectName: "backButton"
        visible: screen.flow && screen.flow.ready && screen.flow.source === "me_edit"
        x: 12; y: 10
        width: 36; height: 36; radius: 18
        color: "transparent"
        Text { anchors.centerIn: parent; anchors.verticalCenterOffset: -2; text: "‹"; font.pixelSize: 26; color: Theme.textPrimary }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.back() }
    }

    // ---- Welcome back
    Column {
        objectName: "welcomePage"
        visible: screen.welcome
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 380)
        spacing: 22

        AvatarView {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 112
            tint: Theme.accent
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: I18n.t("profile.welcomeBack.title")
            wrapMode: Text.WordWrap
            font.family: "Silkscreen"; font.pixelSize: 24
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: I18n.t("profile.welcomeBack.subtitle")
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Rectangle {
            width: parent.width
            height: points.implicitHeight + 32
            radius: 16
            color: Theme.bgSurface
            border.color: Theme.borderSubtle
            Column {
                id: points
                x: 18; y: 16
                width: parent.width - 36
                spacing: 14
                Repeater {
                    model: ["profile.welcomeBack.pointGlobal", "profile.welcomeBack.pointGroupNick",
                            "profile.welcomeBack.pointSafe"]
                    Row {
                        id: point
                        required property string modelData
                        width: parent.width
                        spacing: 12
                        Rectangle {
                            width: 22; height: 22; radius: 11
                            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16)
                            Text { anchors.centerIn: parent; text: "✓"; font.pixelSize: 12; color: Theme.accent }
                        }
                        Text {
                            width: parent.width - 34
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.t(point.modelData)
                            wrapMode: Text.WordWrap
                            font.pixelSize: 14
                            color: Theme.textPrimary
                        }
                    }
                }
            }
        }
        KiwaButton {
            objectName: "welcomeContinue"
            width: parent.width
            label: I18n.t("profile.welcomeBack.cta")
            onActivated: screen.flow.continueFromWelcome()
        }
    }

    // ---- Name and look
    Column {
        objectName: "formPage"
        visible: screen.flow && screen.flow.ready && !screen.welcome
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 380)
        spacing: 18

        Column {
            width: parent.width
            spacing: 6
            Text {
                width: parent.width
                text: I18n.t("profile.setup.title")
                wrapMode: Text.WordWrap
                font.family: "Silkscreen"; font.pixelSize: 24
                color: Theme.textPrimary
            }
            Text {
                width: parent.width
                text: I18n.t("profile.setup.subtitle")
                wrapMode: Text.WordWrap
                font.pixelSize: 14
                color: Theme.textSecondary
            }
        }

        // The host octopus and what it says.
        Row {
            width: parent.width
            spacing: 10
            AvatarView {
                objectName: "hostOctopus"
                size: 44
                tint: Theme.accent
                expression: screen.flow ? screen.flow.hostExpression : "happy"
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(hostLine.implicitWidth + 28, parent.width - 54)
                height: hostLine.implicitHeight + 18
                radius: 14
                color: Theme.bgSurface
                border.color: Theme.borderSubtle
                Text {
                    id: hostLine
                    objectName: "hostLine"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.parent.width - 82)
                    text: screen.flow ? I18n.t(screen.flow.hostLineKey) : ""
                    wrapMode: Text.WordWrap
                    font.pixelSize: 13
                    color: Theme.textPrimary
                }
            }
        }

        // The look.
        Rectangle {
            width: parent.width
            height: 190
            radius: 20
            color: Theme.bgSurface
            border.color: Theme.borderSubtle
            AvatarView {
                objectName: "setupAvatar"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                size: 112
                assemble: true
                value: screen.flow ? screen.flow.avatar : ""
                photo: screen.flow && screen.flow.avatarIsPhoto
                tint: screen.flow ? screen.flow.avatarTint : Theme.accent
            }
            KiwaButton {
                objectName: "shuffleButton"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                width: 132; height: 36
                kind: "outline"
                label: "⟳  " + I18n.t("profile.setup.reroll")
                enabled: screen.flow && screen.flow.shuffleEnabled
                onActivated: screen.flow.shuffle()
            }
        }

        Column {
            width: parent.width
            spacing: 8
            Rectangle {
                width: parent.width
                height: 52; radius: 14
                color: Theme.bgSurface
                border.color: screen.flow && screen.flow.errorKey !== "" ? Theme.danger
                              : nicknameInput.activeFocus ? Theme.accent : Theme.borderSubtle
                border.width: nicknameInput.activeFocus ? 2 : 1
                TextInput {
                    id: nicknameInput
                    objectName: "nicknameInput"
                    anchors.fill: parent
                    anchors.leftMargin: 16; anchors.rightMargin: 16
                    verticalAlignment: TextInput.AlignVCenter
                    text: screen.flow ? screen.flow.nickname : ""
                    font.pixelSize: 16
                    color: Theme.textPrimary
                    selectionColor: Theme.accent
                    clip: true
                    onTextEdited: screen.flow.nickname = text
                    Keys.onReturnPressed: screen.flow.submit()
                    Text {
                        visible: !nicknameInput.text
                        anchors.verticalCenter: parent.verticalCenter
                        text: I18n.t("profile.setup.nicknamePlaceholder")
                        font.pixelSize: 16
                        color: Theme.textSecondary
                    }
                }
            }
            Text {
                objectName: "errorLine"
                visible: screen.flow && screen.flow.errorKey !== ""
                width: parent.width
                text: screen.flow && screen.flow.errorKey !== "" ? I18n.t(screen.flow.errorKey) : ""
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                color: Theme.danger
            }
        }

        KiwaButton {
            objectName: "submitButton"
            width: parent.width
            label: I18n.t("profile.setup.submit")
            busy: screen.flow && screen.flow.submitting
            onActivated: screen.flow.submit()
        }
    }

    Component.onCompleted: if (flow) flow.start()
}
