import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Tools
import Kiwa.Manage

// The name editor over a settings screen: the field, its hint, the over-limit text, the service's
// verdict and Save (Enter saves, Escape closes). Bound to the screen's NameEditor.
Rectangle {
    id: sheet
    property NameEditor editor
    readonly property bool shown: sheet.editor !== null && sheet.editor.visible
    anchors.fill: parent
    visible: shown
    color: "#66111118"
    z: 20
    onShownChanged: if (shown) { field.text = sheet.editor.text; field.forceActiveFocus() }
    MouseArea { anchors.fill: parent; onClicked: sheet.editor.close() }

    Rectangle {
        objectName: "fieldEditSheet"
        anchors.bottom: parent.bottom
        width: parent.width
        height: column.height + 40
        radius: 18
        color: Theme.bgApp
        border.color: Theme.borderSubtle
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.editor ? sheet.editor.title : ""
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 20; y: 20
            width: parent.width - 40
            spacing: 10
            Text {
                width: parent.width
                text: sheet.editor ? sheet.editor.title : ""
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            Text {
                visible: text !== ""
                width: parent.width
                text: sheet.editor ? sheet.editor.hint : ""
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            TextField {
                id: field
                objectName: "nameField"
                width: parent.width
                height: 44
                leftPadding: 14
                rightPadding: 14
                color: Theme.textPrimary
                font.pixelSize: 15
                Accessible.name: sheet.editor ? sheet.editor.title : ""
                background: Rectangle {
                    radius: 12
                    color: Theme.bgSurface
                    border.color: sheet.editor && (sheet.editor.overLimit || sheet.editor.rejected) ? Theme.danger : Theme.borderSubtle
                }
                onTextEdited: if (sheet.editor) sheet.editor.text = text
                Keys.onReturnPressed: sheet.editor.save()
                Keys.onEnterPressed: sheet.editor.save()
                Keys.onEscapePressed: sheet.editor.close()
            }
            Text {
                objectName: "overLimitText"
                visible: sheet.editor !== null && sheet.editor.overLimit
                width: parent.width
                text: sheet.editor ? sheet.editor.overLimitText : ""
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.danger
            }
            Text {
                objectName: "rejectedText"
                visible: sheet.editor !== null && sheet.editor.rejected
                width: parent.width
                text: I18n.t("profile.setup.nicknameRejected")
                font.pixelSize: 12
                color: Theme.danger
            }
            Text {
                objectName: "saveErrorText"
                visible: text !== ""
                width: parent.width
                text: sheet.editor ? sheet.editor.errorText : ""
                font.pixelSize: 12
                color: Theme.danger
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                ToolsButton {
                    objectName: "editCancel"
                    quiet: true
                    text: I18n.t("common.cancel")
                    onClicked: sheet.editor.close()
                }
                ToolsButton {
                    objectName: "editSave"
                    text: I18n.t("common.save")
                    enabled: sheet.editor !== null && sheet.editor.canSave
                    onClicked: sheet.editor.save()
                }
            }
        }
    }
}
