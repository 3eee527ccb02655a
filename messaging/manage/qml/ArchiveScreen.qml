import QtQuick
import QtQuick.Controls
import Kiwa.Components
import Kiwa.Tools
import Kiwa.Manage

// "/archive/{spaceNo}": an archived island, read-only. The messages without names or avatars, newest
// at the bottom with date lines, older pages on reaching the top; the menu's search (results open the
// messages around one, with "Back to latest") and delete.
Rectangle {
    id: screen
    objectName: "archiveScreen"
    property var routeParams: ({})
    readonly property string spaceNo: routeParams && routeParams.spaceNo ? routeParams.spaceNo : ""
    readonly property ArchiveSession model: ManageContext.createArchive(spaceNo, screen)
    readonly property bool searching: model.mode === ArchiveSession.Search
    property bool menuOpen: false
    signal back()
    color: Theme.bgApp

    Connections {
        target: screen.model
        // Qt 6.4's qmllint takes the documented Qt.callLater for a property.
        function onPositionAt(row) { Qt.callLater(function() { list.positionViewAtIndex(row, ListView.Center) }) } // qmllint disable
        function onOlderLoaded(added) {
            Qt.callLater(function() { list.positionViewAtIndex(added, ListView.Beginning) }) // qmllint disable
        }
    }

    Connections {
        target: ManageContext
        function onNotice(text) { Toasts.show(text) }
    }

    ToolsHeader {
        id: header
        width: parent.width
        title: screen.model.title
        onBack: screen.back()
    }
    Rectangle {
        id: menuButton
        objectName: screen.searching ? "searchCloseButton" : "archiveMenuButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 10
        width: 36; height: 36; radius: 18
        color: menuMouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
        border.width: activeFocus ? 1 : 0
        border.color: Theme.accent
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: screen.searching ? I18n.t("common.cancel") : I18n.t("archive.menuSearch") + ", " + I18n.t("archive.menuRemove")
        Accessible.onPressAction: menuButton.press()
        Keys.onReturnPressed: menuButton.press()
        Keys.onSpacePressed: menuButton.press()
        function press() {
            if (screen.searching)
                screen.model.closeSearch()
            else
                screen.menuOpen = !screen.menuOpen
        }
        Text { anchors.centerIn: parent; text: screen.searching ? "✕" : "⋯"; font.pixelSize: 18; color: Theme.textPrimary }
        MouseArea { id: menuMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: menuButton.press() }
    }

    // ---- Browse and anchor: the messages ----
    ListView {
        id: list
        objectName: "archiveList"
        visible: !screen.searching
        anchors.top: header.bottom
        anchors.bottom: readonlyBar.top
        width: parent.width
        clip: true
        model: screen.model.messages
        spacing: 8
        topMargin: 12
        bottomMargin: 12
        onContentYChanged: {
            if (screen.model.mode === ArchiveSession.Browse && screen.model.hasMore && count > 0
                    && contentY - originY < height * 0.3)
                screen.model.loadOlder()
        }
        // qmllint disable unqualified
        delegate: Column {
            id: row
            required property string kind
            required property string text
            required property string imageUrl
            required property real imageWidth
            required property real imageHeight
            required property string time
            required property string dateLine
            width: list.width
            spacing: 6
            Text {
                objectName: "archiveDateLine"
                visible: row.dateLine !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: row.dateLine
                font.family: "DM Mono"
                font.pixelSize: 11
                color: Theme.textSecondary
            }
            Text {
                visible: row.kind === "recalled"
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.t("archive.recalled")
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            Column {
                visible: row.kind === "image"
                x: 16
                spacing: 4
                Image {
                    width: row.imageWidth
                    height: row.imageHeight
                    source: row.kind === "image" ? row.imageUrl : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    Rectangle { anchors.fill: parent; color: "transparent"; radius: 10; border.color: Theme.borderSubtle }
                }
                Text { text: row.time; font.pixelSize: 11; color: Theme.textSecondary }
            }
            Row {
                visible: row.kind === "text"
                x: 16
                spacing: 8
                Rectangle {
                    objectName: "archiveBubble"
                    width: Math.min(bubbleText.implicitWidth + 24, list.width * 0.7)
                    height: bubbleText.implicitHeight + 16
                    radius: 14
                    color: Theme.bgSurface
                    border.color: Theme.borderSubtle
                    Text {
                        id: bubbleText
                        x: 12; y: 8
                        width: Math.min(implicitWidth, list.width * 0.7 - 24)
                        text: row.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        color: Theme.textPrimary
                    }
                }
                Text { anchors.bottom: parent.bottom; text: row.time; font.pixelSize: 11; color: Theme.textSecondary }
            }
        }
    }

    // qmllint enable unqualified

    Spinner {
        anchors.centerIn: list
        visible: screen.model.loading && !screen.searching
        running: visible
        strokeColor: Theme.accent
    }
    Column {
        objectName: "archiveFailed"
        anchors.centerIn: list
        visible: screen.model.failed && !screen.searching
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("common.loadFailed"); font.pixelSize: 14; color: Theme.textSecondary }
        ToolsButton {
            objectName: "archiveRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.t("archive.retry")
            onClicked: screen.model.reload()
        }
    }
    Text {
        objectName: "archiveEmpty"
        anchors.centerIn: list
        visible: !screen.searching && !screen.model.loading && !screen.model.failed && screen.model.messages.count === 0
        text: I18n.t("archive.empty")
        font.pixelSize: 14
        color: Theme.textSecondary
    }
    Rectangle {
        objectName: "backToLatest"
        visible: screen.model.mode === ArchiveSession.Anchor
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: readonlyBar.top
        anchors.bottomMargin: 12
        width: latestText.implicitWidth + 28; height: 34; radius: 17
        color: Theme.accent
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: latestText.text
        Accessible.onPressAction: screen.model.backToLatest()
        Keys.onReturnPressed: screen.model.backToLatest()
        Keys.onSpacePressed: screen.model.backToLatest()
        Text { id: latestText; anchors.centerIn: parent; text: I18n.t("archive.backToLatest"); font.pixelSize: 13; font.weight: Font.DemiBold; color: "white" }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.model.backToLatest() }
    }

    // ---- Search ----
    Item {
        id: searchPane
        visible: screen.searching
        anchors.top: header.bottom
        anchors.bottom: readonlyBar.top
        width: parent.width
        onVisibleChanged: if (visible) searchField.forceActiveFocus()
        TextField {
            id: searchField
            objectName: "archiveSearchField"
            x: 16; y: 12
            width: parent.width - 32
            height: 42
            leftPadding: 14
            placeholderText: I18n.t("archive.searchPlaceholder")
            placeholderTextColor: Theme.textSecondary
            color: Theme.textPrimary
            font.pixelSize: 15
            Accessible.name: I18n.t("archive.searchPlaceholder")
            background: Rectangle { radius: 12; color: Theme.bgSurface; border.color: Theme.borderSubtle }
            onAccepted: screen.model.search(text)
            Keys.onEscapePressed: screen.model.closeSearch()
        }
        Text {
            objectName: "archiveSearchEmpty"
            anchors.centerIn: parent
            visible: screen.model.searched && screen.model.searchText !== "" && screen.model.searchResults.length === 0
            text: I18n.t("archive.searchEmpty")
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        ListView {
            id: results
            objectName: "archiveResults"
            anchors.top: searchField.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            model: screen.model.searchResults
            // qmllint disable unqualified
            delegate: Rectangle {
                id: result
                required property var modelData
                objectName: "archiveResult"
                width: results.width
                height: resultColumn.height + 20
                color: resultMouse.containsMouse || activeFocus ? Theme.bgSurface : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.preview
                Accessible.onPressAction: screen.model.openResult(modelData.seq)
                Keys.onReturnPressed: screen.model.openResult(modelData.seq)
                Keys.onSpacePressed: screen.model.openResult(modelData.seq)
                Column {
                    id: resultColumn
                    x: 16; y: 10
                    width: parent.width - 32
                    spacing: 4
                    Text { width: parent.width; text: result.modelData.preview; textFormat: Text.PlainText; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; font.pixelSize: 14; color: Theme.textPrimary }
                    Text { text: result.modelData.when; font.pixelSize: 11; color: Theme.textSecondary }
                }
                Rectangle { anchors.bottom: parent.bottom; x: 16; width: parent.width - 32; height: 1; color: Theme.borderSubtle }
                MouseArea { id: resultMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: screen.model.openResult(result.modelData.seq) }
            }
            // qmllint enable unqualified
        }
    }

    Rectangle {
        id: readonlyBar
        objectName: "readonlyBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 44
        color: Theme.bgSurface
        Rectangle { width: parent.width; height: 1; color: Theme.borderSubtle }
        Text { anchors.centerIn: parent; width: parent.width - 32; horizontalAlignment: Text.AlignHCenter; elide: Text.ElideRight; text: I18n.t("archive.readonlyBar"); font.pixelSize: 12; color: Theme.textSecondary }
    }

    // ---- Menu ----
    MouseArea { anchors.fill: parent; visible: screen.menuOpen; z: 5; onClicked: screen.menuOpen = false }
    Rectangle {
        objectName: "archiveMenu"
        visible: screen.menuOpen
        z: 6
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 50
        width: 200
        height: menuColumn.height + 12
        radius: 12
        color: Theme.bgApp
        border.color: Theme.borderSubtle
        Accessible.role: Accessible.PopupMenu
        Column {
            id: menuColumn
            y: 6
            width: parent.width
            ManageRow {
                objectName: "menuSearch"
                label: I18n.t("archive.menuSearch")
                chevron: false
                height: 44
                onClicked: { screen.menuOpen = false; screen.model.startSearch() }
            }
            ManageRow {
                objectName: "menuRemove"
                label: I18n.t("archive.menuRemove")
                destructive: true
                chevron: false
                height: 44
                enabled: !screen.model.removing
                onClicked: { screen.menuOpen = false; removeConfirm.open() }
            }
        }
    }
    ToolsConfirm {
        id: removeConfirm
        objectName: "removeConfirm"
        title: I18n.t("archive.removeTitle")
        body: I18n.t("archive.removeBody")
        yesText: I18n.t("archive.removeConfirm")
        destructive: true
        onAccepted: screen.model.remove()
    }
}
