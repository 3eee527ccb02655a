import QtQuick
import Kiwa.Components
import Kiwa.Social

// "People you may know": people named in the user's chats who are not on Kiwa yet, to invite. Three
// at first ("See all" shows the rest); inviting opens the ways to send the invite. Switched off, one
// row offers to turn the suggestions back on; nothing shows while the switch is unknown or there is
// nobody to suggest.
Column {
    id: section
    objectName: "friendRecoSection"
    readonly property FriendSuggestions suggestions: FriendSuggestions
    readonly property var items: suggestions.items
    property bool expanded: false
    property int openId: -1 // the suggestion whose share choices are open
    width: parent ? parent.width : 0
    spacing: 8
    readonly property bool off: suggestions.setting === FriendSuggestions.Off
    readonly property bool listed: suggestions.setting === FriendSuggestions.On && suggestions.items.length > 0
    visible: off || listed

    // Inviting re-makes the list, and with it the row that asked: the row is closed first.
    function invite(id, copy) {
        openId = -1
        suggestions.invite(id, copy)
    }

    Rectangle {
        objectName: "recoDisabledRow"
        visible: section.off
        width: parent.width
        height: 52
        radius: 14
        color: Theme.bgSurface
        border.color: Theme.borderSubtle
        Text { x: 14; anchors.verticalCenter: parent.verticalCenter; text: I18n.t("friendReco.disabledRow"); font.pixelSize: 14; color: Theme.textSecondary }
        PillButton {
            objectName: "recoTurnOn"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            height: 32
            text: I18n.t("friendReco.enableAction")
            onClicked: FriendStore.openSuggestionSettings()
        }
    }

    Item {
        visible: section.listed
        width: parent.width
        height: 32
        Text { anchors.verticalCenter: parent.verticalCenter; text: I18n.t("friendReco.title"); font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.textSecondary }
        Rectangle {
            objectName: "recoSettings"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 32; height: 32; radius: 16
            color: gearMouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: I18n.t("friendReco.settingTitle")
            Keys.onReturnPressed: FriendStore.openSuggestionSettings()
            Keys.onSpacePressed: FriendStore.openSuggestionSettings()
            Text { anchors.centerIn: parent; text: "⚙"; font.pixelSize: 16; color: Theme.textSecondary }
            MouseArea { id: gearMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: FriendStore.openSuggestionSettings() }
        }
    }

    // qmllint disable unqualified
    Repeater {
        model: section.listed ? (section.expanded ? section.items : section.items.slice(0, 3)) : []
        delegate: Rectangle {
            id: item
            required property var modelData
            readonly property bool open: section.openId === modelData.id
            objectName: "reco_" + modelData.id
            width: section.width
            height: itemColumn.height + 24
            radius: 14
            color: Theme.bgSurface
            border.color: Theme.borderSubtle
            Column {
                id: itemColumn
                x: 14; y: 12
                width: parent.width - 28
                spacing: 6
                Row {
                    spacing: 8
                    Text { text: item.modelData.personName; font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.textPrimary }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: item.modelData.mentionText; font.pixelSize: 12; color: Theme.textSecondary }
                    Rectangle {
                        visible: item.modelData.inviting
                        anchors.verticalCenter: parent.verticalCenter
                        width: invitedText.implicitWidth + 12; height: 20; radius: 10
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                        Text { id: invitedText; anchors.centerIn: parent; text: I18n.t("friendReco.invited"); font.pixelSize: 11; color: Theme.accent }
                    }
                }
                Text { width: parent.width; wrapMode: Text.Wrap; visible: text !== ""; text: item.modelData.message; font.pixelSize: 13; color: Theme.textPrimary }
                Item {
                    visible: !item.open
                    width: parent.width
                    height: inviteButton.height
                    Text {
                        anchors.left: parent.left
                        anchors.right: inviteButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: item.modelData.sourceText
                        font.pixelSize: 12
                        color: Theme.textSecondary
                    }
                    PillButton {
                        id: inviteButton
                        objectName: "recoInvite"
                        anchors.right: parent.right
                        height: 32
                        text: item.modelData.inviting ? I18n.t("friendReco.reinvite") : I18n.t("friendReco.invite")
                        onClicked: section.openId = item.modelData.id
                    }
                }
                Row {
                    visible: item.open
                    spacing: 8
                    PillButton { objectName: "recoShare"; height: 32; text: I18n.t("addFriends.shareWechat"); onClicked: section.invite(item.modelData.id, false) }
                    PillButton { objectName: "recoCopy"; height: 32; text: I18n.t("addFriends.copyLink"); onClicked: section.invite(item.modelData.id, true) }
                    PillButton { height: 32; text: I18n.t("friendReco.fold"); onClicked: section.openId = -1 }
                }
            }
            Rectangle {
                objectName: "recoDismiss"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 8
                width: 28; height: 28; radius: 14
                color: dismissMouse.containsMouse || activeFocus ? Theme.borderSubtle : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: I18n.t("friendReco.dismiss")
                Keys.onReturnPressed: section.suggestions.dismiss(item.modelData.id)
                Keys.onSpacePressed: section.suggestions.dismiss(item.modelData.id)
                Text { anchors.centerIn: parent; text: "×"; font.pixelSize: 18; color: Theme.textSecondary }
                MouseArea { id: dismissMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: section.suggestions.dismiss(item.modelData.id) }
            }
        }
    }
    // qmllint enable unqualified

    Text {
        objectName: "recoExpand"
        visible: section.listed && !section.expanded && section.suggestions.items.length > 3
        anchors.horizontalCenter: parent.horizontalCenter
        text: I18n.t("friendReco.expand", { count: section.suggestions.items.length })
        font.pixelSize: 13
        color: Theme.accent
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: text
        Keys.onReturnPressed: section.expanded = true
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: section.expanded = true }
    }
}
