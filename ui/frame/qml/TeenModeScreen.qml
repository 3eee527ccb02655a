import QtQuick
import Kiwa.Components
import Kiwa.Frame
import Kiwa.Settings

// "/settings/teen-mode": what teen mode does, then a passcode set twice; the gate follows at once.
SettingsPage {
    id: screen
    objectName: "teenModeScreen"
    readonly property TeenModeSetup flow: TeenModeSetup
    readonly property string step: flow ? flow.step : "intro"
    title: I18n.t("teenMode.title")
    Component.onCompleted: if (flow) flow.reset()
    onStepChanged: if (step !== "intro") pin.focusField()

    Column {
        width: parent.width
        spacing: 20
        Item { width: 1; height: 16 }
        ShieldIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            tint: Theme.accent
        }
        Text {
            visible: screen.step === "intro"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: I18n.t("teenMode.introBody")
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: Theme.textPrimary
        }
        Text {
            visible: screen.step === "intro"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: I18n.t("teenMode.introPinNote")
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.textSecondary
        }
        DialogButton {
            objectName: "teenModeEnable"
            visible: screen.step === "intro"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280
            label: I18n.t("teenMode.enable")
            onActivated: if (screen.flow) screen.flow.begin()
        }
        Text {
            objectName: "teenModePinHint"
            visible: screen.step !== "intro"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: I18n.t(screen.step === "confirmPin" ? "teenMode.confirmPinHint" : "teenMode.setPinHint")
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: Theme.textPrimary
        }
        PinInput {
            id: pin
            objectName: "teenModeSetupPin"
            visible: screen.step !== "intro"
            anchors.horizontalCenter: parent.horizontalCenter
            accessibleName: I18n.t(screen.step === "confirmPin" ? "teenMode.confirmPinHint" : "teenMode.setPinHint")
            pin: screen.flow ? screen.flow.pin : ""
            onEdited: (text) => { if (screen.flow) screen.flow.input(text) }
        }
        Text {
            objectName: "teenModeNotice"
            visible: screen.step !== "intro" && text !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.flow ? screen.flow.notice : ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.danger
        }
    }
}
