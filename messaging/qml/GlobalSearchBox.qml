import QtQuick
import Kiwa.Components
import Kiwa.Messaging

// The search across every chat (Ctrl+K from anywhere): a box over the window that searches the cached
// messages at each keystroke. Up and Down move through the results, Enter (or a click) opens the chat
// at the message, Escape or a click outside closes it.
Item {
    id: box
    objectName: "globalSearchBox"
    readonly property GlobalSearch search: SearchEnvironment ? SearchEnvironment.global : null
    visible: false

    function open() {
        if (!search) return
        search.reset()
        field.text = ""
        list.currentIndex = -1
        visible = true
        field.forceActiveFocus()
    }
    function close() {
        visible = false
        if (search) search.reset()
    }
    function activate(index) {
        if (search && index >= 0 && index < list.count) {
            search.openResult(index)
            close()
        }
    }
    function move(step) {
        if (list.count === 0) return
        list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.35)
        MouseArea { anchors.fill: parent; onClicked: box.close() }
    }
    Rectangle {
        id: panel
        objectName: "globalSearchPanel"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.min(80, parent.height * 0.1)
        width: Math.min(560, parent.width - 32)
        height: Math.min(parent.height - y - 32, 64 + Math.max(list.count, 1) * 68)
        radius: 14
        color: Theme.bgApp
        border.color: Theme.borderSubtle
        MouseArea { anchors.fill: parent } // clicks inside do not close
        Rectangle {
            id: fieldBox
            x: 12; y: 12
            width: parent.width - 24; height: 40; radius: 20
            color: Theme.bgSurface
            border.width: field.activeFocus ? 1 : 0
            border.color: Theme.accent
            TextInput {
                id: field
                objectName: "globalSearchField"
                anchors.fill: parent
                anchors.leftMargin: 16; anchors.rightMargin: 16
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: 15
                color: Theme.textPrimary
                selectionColor: Theme.accent
                clip: true
                Accessible.role: Accessible.EditableText
                Accessible.name: I18n.t("globalSearch.placeholder")
                onTextEdited: if (box.search) { box.search.keyword = text; list.currentIndex = list.count > 0 ? 0 : -1 }
                Keys.onDownPressed: box.move(1)
                Keys.onUpPressed: box.move(-1)
                Keys.onReturnPressed: box.activate(list.currentIndex)
                Keys.onEnterPressed: box.activate(list.currentIndex)
                Keys.onEscapePressed: box.close()
                Text {
                    visible: !field.text
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.t("globalSearch.placeholder")
                    font.pixelSize: 15
                    color: Theme.textSecondary
                }
            }
        }
        Text {
            objectName: "globalSearchEmpty"
            anchors.horizontalCenter: parent.horizontalCenter
            y: fieldBox.y + fieldBox.height + 20
            visible: list.count === 0
            text: box.search && box.search.searched ? I18n.t("chatSearch.noResult") : I18n.t("globalSearch.hint")
            font.pixelSize: 13
            color: Theme.textSecondary
        }
        ListView {
            id: list
            objectName: "globalResultList"
            anchors.top: fieldBox.bottom; anchors.topMargin: 8
            anchors.bottom: parent.bottom; anchors.bottomMargin: 4
            width: parent.width
            clip: true
            model: box.search ? box.search.results : null
            currentIndex: -1
            keyNavigationEnabled: false
            Accessible.role: Accessible.List
            Accessible.name: I18n.t("globalSearch.results")
            // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            delegate: SearchResultRow {
                objectName: "globalResult"
                width: list.width
                current: index === list.currentIndex
                onActivated: box.activate(index)
            }
            // qmllint enable unqualified
        }
    }
}
