import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Social

// The switch for friend suggestions, with what it means either way. One change at a time; a failed
// save puts the switch back and says so.
Rectangle {
    id: screen
    objectName: "friendRecoSettingScreen"
    readonly property FriendSuggestions suggestions: FriendSuggestions
    readonly property bool known: suggestions.setting === FriendSuggestions.On || suggestions.setting === FriendSuggestions.Off
    signal back()
    color: Theme.bgApp

    Component.onCompleted: {
        suggestions.loadSetting()
        Qt.callLater(toggle.forceActiveFocus) // once the router's stack has taken the screen in
    }
    Connections {
        target: screen.suggestions
        function onSaveFailed(text) { Alerts.show(text) }
    }

    ScreenHeader { id: header; title: I18n.t("friendReco.settingTitle"); onBack: screen.back() }

    Spinner {
        anchors.centerIn: parent
        visible: screen.suggestions.setting === FriendSuggestions.Loading
        size: 28
        strokeColor: Theme.accent
    }

    Column {
        anchors.centerIn: parent
        spacing: 12
        visible: screen.suggestions.setting === FriendSuggestions.LoadFailed
        Text { objectName: "recoLoadFailed"; text: I18n.t("friendReco.loadFailed"); font.pixelSize: 15; color: Theme.textPrimary }
        PillButton { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("common.retry"); onClicked: screen.suggestions.loadSetting() }
    }

    Column {
        visible: screen.known
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 520)
        spacing: 10
        Rectangle {
            width: parent.width
            height: 64
            radius: 14
            color: Theme.bgSurface
            border.color: Theme.borderSubtle
            Text {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - toggle.width - 48
                wrapMode: Text.Wrap
                text: I18n.t("friendReco.settingSub")
                font.pixelSize: 15
                color: Theme.textPrimary
            }
            Spinner {
                anchors.right: toggle.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: screen.suggestions.savingShown
                size: 18
                strokeColor: Theme.accent
            }
            Switch {
                id: toggle
                objectName: "recoSwitch"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                checked: screen.suggestions.setting === FriendSuggestions.On
                Accessible.name: I18n.t("friendReco.settingSub")
                onToggled: screen.suggestions.setEnabled(checked)
            }
        }
        Text {
            objectName: "recoExplain"
            width: parent.width
            wrapMode: Text.Wrap
            text: screen.suggestions.setting === FriendSuggestions.On ? I18n.t("friendReco.settingExplainOn") : I18n.t("friendReco.settingExplainOff")
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }
}
