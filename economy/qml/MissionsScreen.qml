import QtQuick
import Kiwa.Components
import Kiwa.Economy

// The Missions tab ("/missions"): the balance, a row of island tiles (with the "+" tile that adds a
// friend) over one page per island with its banner, open missions and done ones; the unlock track when
// there is no island yet; a spinner, Retry or the conversation list's failure otherwise.
Rectangle {
    id: screen
    objectName: "missionsScreen"
    readonly property MissionsScreenModel model: MissionsScreenModel
    readonly property WalletStore wallet: WalletStore
    property var routeParams: ({})
    color: Theme.bgApp

    Component.onCompleted: model.focus()
    onVisibleChanged: if (visible) model.focus()
    // Back in the foreground with the tab on screen: the balance and the missions are read again.
    Connections {
        target: Qt.application
        function onStateChanged() {
            // Qt 6.4's qmllint knows Qt.application only as the core application, without its state.
            if (Qt.application.state === Qt.ApplicationActive && screen.visible) // qmllint disable
                screen.model.focus()
        }
    }

    ShellHeader {
        id: header
        width: parent.width
        backVisible: false
        title: I18n.t("missions.title")
        ShellPill {
            objectName: "missionsBalance"
            balance: screen.wallet.balanceText
            onActivated: screen.model.openWallet()
        }
    }

    Spinner {
        objectName: "missionsSpinner"
        anchors.centerIn: parent
        visible: screen.model.bodyState === "loading"
        running: visible
    }

    Column {
        objectName: "missionsError"
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 14
        visible: screen.model.bodyState === "error" || screen.model.bodyState === "conversationsError"
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.model.bodyState === "error" ? I18n.t("missions.loadErrorDesc") : I18n.t("common.loadFailed")
            color: Theme.textSecondary
            font.pixelSize: 14
        }
        ShellButton {
            objectName: "missionsRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.t("common.retry")
            onClicked: screen.model.bodyState === "error" ? screen.model.retry() : screen.model.retryConversations()
        }
    }

    // No island yet: what unlocks once a friend arrives.
    Flickable {
        objectName: "missionsEmpty"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: screen.model.bodyState === "empty"
        onVisibleChanged: if (visible) screen.model.emptyStateShown()
        contentHeight: emptyColumn.implicitHeight + 40
        clip: true
        Column {
            id: emptyColumn
            x: 20; y: 8
            width: parent.width - 40
            spacing: 12
            Text { text: I18n.t("missions.emptyUnlockHeader"); font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.textPrimary }
            // Each step sizes itself to the column that holds the repeater.
            // qmllint disable unqualified
            Repeater {
                model: [
                    { title: I18n.t("missions.unlockPairTitle"), sub: I18n.t("missions.unlockPairSub"), reward: 50, active: true },
                    { title: I18n.t("missions.dailyMutualTitle"), sub: I18n.t("missions.subDaily", { progress: 0, target: 1 }), reward: 10, active: false },
                    { title: I18n.t("missions.firstReminderTitle"), sub: "", reward: 50, active: false },
                    { title: I18n.t("missions.firstNotebookTitle"), sub: "", reward: 50, active: false }
                ]
                delegate: Row {
                    id: step
                    required property var modelData
                    required property int index
                    spacing: 12
                    width: emptyColumn.width
                    opacity: step.modelData.active ? 1 : 0.5
                    Column {
                        width: 24
                        Rectangle {
                            width: 24; height: 24; radius: 12
                            color: step.modelData.active ? Theme.accent : Theme.bgSurface
                            border.color: Theme.borderSubtle
                            Text { anchors.centerIn: parent; text: step.index + 1; color: step.modelData.active ? "white" : Theme.textSecondary; font.pixelSize: 12 }
                        }
                        Repeater {
                            model: step.index < 3 ? 5 : 0
                            Rectangle { x: 11; width: 2; height: 6; color: Theme.borderSubtle; opacity: 0.8 }
                        }
                    }
                    Rectangle {
                        objectName: "unlockStep" + step.index
                        width: parent.width - 36
                        height: stepColumn.implicitHeight + 24
                        radius: 14
                        color: step.modelData.active ? Qt.rgba(0.44, 0.41, 0.84, 0.10) : Theme.bgSurface
                        border.color: step.modelData.active ? Theme.accent : Theme.borderSubtle
                        Column {
                            id: stepColumn
                            x: 14; y: 12
                            width: parent.width - 90
                            spacing: 4
                            Text { visible: step.modelData.active; text: I18n.t("missions.unlockNextLabel"); color: Theme.accent; font.pixelSize: 11; font.weight: Font.DemiBold }
                            Text { width: parent.width; wrapMode: Text.Wrap; text: step.modelData.title; color: Theme.textPrimary; font.pixelSize: 14; font.weight: Font.Medium }
                            Text { visible: step.modelData.sub !== ""; width: parent.width; wrapMode: Text.Wrap; text: step.modelData.sub; color: Theme.textSecondary; font.pixelSize: 12 }
                        }
                        RewardPill { anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter; reward: step.modelData.reward }
                    }
                }
            }
            // qmllint enable unqualified
            Text { text: I18n.t("missions.unlockMore"); color: Theme.textSecondary; font.pixelSize: 13 }
            ShellButton {
                objectName: "missionsAddFriend"
                width: parent.width
                height: 46
                text: I18n.t("friendGuide.cta")
                onClicked: screen.model.addFriends("missions_empty")
            }
        }
    }

    // Island tiles.
    ListView {
        id: tiles
        objectName: "missionTiles"
        anchors.top: header.bottom
        x: 16
        width: parent.width - 32
        height: 72
        visible: screen.model.bodyState === "islands"
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        // The add tile and the island tiles act on the screen's model and the page list.
        // qmllint disable unqualified
        header: Item {
            width: 68; height: 64
            Rectangle {
                objectName: "addIslandTile"
                width: 56; height: 56; radius: 16
                y: 4
                color: "transparent"
                border.color: activeFocus ? Theme.accent : Theme.textSecondary
                border.width: activeFocus ? 2 : 1
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: I18n.t("friendGuide.cta")
                Accessible.onPressAction: screen.model.addFriends("missions_plus")
                Keys.onReturnPressed: screen.model.addFriends("missions_plus")
                Keys.onSpacePressed: screen.model.addFriends("missions_plus")
                Text { anchors.centerIn: parent; text: "+"; font.pixelSize: 26; color: Theme.textSecondary }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.model.addFriends("missions_plus") }
            }
        }
        model: screen.model.islands
        delegate: Item {
            id: tile
            required property var modelData
            required property int index
            readonly property bool selected: tile.index === screen.model.selectedIndex
            width: 56; height: 64
            Rectangle {
                objectName: "missionTile_" + tile.modelData.spaceNo
                y: 4
                width: 56; height: 56; radius: 16
                color: Theme.bgSurface
                opacity: tile.selected ? 1 : 0.85
                border.width: tile.selected || activeFocus ? 2 : 1
                border.color: tile.selected || activeFocus ? Theme.accent : Theme.borderSubtle
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: tile.modelData.name
                Accessible.onPressAction: pages.show(tile.index)
                Keys.onReturnPressed: pages.show(tile.index)
                Keys.onSpacePressed: pages.show(tile.index)
                // The island's face: its partner, with its agent as a badge.
                Avatar {
                    objectName: "missionTileAvatar"
                    anchors.centerIn: parent
                    size: 40
                    value: tile.modelData.hasPartner ? tile.modelData.partnerAvatar : ""
                    name: tile.modelData.partnerInitial
                }
                Avatar {
                    x: 32; y: 32
                    size: 20
                    agent: true
                    framed: false
                    value: tile.modelData.agentAvatar
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: pages.show(tile.index) }
            }
            Rectangle {
                objectName: "missionBadge"
                visible: tile.modelData.availableCount > 0
                x: 42; y: 0
                width: 20; height: 20; radius: 10
                color: "#E5484D"
                Text { anchors.centerIn: parent; text: tile.modelData.availableCount; color: "white"; font.pixelSize: 11; font.weight: Font.Bold }
            }
        }
        // qmllint enable unqualified
    }

    // One page per island.
    ListView {
        id: pages
        objectName: "missionPages"
        anchors.top: tiles.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: screen.model.bodyState === "islands"
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: screen.model.islands
        currentIndex: screen.model.selectedIndex
        onCurrentIndexChanged: if (currentIndex >= 0) screen.model.selectedIndex = currentIndex
        function show(index) { currentIndex = index; screen.model.selectedIndex = index }
        // A page fills the list, refreshes through the screen's model and lays rows out to its column.
        // qmllint disable unqualified
        delegate: Flickable {
            id: page
            required property var modelData
            required property int index
            width: pages.width
            height: pages.height
            contentHeight: pageColumn.implicitHeight + 32
            clip: true
            // Pulling down past the top refreshes (forced).
            onDragEnded: if (contentY < -60) screen.model.retry()
            Column {
                id: pageColumn
                x: 16; y: 8
                width: parent.width - 32
                spacing: 12
                Rectangle {
                    objectName: "missionBanner"
                    width: parent.width
                    height: 104
                    radius: 18
                    color: Theme.dark ? "#2C3A52" : "#CFE6F5"
                    Text { x: 16; y: 12; text: page.modelData.name; font.pixelSize: 15; font.weight: Font.DemiBold; color: Theme.textPrimary }
                    Row {
                        x: 16; y: 44
                        spacing: 28
                        Repeater {
                            model: [
                                { value: "+" + page.modelData.todayEarned, label: I18n.t("missions.bannerTodayLabel"), honey: false },
                                { value: "+" + page.modelData.upForGrabs, label: I18n.t("missions.bannerRemainingLabel"), honey: true },
                                { value: I18n.t("missions.streakDaysValue", { days: page.modelData.streakDays }), label: I18n.t("missions.bannerStreakLabel"), honey: false }
                            ]
                            delegate: Column {
                                id: stat
                                required property var modelData
                                Text { text: stat.modelData.value; font.family: "DM Mono"; font.pixelSize: 20; font.weight: Font.Bold; color: stat.modelData.honey ? "#C98A0C" : Theme.textPrimary }
                                Text { text: stat.modelData.label; font.pixelSize: 11; color: Theme.textSecondary }
                            }
                        }
                    }
                }
                Text {
                    visible: !page.modelData.hasMissions
                    text: I18n.t("missions.emptyNoMissions")
                    color: Theme.textSecondary
                    font.pixelSize: 14
                }
                Repeater {
                    model: page.modelData.open
                    delegate: Rectangle {
                        id: openRow
                        required property var modelData
                        objectName: "openMission_" + openRow.modelData.code
                        width: pageColumn.width
                        height: Math.max(64, openColumn.implicitHeight + 24)
                        radius: 14
                        color: Theme.bgSurface
                        border.color: Theme.borderSubtle
                        MissionIcon { x: 14; anchors.verticalCenter: parent.verticalCenter; name: openRow.modelData.icon }
                        Column {
                            id: openColumn
                            x: 52
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 52 - 150
                            spacing: 3
                            Text { width: parent.width; text: openRow.modelData.title; wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.textPrimary }
                            Text { width: parent.width; text: openRow.modelData.subtitle; wrapMode: Text.Wrap; font.pixelSize: 12; color: Theme.textSecondary }
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            RewardPill { anchors.verticalCenter: parent.verticalCenter; reward: openRow.modelData.reward }
                            ShellButton {
                                objectName: "missionChat_" + openRow.modelData.code
                                visible: openRow.modelData.chat
                                height: 32
                                fontSize: 13
                                text: I18n.t("missions.ctaChat")
                                onClicked: screen.model.chat(page.modelData.spaceNo, openRow.modelData.code)
                            }
                        }
                    }
                }
                Row {
                    visible: page.modelData.done.length > 0
                    width: parent.width
                    spacing: 10
                    Rectangle { width: (parent.width - doneLabel.width - 20) / 2; height: 1; color: Theme.borderSubtle; anchors.verticalCenter: parent.verticalCenter }
                    Text { id: doneLabel; text: I18n.t("missions.completedSection"); font.pixelSize: 12; color: Theme.textSecondary }
                    Rectangle { width: (parent.width - doneLabel.width - 20) / 2; height: 1; color: Theme.borderSubtle; anchors.verticalCenter: parent.verticalCenter }
                }
                Repeater {
                    model: page.modelData.done
                    delegate: Rectangle {
                        id: doneRow
                        required property var modelData
                        objectName: "doneMission_" + doneRow.modelData.code
                        width: pageColumn.width
                        height: 56
                        radius: 14
                        opacity: 0.8
                        color: Theme.bgSurface
                        border.color: Theme.borderSubtle
                        Rectangle {
                            x: 14; anchors.verticalCenter: parent.verticalCenter
                            width: 24; height: 24; radius: 12; color: "#2FA46B"
                            Text { anchors.centerIn: parent; text: "✓"; color: "white"; font.pixelSize: 13 }
                        }
                        Column {
                            x: 52; anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 64
                            Text { width: parent.width; elide: Text.ElideRight; text: doneRow.modelData.title; font.pixelSize: 14; color: Theme.textPrimary }
                            Text { objectName: "doneText"; text: doneRow.modelData.doneText; font.pixelSize: 12; color: Theme.textSecondary }
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    component RewardPill: Rectangle {
        property int reward: 0
        width: rewardText.implicitWidth + 16
        height: 24
        radius: 12
        color: Qt.rgba(0.96, 0.76, 0.3, 0.22)
        Text { id: rewardText; anchors.centerIn: parent; text: "+" + parent.reward; font.family: "DM Mono"; font.pixelSize: 12; font.weight: Font.Bold; color: "#B07A08" }
    }

    component MissionIcon: Rectangle {
        property string name
        width: 28; height: 28; radius: 14
        color: Qt.rgba(0.44, 0.41, 0.84, 0.14)
        Text {
            anchors.centerIn: parent
            font.pixelSize: 14
            color: Theme.accent
            text: parent.name === "bell" ? "⏰" : parent.name === "notebook" ? "✎" : parent.name === "users" ? "⚇" : "✉"
        }
    }
}
