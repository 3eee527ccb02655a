import QtQuick
import Kiwa.Components

// The 4-digit passcode field: four boxes showing "●" per digit, the box of the next digit outlined
// in the accent, and an invisible text field over them that takes the typing. `pin` is what the
// owner kept of it (digits only, at most four); `edited` hands every change to the owner. A focus
// scope, so the field has the keyboard focus exactly when its text field does.
FocusScope {
    id: field
    property string pin
    property string accessibleName
    signal edited(string text)
    implicitWidth: 4 * 52 + 3 * 12
    implicitHeight: 60

    function focusField() { input.forceActiveFocus() }
    function dropFocus() { input.focus = false }

    Row {
        spacing: 12
        Repeater {
            model: 4
            // qmllint disable unqualified
            Rectangle {
                id: box
                required property int index
                width: 52
                height: 60
                radius: 12
                color: Theme.bgSurface
                border.width: 1.5
                border.color: box.index === field.pin.length && input.activeFocus ? Theme.accent : Theme.borderSubtle
                Text {
                    anchors.centerIn: parent
                    text: box.index < field.pin.length ? "●" : ""
                    font.pixelSize: 20
                    color: Theme.textPrimary
                }
            }
            // qmllint enable unqualified
        }
    }

    TextInput {
        id: input
        objectName: "pinInputField"
        anchors.fill: parent
        opacity: 0
        cursorVisible: false
        maximumLength: 8
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
        Accessible.role: Accessible.EditableText
        Accessible.name: field.accessibleName
        Accessible.passwordEdit: true
        onTextEdited: {
            field.edited(text)
            // The owner keeps digits only: show what it kept, even when that did not change.
            if (text !== field.pin)
                text = field.pin
        }
    }
    onPinChanged: if (input.text !== pin) input.text = pin

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onClicked: input.forceActiveFocus()
    }
}
