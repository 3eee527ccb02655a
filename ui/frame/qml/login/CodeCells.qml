import QtQuick
import Kiwa.Components

// Six code cells over one hidden input: typing fills them left to right. The cells share the width
// they are given (at most 48 px each), so they never run past their column. `filled` fires when the
// last cell gets its digit, `submitted` on Enter.
Item {
    id: root
    required property string code
    property int length: 6
    property int spacing: 10
    property string accessibleName: ""
    signal edited(string text)
    signal filled()
    signal submitted()
    readonly property real cellWidth: Math.max(24, Math.min(48, (width - spacing * (length - 1)) / length))
    implicitWidth: length * 48 + (length - 1) * spacing
    implicitHeight: 56

    function focusInput() { input.forceActiveFocus() }
    // Typing takes the input's text out of its binding; a code cleared or set elsewhere (back to the
    // number step) is put back so the next code can be typed.
    onCodeChanged: if (input.text !== code) input.text = code

    TextInput {
        id: input
        objectName: "codeInput"
        width: 1; height: 1; opacity: 0
        text: root.code
        maximumLength: root.length
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName
        onTextEdited: {
            root.edited(text)
            if (text.length === root.length) root.filled()
        }
        Keys.onReturnPressed: root.submitted()
        Keys.onEnterPressed: root.submitted()
    }

    Row {
        id: row
        height: root.height
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: root.spacing
        Repeater {
            // What each cell shows: its digit, whether the caret is on it, and its width.
            model: Array.from({ length: root.length }, (_, i) => ({
                digit: root.code.charAt(i),
                current: input.activeFocus && i === Math.min(root.code.length, root.length - 1),
                width: root.cellWidth
            }))
            Rectangle {
                id: cell
                required property int index
                required property var modelData
                readonly property bool current: modelData.current
                objectName: "codeCell" + index
                width: modelData.width; height: parent.height; radius: 12
                color: Theme.bgSurface
                border.width: current ? 2 : 1
                border.color: current ? Theme.accent : Theme.borderSubtle
                Text {
                    anchors.centerIn: parent
                    text: cell.modelData.digit
                    font.family: "DM Mono"; font.pixelSize: 24; font.weight: Font.Medium
                    color: Theme.textPrimary
                }
            }
        }
    }
    MouseArea { anchors.fill: row; onClicked: input.forceActiveFocus() }
}
