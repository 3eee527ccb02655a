import QtQuick
import Kiwa.Components
import Kiwa.Messaging

// "/chat-search/[conversationId]?kind=dm|group": the search of one chat's history. The cache's hits
// show at once, the service's follow as the typing pauses; Up and Down move through the results,
// Enter opens the chat at the one chosen, Escape goes back.
Rectangle {
    id: screen
    objectName: "chatSearchScreen"
    property var routeParams: ({})
    readonly property string conversationId: routeParams && routeParams.conversationId ? routeParams.conversationId : ""
    readonly property bool isGroup: !(routeParams && routeParams.kind === "dm")
    readonly property ChatSearch search: SearchEnvironment.createChatSearch(conversationId, isGroup, screen)
    signal back()
    color: Theme.bgApp

    function leave() { screen.search.close(); screen.back() }
    function open(index) { if (index >= 0) screen.search.openResult(index) }
    function move(step) {
        if (list.count === 0) return
        list.currentIndex = Math.max(0, Math.min(list.count - 1, list.currentIndex + step))
        list.positionViewAtIndex(list.currentIndex, ListView.Contain)
    }
    Component.onDestruction: search.close()
    // After the opening transition has placed the screen.
    Component.onCompleted: Qt.callLater(field.forceActiveFocus) // qmllint disable

    Item {
        id: header
        width: parent.width
        height: 56
        Rectangle {
            id: box
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32 - cancel.width - 12
            height: 36; radius: 18
            color: Theme.bgSurface
            border.width: field.activeFocus ? 1 : 0
            border.color: Theme.accent
            TextInput {
                id: field
                objectName: "searchField"
                anchors.fill: parent
                anchors.leftMargin: 16; anchors.rightMargin: 16
                verticalAlignment: TextInput.AlignVCenter
                font.pixelSize: 15
                color: Theme.textPrimary
                selectionColor: Theme.accent
                clip: true
                Accessible.role: Accessible.EditableText
                Accessible.name: I18n.t("chatSearch.placeholder")
                onTextEdited: screen.search.keyword = text
                Keys.onDownPressed: screen.move(1)
                Keys.onUpPressed: screen.move(-1)
                Keys.onReturnPressed: screen.open(list.currentIndex >= 0 ? list.currentIndex : 0)
                Keys.onEnterPressed: screen.open(list.currentIndex >= 0 ? list.currentIndex : 0)
                Keys.onEscapePressed: screen.leave()
                Text {
                    visible: !field.text
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.t("chatSearch.placeholder")
                    font.pixelSize: 15
                    color: Theme.textSecondary
                }
            }
        }
        Text {
            id: cancel
            objectName: "cancelButton"
            anchors.right: parent.right; anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.t("common.cancel")
            font.pixelSize: 15
            font.underline: activeFocus
            color: Theme.accent
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: screen.leave()
            Keys.onReturnPressed: screen.leave()
            Keys.onSpacePressed: screen.leave()
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.leave() }
        }
    }

    Column {
        objectName: "idleHints"
        visible: screen.search.status === ChatSearch.Idle
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 8
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: I18n.t(screen.isGroup ? "chatSearch.emptyHintGroup" : "chatSearch.emptyHintDm")
            font.pixelSize: 16
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: I18n.t("chatSearch.emptyHintSub")
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }

    Column {
        objectName: "errorState"
        visible: screen.search.status === ChatSearch.Error
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 10
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: I18n.t("chatSearch.failed")
            font.pixelSize: 15
            color: Theme.textPrimary
        }
        Text {
            objectName: "errorDetail"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.search.errorDetail
            font.pixelSize: 11
            color: Theme.textSecondary
        }
        Rectangle {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: retryText.implicitWidth + 32; height: 34; radius: 17
            color: activeFocus ? Theme.accent : Theme.bgSurface
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: retryText.text
            Accessible.onPressAction: screen.search.retry()
            Keys.onReturnPressed: screen.search.retry()
            Keys.onSpacePressed: screen.search.retry()
            Text { id: retryText; anchors.centerIn: parent; text: I18n.t("common.retry"); font.pixelSize: 14; color: parent.activeFocus ? "white" : Theme.accent }
            MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.search.retry() }
        }
    }

    Text {
        objectName: "noResult"
        visible: screen.search.status === ChatSearch.Ready && list.count === 0
        anchors.centerIn: parent
        text: I18n.t("chatSearch.noResult")
        font.pixelSize: 15
        color: Theme.textSecondary
    }
    Spinner {
        objectName: "searchSpinner"
        anchors.centerIn: parent
        visible: screen.search.status === ChatSearch.Searching && list.count === 0
        running: visible
        strokeColor: Theme.accent
    }

    ListView {
        id: list
        objectName: "resultList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        visible: screen.search.status === ChatSearch.Searching || screen.search.status === ChatSearch.Ready
        model: screen.search.results
        currentIndex: -1
        keyNavigationEnabled: false
        Accessible.role: Accessible.List
        Accessible.name: I18n.t("globalSearch.results")
        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
        // qmllint disable unqualified
        header: Text {
            objectName: "resultCount"
            visible: screen.search.status === ChatSearch.Ready && list.count > 0
            height: visible ? 32 : 0
            x: 16
            verticalAlignment: Text.AlignVCenter
            text: I18n.t("chatSearch.resultCount", { count: list.count })
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        footer: Item {
            width: list.width
            height: screen.search.hasMore ? 48 : 0
            Spinner {
                anchors.centerIn: parent
                visible: screen.search.hasMore
                running: visible
                strokeColor: Theme.accent
            }
        }
        // Within 0.4 of a screen of the end (also when the rows do not fill it), the next page.
        function nearEnd() { if (contentHeight - (contentY + height) < height * 0.4) screen.search.loadMore() }
        onContentYChanged: nearEnd()
        onContentHeightChanged: nearEnd()
        onCountChanged: if (currentIndex >= count) currentIndex = count - 1
        delegate: SearchResultRow {
            objectName: "searchResult"
            width: list.width
            current: index === list.currentIndex
            onActivated: screen.open(index)
        }
        // qmllint enable unqualified
    }
}
