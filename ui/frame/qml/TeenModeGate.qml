import QtQuick
import Kiwa.Components
import Kiwa.Frame

// While teen mode is on, this covers every screen: nothing below takes a click, a wheel turn, a key
// or a shortcut (it holds the keyboard focus and claims every shortcut but Quit). "Turn off teen
// mode" leads to the passcode field; the 4th digit tries it.
Rectangle {
    id: gate
    objectName: "teenModeGate"
    readonly property TeenMode store: TeenMode
    readonly property TeenModeGateFlow flow: TeenModeGateFlow
    readonly property bool entering: flow !== null && flow.entering
    visible: store !== null && store.gated
    color: Theme.bgApp
    focus: visible
    Accessible.role: Accessible.Pane
    Accessible.name: I18n.t("teenMode.gateTitle")

    onVisibleChanged: if (visible) gate.forceActiveFocus()
    Connections {
        target: gate.flow
        // Every status change starts the gate over and puts the keyboard away.
        function onGenerationChanged() {
            pin.dropFocus()
            if (gate.visible)
                gate.forceActiveFocus()
        }
    }
    Keys.onShortcutOverride: (event) => event.accepted = !event.matches(StandardKey.Quit)
    // Tab and Backtab still move between the gate's own controls (nothing below can take focus).
    Keys.onPressed: (event) => event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 16

        ShieldIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            tint: Theme.accent
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: I18n.t("teenMode.gateTitle")
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: I18n.t("teenMode.gateBody")
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Item { width: 1; height: 8 }
        DialogButton {
            objectName: "teenModeDisable"
            visible: !gate.entering
            anchors.horizontalCenter: parent.horizontalCenter
            width: 260
            label: I18n.t("teenMode.disable")
            onActivated: if (gate.flow) gate.flow.startEntry()
        }
        Text {
            visible: gate.entering
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: I18n.t("teenMode.enterPinHint")
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.textPrimary
        }
        PinInput {
            id: pin
            objectName: "teenModeGatePin"
            visible: gate.entering
            anchors.horizontalCenter: parent.horizontalCenter
            accessibleName: I18n.t("teenMode.enterPinHint")
            pin: gate.flow ? gate.flow.pin : ""
            onEdited: (text) => { if (gate.flow) gate.flow.input(text) }
            // Shown exactly while the passcode is asked for; it takes the keyboard as it appears
            // (a handler on `entering` may run before this binding has shown it, and a hidden field
            // takes no focus).
            onVisibleChanged: if (visible) focusField()
        }
        Text {
            objectName: "teenModeGateError"
            visible: gate.entering && text !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: gate.flow ? gate.flow.error : ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.danger
        }
        Text {
            objectName: "teenModeForgotPin"
            visible: gate.entering
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.t("teenMode.forgotPin")
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.underline: forgotMouse.containsMouse || activeFocus
            color: Theme.accent
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: if (gate.flow) gate.flow.forgotPin()
            Keys.onReturnPressed: if (gate.flow) gate.flow.forgotPin()
            Keys.onSpacePressed: if (gate.flow) gate.flow.forgotPin()
            MouseArea {
                id: forgotMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (gate.flow) gate.flow.forgotPin()
            }
        }
    }
}
