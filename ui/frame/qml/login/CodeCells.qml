import QtQuick

// Six code cells over one hidden input: typing fills them left to right.
Item {
    id: root
    required property string code
    property int length: 6
    signal edited(string text)
    implicitWidth: row.implicitWidth
    implicitHeight: 56

    function focusInput() { input.forceActiveFocus() }

    TextInput {
        id: input
        objectName: "codeInput"
        width: 1; height: 1; opacity: 0
        text: root.code
        maximumLength: root.length
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        onTextEdited: root.edited(text)
    }

    Row {
        id: row
        spacing: 10
        Repeater {
            model: root.length
            Rectangle {
                required property int index
                readonly property bool current: input.activeFocus && index === Math.min(root.code.length, root.length - 1)
                width: 48; height: 56; radius: 12
                color: theme.bgSurface
                border.width: current ? 2 : 1
                border.color: current ? theme.accent : theme.borderSubtle
                Text {
                    anchors.centerIn: parent
                    text: root.code.charAt(index)
                    font.family: "DM Mono"; font.pixelSize: 24; font.weight: Font.Medium
                    color: theme.textPrimary
                }
            }
        }
    }
    MouseArea { anchors.fill: row; onClicked: input.forceActiveFocus() }
}
