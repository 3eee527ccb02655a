import QtQuick
import Kiwa.Components
import Kiwa.Tools

// "/nbti?spaceNo=…&conversationId=…": the relationship reading. Pick at least three screenshots (file
// dialog, Ctrl+V, or dropped on the screen), Analyze, wait, read the result. The wait goes on in the
// store when the screen is left; its result still reaches the chat.
Rectangle {
    id: screen
    objectName: "nbtiScreen"
    readonly property Nbti store: Nbti
    // The reading as a plain object: its keys are read by name.
    readonly property var nbti: store.nbti
    property var routeParams: ({})
    readonly property string spaceNo: routeParams && routeParams.spaceNo ? routeParams.spaceNo : ""
    readonly property string conversationId: routeParams && routeParams.conversationId ? routeParams.conversationId : ""
    readonly property string agentName: conversationId !== "" ? ToolsEntry.agentName(conversationId) : ""
    readonly property int tileWidth: Math.floor((Math.min(width, 640) - 68) / 3)
    signal back()
    color: Theme.bgApp
    focus: true

    function open() { store.open(spaceNo, conversationId) }
    Component.onCompleted: open()
    onSpaceNoChanged: open()
    Connections {
        target: screen.store
        function onNotice(text) { Toasts.show(text) }
    }
    Keys.onPressed: function(event) {
        if (event.matches(StandardKey.Paste) && screen.store.phase === "idle") {
            screen.store.pasteScreenshot()
            event.accepted = true
        }
    }
    DropArea {
        anchors.fill: parent
        onDropped: function(drop) {
            if (drop.hasUrls && screen.store.phase === "idle") {
                screen.store.addFiles(drop.urls)
                drop.accept()
            }
        }
    }

    ToolsHeader {
        id: header
        width: parent.width
        title: ""
        backLabel: I18n.t("common.close")
        onBack: screen.back()
    }

    Spinner { anchors.centerIn: parent; visible: screen.store.phase === "loading"; running: visible; strokeColor: Theme.accent }

    // No island: nothing to read.
    Column {
        objectName: "nbtiMissingIsland"
        anchors.centerIn: parent
        visible: screen.spaceNo === ""
        spacing: 14
        Text { width: 280; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; text: I18n.t("nbti.missingIsland"); color: Theme.textPrimary; font.pixelSize: 15 }
        ToolsButton { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("nbti.backToChat"); onClicked: screen.back() }
    }

    // Picking.
    Flickable {
        id: picker
        objectName: "screenshotPicker"
        anchors.top: header.bottom
        anchors.bottom: analyzeBar.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 640)
        visible: screen.spaceNo !== "" && screen.store.phase === "idle"
        contentHeight: pickColumn.height + 24
        clip: true
        Column {
            id: pickColumn
            x: 24; y: 8
            width: picker.width - 48
            spacing: 10
            Text { text: I18n.t("onboarding.screenshotTitle"); font.pixelSize: 20; font.weight: Font.DemiBold; color: Theme.textPrimary }
            Text { text: I18n.t("onboarding.screenshotHint"); font.pixelSize: 13; color: Theme.textSecondary }
            Row {
                spacing: 10
                Text {
                    objectName: "shotCounter"
                    text: Math.min(screen.store.uploadedCount, 3) + " / 3 ✓"
                    font.pixelSize: 13; font.weight: Font.DemiBold; color: Theme.accent
                }
                Text { text: I18n.t("onboarding.screenshotCount", { count: screen.store.shots.length }); font.pixelSize: 13; color: Theme.textSecondary }
            }
            Flow {
                width: parent.width
                spacing: 10
                // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                Repeater {
                    model: screen.store.shots
                    delegate: Rectangle {
                        id: tile
                        required property var modelData
                        objectName: "shot_" + tile.modelData.id
                        width: screen.tileWidth; height: Math.round(4 / 3 * width)
                        radius: 10
                        clip: true
                        color: Theme.bgSurface
                        border.color: tile.modelData.status === "failed" ? Theme.danger : Theme.borderSubtle
                        activeFocusOnTab: tile.modelData.status === "failed"
                        Accessible.role: Accessible.Button
                        Accessible.name: tile.modelData.status === "failed" ? I18n.t("onboarding.screenshotFailed")
                                       : tile.modelData.status === "uploading" ? I18n.t("onboarding.screenshotUploading") : ""
                        Keys.onReturnPressed: screen.store.retryShot(tile.modelData.id)
                        Image { anchors.fill: parent; source: tile.modelData.source; fillMode: Image.PreserveAspectCrop; asynchronous: true; sourceSize.width: 240 }
                        Rectangle {
                            anchors.fill: parent
                            visible: tile.modelData.status !== "done"
                            color: Qt.rgba(0, 0, 0, 0.45)
                            Text {
                                anchors.centerIn: parent
                                width: parent.width - 12
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignHCenter
                                text: tile.modelData.status === "failed" ? I18n.t("onboarding.screenshotFailed") : I18n.t("onboarding.screenshotUploading")
                                color: "white"; font.pixelSize: 12
                            }
                            MouseArea { anchors.fill: parent; enabled: tile.modelData.status === "failed"; onClicked: screen.store.retryShot(tile.modelData.id) }
                        }
                        Rectangle {
                            objectName: "removeShot"
                            visible: tile.modelData.status === "done"
                            anchors.right: parent.right; anchors.top: parent.top; anchors.margins: 6
                            width: 24; height: 24; radius: 12
                            color: Qt.rgba(0, 0, 0, 0.55)
                            activeFocusOnTab: visible
                            Accessible.role: Accessible.Button
                            Accessible.name: I18n.t("onboarding.screenshotDelete")
                            Keys.onReturnPressed: screen.store.removeShot(tile.modelData.id)
                            Keys.onSpacePressed: screen.store.removeShot(tile.modelData.id)
                            Text { anchors.centerIn: parent; text: "×"; color: "white"; font.pixelSize: 16 }
                            MouseArea { anchors.fill: parent; onClicked: screen.store.removeShot(tile.modelData.id) }
                        }
                    }
                }
                // qmllint enable unqualified
                Rectangle {
                    objectName: "pickTile"
                    width: screen.tileWidth; height: Math.round(4 / 3 * width)
                    radius: 10
                    color: "transparent"
                    border.color: activeFocus ? Theme.accent : Theme.borderSubtle
                    border.width: activeFocus ? 2 : 1
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: I18n.t("onboarding.screenshotPick")
                    Keys.onReturnPressed: screen.store.pickScreenshots()
                    Keys.onSpacePressed: screen.store.pickScreenshots()
                    Column {
                        anchors.centerIn: parent
                        spacing: 6
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "+"; font.pixelSize: 30; color: Theme.accent }
                        Text { width: screen.tileWidth - 16; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; text: I18n.t("onboarding.screenshotPick"); font.pixelSize: 12; color: Theme.textSecondary }
                    }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.store.pickScreenshots() }
                }
            }
            Text {
                objectName: "needThree"
                visible: screen.store.uploadedCount < 3 && !screen.store.uploading
                text: I18n.t("onboarding.screenshotNeedThree")
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }
    }
    Item {
        id: analyzeBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: visible ? 72 : 0
        visible: picker.visible
        ToolsButton {
            objectName: "analyzeButton"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 320)
            height: 44
            enabled: screen.store.canAnalyze
            text: I18n.t("nbti.analyze")
            onClicked: screen.store.analyze()
        }
    }

    // Waiting.
    Column {
        objectName: "nbtiGenerating"
        anchors.centerIn: parent
        visible: screen.store.phase === "generating"
        spacing: 16
        Avatar { anchors.horizontalCenter: parent.horizontalCenter; agent: true; name: screen.agentName; size: 64 }
        Spinner { anchors.horizontalCenter: parent.horizontalCenter; size: 28; running: parent.visible; strokeColor: Theme.accent }
        Text { width: 280; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; text: I18n.t("nbti.generating"); color: Theme.textSecondary; font.pixelSize: 14 }
    }

    // Failed.
    Column {
        objectName: "nbtiFailed"
        anchors.centerIn: parent
        visible: screen.store.phase === "failed"
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("nbti.failedTitle"); font.pixelSize: 17; font.weight: Font.DemiBold; color: Theme.textPrimary }
        Text { anchors.horizontalCenter: parent.horizontalCenter; visible: text !== ""; text: screen.store.error; color: Theme.textSecondary }
        ToolsButton { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("nbti.retry"); onClicked: screen.store.restart() }
    }

    // The result.
    Flickable {
        id: result
        objectName: "nbtiResult"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 640)
        visible: screen.store.phase === "success"
        contentHeight: resultColumn.height + 32
        clip: true
        Column {
            id: resultColumn
            x: 20; y: 8
            width: result.width - 40
            spacing: 14
            Rectangle {
                width: parent.width; height: reveal.height + 32; radius: 16
                color: Theme.bgSurface; border.color: Theme.borderSubtle
                Column {
                    id: reveal
                    x: 16; y: 16; width: parent.width - 32; spacing: 10
                    Text { text: I18n.t("onboarding.revealKicker"); font.pixelSize: 13; color: Theme.textSecondary }
                    Text { objectName: "nbtiType"; width: parent.width; wrapMode: Text.Wrap; text: screen.nbti.nbti_type || ""; font.pixelSize: 24; font.weight: Font.Bold; color: Theme.accent }
                    Image {
                        id: picture
                        visible: status === Image.Ready
                        width: parent.width; height: visible ? width * 0.6 : 0
                        fillMode: Image.PreserveAspectFit
                        source: screen.nbti.image_url || ""
                    }
                    Avatar { visible: !picture.visible; anchors.horizontalCenter: parent.horizontalCenter; agent: true; name: screen.agentName; size: 96 }
                    Text { width: parent.width; wrapMode: Text.Wrap; text: screen.nbti.nbti_description || ""; font.pixelSize: 14; color: Theme.textPrimary }
                }
            }
            Rectangle {
                width: parent.width; height: locked.height + 32; radius: 16
                color: Theme.bgSurface; border.color: Theme.borderSubtle
                Column {
                    id: locked
                    x: 16; y: 16; width: parent.width - 32; spacing: 8
                    Text { text: I18n.t("onboarding.revealLockedEyebrow"); font.pixelSize: 12; color: Theme.textSecondary }
                    Row {
                        spacing: 8
                        Text { text: screen.nbti.nbti_type || ""; font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.textPrimary }
                        Rectangle {
                            width: matchText.implicitWidth + 12; height: 20; radius: 10
                            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
                            Text { id: matchText; anchors.centerIn: parent; text: I18n.t("onboarding.revealMatch"); font.pixelSize: 11; color: Theme.accent }
                        }
                    }
                    Text { width: parent.width; wrapMode: Text.Wrap; text: screen.nbti.reasoning || ""; font.pixelSize: 14; color: Theme.textPrimary }
                }
            }
            Rectangle {
                width: parent.width; height: roast.height + 32; radius: 16
                color: Theme.bgSurface; border.color: Theme.borderSubtle
                Column {
                    id: roast
                    x: 16; y: 16; width: parent.width - 32; spacing: 8
                    Text { text: I18n.t("onboarding.revealReadingTitle"); font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.textPrimary }
                    Text { width: parent.width; wrapMode: Text.Wrap; text: screen.nbti.roast_execution || ""; font.pixelSize: 14; color: Theme.textPrimary }
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                ToolsButton { quiet: true; text: I18n.t("nbti.backToChat"); onClicked: screen.back() }
                ToolsButton { objectName: "retestButton"; text: I18n.t("nbti.retest"); onClicked: screen.store.restart() }
            }
        }
    }
}
