import QtQuick
import Kiwa.Components
import Kiwa.Messaging

// Reminder suggestions: title and description, one block per item with its "Set it up" pill (which
// reads "Dezo's on it" for good once adopted: adoption is kept per card for the whole run, not by this
// view, so a row scrolled away and back still knows), and the footer hint.
Rectangle {
    id: suggestion
    objectName: "reminderCard"
    property var model: ({})
    property string conversationId
    property bool selected: false
    signal effect(var result)

    height: body.implicitHeight + 28
    radius: 16
    color: Theme.bgSurface
    border.width: selected ? 2 : 1
    border.color: selected ? Theme.accent : Theme.borderSubtle

    Component.onCompleted: Cards.cardShown(suggestion.conversationId, suggestion.model)

    Column {
        id: body
        x: 14; y: 14
        width: parent.width - 28
        spacing: 10
        Text {
            visible: text !== ""
            width: parent.width
            text: suggestion.model.title || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15; font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            visible: text !== ""
            width: parent.width
            text: suggestion.model.description || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.textSecondary
        }
        // Delegates reach this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
        // qmllint disable unqualified
        Repeater {
            model: suggestion.model.items || []
            delegate: Rectangle {
                id: block
                required property var modelData
                readonly property bool adopted: Cards.revision >= 0 && Cards.isAdopted(suggestion.model.instanceId, modelData.id)
                width: body.width
                height: blockTexts.implicitHeight + 20
                radius: 12
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, Theme.dark ? 0.16 : 0.07)
                Column {
                    id: blockTexts
                    x: 12; y: 10
                    width: parent.width - 24 - pill.width - 8
                    spacing: 2
                    Text { width: parent.width; text: block.modelData.title; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.textPrimary }
                    Text { visible: text !== ""; width: parent.width; text: block.modelData.subtitle; textFormat: Text.PlainText; wrapMode: Text.Wrap; font.pixelSize: 12; color: Theme.textSecondary }
                }
                Rectangle {
                    id: pill
                    objectName: "adoptButton_" + block.modelData.id
                    readonly property bool usable: block.modelData.enabled && !block.adopted
                    anchors.right: parent.right; anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: pillText.implicitWidth + 22; height: 28; radius: 14
                    color: usable ? Theme.accent : Theme.borderSubtle
                    opacity: block.modelData.enabled || block.adopted ? 1 : 0.5
                    border.width: activeFocus ? 2 : 0
                    border.color: Theme.textPrimary
                    activeFocusOnTab: usable
                    Accessible.role: Accessible.Button
                    Accessible.name: pillText.text
                    Accessible.onPressAction: pill.adopt()
                    Keys.onReturnPressed: pill.adopt()
                    Keys.onSpacePressed: pill.adopt()
                    function adopt() {
                        if (pill.usable)
                            suggestion.effect(Cards.adopt(suggestion.conversationId, suggestion.model.instanceId, block.modelData))
                    }
                    Text {
                        id: pillText
                        objectName: "adoptLabel"
                        anchors.centerIn: parent
                        text: block.adopted ? I18n.t("reminderRecommend.adopted") : I18n.t("reminderRecommend.adopt")
                        font.pixelSize: 12; font.weight: Font.DemiBold
                        color: pill.usable ? "#FFFFFF" : Theme.textSecondary
                    }
                    MouseArea { anchors.fill: parent; enabled: pill.usable; cursorShape: Qt.PointingHandCursor; onClicked: pill.adopt() }
                }
            }
        }
        // qmllint enable unqualified
        Text {
            width: parent.width
            text: (suggestion.model.footerHint || "") !== "" ? suggestion.model.footerHint : I18n.t("reminderRecommend.footerFallback")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Theme.textSecondary
        }
    }
}
