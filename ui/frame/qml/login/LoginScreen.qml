import QtQuick
import QtQuick.Controls.Basic
import Kiwa.Components

// The phone sign-in screen: the number step and the code step. All rules live in `login`
// (PhoneLogin); this file only lays them out.
Rectangle {
    id: root
    required property var login        // PhoneLogin
    required property var countryCodes // CountryCodeModel
    required property var i18n         // I18n
    signal openTerms()
    signal openPrivacy()
    color: Theme.bgApp

    // The agreement's links open the region's documents in the browser.
    onOpenTerms: if (Legal) Legal.open("terms")
    onOpenPrivacy: if (Legal) Legal.open("privacy")

    readonly property bool otpStep: login.step === PhoneLogin.Otp

    component PrimaryButton: Rectangle {
        id: button
        property string label
        property bool busy: false
        signal activated()
        width: 320; height: 48; radius: 24
        color: enabled ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: if (button.enabled && !button.busy) button.activated()
        Keys.onReturnPressed: if (button.enabled && !button.busy) button.activated()
        Keys.onEnterPressed: if (button.enabled && !button.busy) button.activated()
        Keys.onSpacePressed: if (button.enabled && !button.busy) button.activated()
        border.width: activeFocus ? 2 : 0
        border.color: Theme.textPrimary
        Text {
            anchors.centerIn: parent
            text: button.busy ? "…" : button.label
            color: "#FFFFFF"; font.pixelSize: 15; font.weight: Font.DemiBold
        }
        MouseArea { anchors.fill: parent; enabled: button.enabled && !button.busy; onClicked: button.activated() }
    }

    Column {
        id: card
        anchors.centerIn: parent
        width: 320
        spacing: 20

        Text {
            text: root.otpStep ? root.i18n.t("login.otpTitle") : root.i18n.t("login.title")
            font.family: "Silkscreen"; font.pixelSize: 26
            color: Theme.textPrimary
            width: parent.width; wrapMode: Text.WordWrap
        }
        Text {
            text: root.otpStep ? root.i18n.t("login.otpSentTo", { phone: root.login.maskedPhone })
                               : root.i18n.t("login.subtitle")
            font.pixelSize: 14; color: Theme.textSecondary
            width: parent.width; wrapMode: Text.WordWrap
        }

        // ---- Number step
        Rectangle {
            visible: !root.otpStep
            width: parent.width; height: 52; radius: 14
            color: Theme.bgSurface
            border.color: phoneInput.activeFocus ? Theme.accent : Theme.borderSubtle
            border.width: phoneInput.activeFocus ? 2 : 1
            Row {
                anchors.fill: parent; anchors.leftMargin: 6; anchors.rightMargin: 14
                spacing: 8
                Rectangle {
                    id: areaButton
                    objectName: "areaCodeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: areaText.implicitWidth + 28; height: 40; radius: 10
                    color: areaMouse.containsMouse ? Theme.bgApp : "transparent"
                    Text {
                        id: areaText
                        anchors.centerIn: parent
                        text: "+" + root.login.areaCode + "  ▾"
                        font.family: "DM Mono"; font.pixelSize: 16; color: Theme.textPrimary
                    }
                    MouseArea { id: areaMouse; anchors.fill: parent; hoverEnabled: true; onClicked: picker.open() }
                }
                Rectangle { width: 1; height: 24; color: Theme.borderSubtle; anchors.verticalCenter: parent.verticalCenter }
                TextInput {
                    id: phoneInput
                    objectName: "phoneInput"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - areaButton.width - 24
                    text: root.login.displayPhone
                    maximumLength: root.login.phoneInputLimit
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    font.family: "DM Mono"; font.pixelSize: 17; color: Theme.textPrimary
                    selectionColor: Theme.accent
                    clip: true
                    onTextEdited: {
                        root.login.setPhoneInput(text)
                        if (text !== root.login.displayPhone) text = root.login.displayPhone
                    }
                    Keys.onReturnPressed: root.login.requestCode()
                    Keys.onEnterPressed: root.login.requestCode()
                    Accessible.role: Accessible.EditableText
                    Accessible.name: root.i18n.t("login.phoneInputPlaceholder")
                    Text {
                        visible: !phoneInput.text
                        text: root.i18n.t("login.phoneInputPlaceholder")
                        font.pixelSize: 15; color: Theme.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }

        // ---- Code step
        // The sixth digit signs in, and so does Enter; the button is there for the mouse.
        CodeCells {
            id: cells
            objectName: "codeCells"
            visible: root.otpStep
            width: parent.width
            code: root.login.otp
            accessibleName: root.i18n.t("login.otpPlaceholder")
            onEdited: text => root.login.setOtpInput(text)
            onFilled: root.login.submitOtp()
            onSubmitted: root.login.submitOtp()
        }
        Text {
            objectName: "resend"
            visible: root.otpStep
            text: root.login.canResend ? root.i18n.t("login.otpResendReady")
                                       : root.i18n.t("login.otpResend", { seconds: root.login.resendSeconds })
            font.pixelSize: 13
            color: root.login.canResend ? Theme.accent : Theme.textSecondary
            activeFocusOnTab: root.login.canResend
            font.underline: activeFocus
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: root.login.resend()
            Keys.onReturnPressed: root.login.resend()
            Keys.onSpacePressed: root.login.resend()
            MouseArea { anchors.fill: parent; enabled: root.login.canResend; onClicked: root.login.resend() }
        }

        // The error line keeps its room (two lines) while empty, so an error never shifts the block.
        Item {
            width: parent.width
            height: 36
            Text {
                objectName: "errorLine"
                width: parent.width; wrapMode: Text.WordWrap
                maximumLineCount: 2; elide: Text.ElideRight
                visible: root.login.error !== ""
                text: root.login.error
                font.pixelSize: 13; color: Theme.danger
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }

        PrimaryButton {
            objectName: root.otpStep ? "submitButton" : "getCodeButton"
            label: root.otpStep ? root.i18n.t("login.submit") : root.i18n.t("login.sendOtp")
            enabled: root.otpStep ? root.login.otpComplete : root.login.phoneValid
            busy: root.login.busy
            onActivated: root.otpStep ? root.login.submitOtp() : root.login.requestCode()
        }

        // Agreement (number step) or back (code step).
        Row {
            visible: !root.otpStep
            width: parent.width
            spacing: 8
            Rectangle {
                id: agreeBox
                objectName: "agreementCheckbox"
                width: 18; height: 18; radius: 5
                anchors.top: parent.top; anchors.topMargin: 1
                color: root.login.agreementAccepted ? Theme.accent : "transparent"
                border.color: root.login.agreementAccepted ? Theme.accent : Theme.textSecondary
                Text { anchors.centerIn: parent; text: "✓"; visible: root.login.agreementAccepted; color: "#FFFFFF"; font.pixelSize: 12 }
                MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: root.login.agreementAccepted = !root.login.agreementAccepted }
            }
            Text {
                width: parent.width - 26
                wrapMode: Text.WordWrap
                textFormat: Text.StyledText
                font.pixelSize: 12; color: Theme.textSecondary
                linkColor: Theme.accent
                text: root.i18n.t("login.agreementHintPrefix")
                      + "<a href='terms'>" + root.i18n.t("privacy.consent.agreement.terms") + "</a>"
                      + root.i18n.t("login.agreementHintAnd")
                      + "<a href='privacy'>" + root.i18n.t("privacy.consent.agreement.privacy") + "</a>"
                onLinkActivated: link => link === "terms" ? root.openTerms() : root.openPrivacy()
            }
        }
        Text {
            objectName: "backButton"
            visible: root.otpStep
            text: "← " + root.i18n.t("login.phoneLabel")
            font.pixelSize: 13; color: Theme.textSecondary
            activeFocusOnTab: true
            font.underline: activeFocus
            Accessible.role: Accessible.Button
            Accessible.name: root.i18n.t("login.phoneLabel")
            Accessible.onPressAction: root.login.back()
            Keys.onReturnPressed: root.login.back()
            Keys.onSpacePressed: root.login.back()
            Keys.onEscapePressed: root.login.back()
            MouseArea { anchors.fill: parent; onClicked: root.login.back() }
        }
    }

    AreaCodePicker {
        id: picker
        countryCodes: root.countryCodes
        i18n: root.i18n
        onPicked: code => root.login.areaCode = code
    }

    // Confirmation when "Get code" is pressed with the agreement unticked.
    Popup {
        id: agreementDialog
        objectName: "agreementDialog"
        modal: true
        width: 320; padding: 20
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        background: Rectangle { color: Theme.bgSurface; radius: 16; border.color: Theme.borderSubtle }
        Column {
            width: parent.width
            spacing: 16
            Text {
                text: root.i18n.t("privacy.consent.title")
                font.family: "Silkscreen"; font.pixelSize: 18; color: Theme.textPrimary
            }
            Text {
                width: parent.width; wrapMode: Text.WordWrap
                textFormat: Text.StyledText; linkColor: Theme.accent
                font.pixelSize: 14; color: Theme.textPrimary
                text: root.i18n.t("login.agreementConfirmPrefix")
                      + "<a href='terms'>" + root.i18n.t("privacy.consent.agreement.terms") + "</a>"
                      + root.i18n.t("login.agreementHintAnd")
                      + "<a href='privacy'>" + root.i18n.t("privacy.consent.agreement.privacy") + "</a>"
                      + root.i18n.t("login.agreementConfirmSuffix")
                onLinkActivated: link => link === "terms" ? root.openTerms() : root.openPrivacy()
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                Rectangle {
                    width: 110; height: 40; radius: 20; color: "transparent"; border.color: Theme.borderSubtle
                    Text { anchors.centerIn: parent; text: root.i18n.t("privacy.consent.decline"); color: Theme.textSecondary; font.pixelSize: 14 }
                    MouseArea { anchors.fill: parent; onClicked: agreementDialog.close() }
                }
                Rectangle {
                    objectName: "agreementAccept"
                    width: 150; height: 40; radius: 20; color: Theme.accent
                    Text { anchors.centerIn: parent; text: root.i18n.t("login.agreementConfirmAccept"); color: "#FFFFFF"; font.pixelSize: 14; font.weight: Font.DemiBold }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: { agreementDialog.close(); root.login.acceptAgreementAndRequestCode() }
                    }
                }
            }
        }
    }

    Connections {
        target: root.login
        function onAgreementConfirmationRequested() { agreementDialog.open() }
        function onStepChanged() { if (root.otpStep) cells.focusInput(); else phoneInput.forceActiveFocus() }
        // The field's own edits break its binding; a number cut by another area code is shown again.
        function onPhoneChanged() { if (phoneInput.text !== root.login.displayPhone) phoneInput.text = root.login.displayPhone }
    }
    Component.onCompleted: phoneInput.forceActiveFocus()
}
