import QtQuick
import Kiwa.Components
import Kiwa.Island
import Kiwa.Economy

// The island tab: the balance, the island chips with the friend-guide line, the selected island's
// home card and its two conversation rows; without islands the empty, error (Retry) or loading body.
//
// What the host gives it; each property defaults to the singleton in brackets:
//   screenModel   SpaceScreenModel: chips, selection, rows, taps          [SpaceScreenModel]
//   walletStore   the wallet: `balance` (null/undefined while unknown)    [WalletStore]
//   routeSpaceNo  the route's `spaceNo`: the island selected on arrival
//   addFriendsAvailable  the model's: false while adding friends has no screen, and its entries are
//                        not shown
// plus the singletons `Theme` and `I18n`.
// Every route (chats, adding friends, the wallet, the costume and home editors) is asked of the
// router by the model.
Rectangle {
    id: screen
    objectName: "spaceScreen"
    readonly property SpaceScreenModel screenModel: SpaceScreenModel
    property var walletStore: WalletStore
    property string routeSpaceNo
    property bool addFriendsAvailable: screenModel ? screenModel.addFriendsAvailable : true

    readonly property var selected: screenModel ? screenModel.selected : ({})
    readonly property int bodyState: screenModel ? screenModel.bodyState : SpaceScreenModel.Loading
    readonly property string balanceText: walletStore && walletStore.balance !== null && walletStore.balance !== undefined
                                          ? String(walletStore.balance) : "—"
    color: Theme.bgApp

    function focusScreen() {
        if (screenModel)
            screenModel.focus()
    }

    Component.onCompleted: {
        if (screenModel && routeSpaceNo !== "")
            screenModel.setRouteSpaceNo(routeSpaceNo)
        focusScreen()
    }
    onRouteSpaceNoChanged: if (screenModel) screenModel.setRouteSpaceNo(routeSpaceNo)
    onVisibleChanged: if (visible) focusScreen()
    onBodyStateChanged: if (bodyState === SpaceScreenModel.Empty && screenModel) screenModel.emptyStateShown()

    Connections {
        target: Application
        function onStateChanged() {
            if (Application.state === Qt.ApplicationActive && screen.visible)
                screen.focusScreen()
        }
    }

    Item {
        id: header
        width: parent.width
        height: 64
        Text {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: I18n.t("space.title")
            font.family: "Silkscreen"
            font.pixelSize: 20
            color: Theme.textPrimary
        }
        BalanceCapsule {
            objectName: "balanceCapsule"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            balance: screen.balanceText
            onActivated: if (screen.screenModel) screen.screenModel.openWallet()
        }
    }

    Flickable {
        id: body
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        visible: screen.bodyState === SpaceScreenModel.Islands || screen.bodyState === SpaceScreenModel.Empty

        Column {
            id: content
            y: 4
            width: Math.min(parent.width - 40, 640)
            x: (parent.width - width) / 2
            spacing: 14

            // With islands.
            Flow {
                objectName: "islandChips"
                visible: screen.bodyState === SpaceScreenModel.Islands
                width: parent.width
                spacing: 8
                IslandChip {
                    objectName: "addFriendsChip"
                    visible: screen.addFriendsAvailable
                    dashed: true
                    label: "+ " + I18n.t("conversations.addLabel")
                    onActivated: screen.screenModel.addFriends("space_plus")
                }
                Repeater {
                    model: screen.screenModel ? screen.screenModel.islands : []
                    IslandChip {
                        required property var modelData
                        required property int index
                        objectName: "chip_" + modelData.spaceNo
                        label: modelData.label
                        // A delegate reaches the model through its singleton, not the screen's id.
                        selected: SpaceScreenModel.selectedIndex === index
                        onActivated: SpaceScreenModel.selectIsland(index)
                    }
                }
            }
            FriendGuideLine {
                objectName: "friendGuideLine"
                visible: screen.bodyState === SpaceScreenModel.Islands
                width: parent.width
                segments: screen.screenModel ? screen.screenModel.guideLine : []
            }
            HomeCard {
                visible: screen.bodyState === SpaceScreenModel.Islands
                width: parent.width
                wide: screen.width >= 700
                title: screen.selected.title || ""
                homeLabel: screen.selected.homeLabel || ""
                memberLabel: screen.selected.memberCountLabel || ""
                agentAvatar: screen.selected.agentAvatar || ""
                lipIndex: screen.selected.lipIndex || 0
                onEditOctopus: screen.screenModel.editOctopus()
                onOpenEditor: screen.screenModel.openHomeEditor()
            }
            SpaceChatRow {
                objectName: "spaceGroupRow"
                visible: screen.bodyState === SpaceScreenModel.Islands
                width: parent.width
                title: screen.selected.title || ""
                subtitle: screen.selected.groupSubtitle || ""
                unreadLabel: screen.selected.unreadLabel || ""
                onActivated: screen.screenModel.openGroupChat()
                Item {
                    width: 44; height: 44
                    // The pair: the partner (or the empty seat) with the agent on the corner.
                    IslandOcto {
                        visible: screen.selected.hasPartner === true && (screen.selected.partnerAvatar || "") !== ""
                        size: 44
                        value: screen.selected.partnerAvatar || ""
                    }
                    Rectangle {
                        visible: screen.selected.hasPartner === true && (screen.selected.partnerAvatar || "") === ""
                        anchors.fill: parent
                        radius: 22
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16)
                        Text {
                            anchors.centerIn: parent
                            text: screen.selected.partnerInitial || "?"
                            font.family: "DM Mono"
                            font.pixelSize: 18
                            color: Theme.accent
                        }
                    }
                    Rectangle {
                        visible: screen.selected.hasPartner !== true
                        anchors.fill: parent
                        radius: 22
                        color: "transparent"
                        border.color: Theme.textSecondary
                        border.width: 1.5
                        Text { anchors.centerIn: parent; text: "+"; font.pixelSize: 18; color: Theme.textSecondary }
                    }
                    Rectangle {
                        visible: (screen.selected.agentAvatar || "") !== ""
                        width: 25; height: 25; radius: 12.5
                        x: 22; y: 22
                        color: Theme.bgSurface
                        IslandOcto { anchors.centerIn: parent; size: 21; value: screen.selected.agentAvatar || "" }
                    }
                }
            }
            SpaceChatRow {
                objectName: "spaceDmRow"
                visible: screen.bodyState === SpaceScreenModel.Islands && screen.selected.hasDirectAi === true
                width: parent.width
                title: screen.selected.dmTitle || ""
                subtitle: screen.selected.dmSubtitle || ""
                unreadLabel: screen.selected.dmUnreadLabel || ""
                onActivated: screen.screenModel.openDmChat()
                IslandOcto {
                    size: 44
                    value: screen.selected.agentAvatar || ""
                }
            }

            // Without islands.
            IslandEmptyState {
                objectName: "islandEmptyState"
                visible: screen.bodyState === SpaceScreenModel.Empty
                width: parent.width
                reward: screen.screenModel ? screen.screenModel.pairReward : 50
                canAddFriend: screen.addFriendsAvailable
                onAddFriend: screen.screenModel.addFriends("space_empty")
            }
        }
    }

    Column {
        objectName: "islandErrorBody"
        anchors.centerIn: parent
        visible: screen.bodyState === SpaceScreenModel.Error
        spacing: 14
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: I18n.t("common.loadFailed")
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        Rectangle {
            objectName: "islandRetryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140; height: 40; radius: 20
            color: retryMouse.containsMouse ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.08) : Theme.bgSurface
            border.color: Theme.borderSubtle
            Text {
                anchors.centerIn: parent
                text: I18n.t("common.retry")
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Theme.textPrimary
            }
            MouseArea {
                id: retryMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (screen.screenModel) screen.screenModel.retry()
            }
        }
    }
    Spinner {
        objectName: "islandSpinner"
        anchors.centerIn: parent
        visible: screen.bodyState === SpaceScreenModel.Loading
        size: 48
        strokeColor: Theme.accent
    }
}
