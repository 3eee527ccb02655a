import QtQuick
import QtQuick.Controls.Basic
import Kiwa.Components

// The country and region picker: a search field over the area-code list.
Popup {
    id: root
    required property var countryCodes
    required property var i18n
    signal picked(string areaCode)
    modal: true
    width: 320; height: 420
    padding: 16
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    background: Rectangle { color: Theme.bgSurface; radius: 16; border.color: Theme.borderSubtle }
    onOpened: { search.text = ""; search.forceActiveFocus() }


    Column {
        anchors.fill: parent
        spacing: 12
        Text {
            text: root.i18n.t("login.countryPicker.title")
            font.family: "Silkscreen"; font.pixelSize: 16
            color: Theme.textPrimary
        }
        Rectangle {
            width: parent.width; height: 40; radius: 10
            color: Theme.bgApp; border.color: Theme.borderSubtle
            TextInput {
                id: search
                anchors.fill: parent; anchors.margins: 10
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: 14; color: Theme.textPrimary
                clip: true
                onTextChanged: root.countryCodes.filter = text
                Text {
                    visible: !search.text
                    text: root.i18n.t("login.countryPicker.searchPlaceholder")
                    font: search.font; color: Theme.textSecondary
                }
            }
        }
        ListView {
            width: parent.width; height: parent.height - 100
            clip: true
            model: root.countryCodes
            // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            delegate: ItemDelegate {
                id: entry
                required property string name
                required property string areaCode
                width: ListView.view.width; height: 40
                background: Rectangle { color: entry.hovered ? Theme.bgApp : "transparent"; radius: 8 }
                contentItem: Item {
                    Text { anchors.verticalCenter: parent.verticalCenter; text: entry.name; font.pixelSize: 14; color: Theme.textPrimary }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter; anchors.right: parent.right
                        text: "+" + entry.areaCode; font.family: "DM Mono"; font.pixelSize: 14; color: Theme.textSecondary
                    }
                }
                onClicked: { root.picked(entry.areaCode); root.close() }
            }
            // qmllint enable unqualified
            Text {
                anchors.centerIn: parent
                visible: root.countryCodes.count === 0
                text: root.i18n.t("login.countryPicker.empty")
                color: Theme.textSecondary; font.pixelSize: 13
            }
        }
    }
}
