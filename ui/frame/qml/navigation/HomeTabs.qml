import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kiwa.Navigation
import Kiwa.Components

// The four-tab home: Messages, Island, Missions, Me, as the router lists them. A tab's screen is built
// the first time it is shown and kept while the home lives. Presses go to the router, which ignores
// them during a stack transition and turns a quick second Messages press into "locate the next
// unread".
Item {
    id: home
    objectName: "homeTabs"
    property var entry: ({})
    property NavigationRouter router: null
    property ScreenRegistry registry: null
    property Theme theme: null
    property var texts: null
    property var loginObject: null
    property var countryModel: null
    // The RouterView that shows this; named as an Item, as the two files would otherwise need each other.
    property Item routerView: null
    // The Messages badge text (the total unread's label); empty hides the badge.
    property string unreadLabel: routerView ? routerView.unreadLabel : "" // qmllint disable type
    readonly property bool modal: false
    readonly property string currentTab: router && router.currentTab !== "" ? router.currentTab : "index"

    // A modal over the home leaves it on view (the stack hides it when the modal's push ends).
    StackView.onStatusChanged: {
        const view = StackView.view
        const index = StackView.index
        if (StackView.status !== StackView.Inactive || !view || index + 1 >= view.depth)
            return
        const above = view.get(index + 1, StackView.DontLoad)
        if (above && above.modal === true)
            Qt.callLater(function() { if (view.get(index + 1, StackView.DontLoad) === above) home.visible = true })
    }

    // [{name, route, label, fallback, icon}] in bar order.
    readonly property var tabs: router ? router.tabs : []

    function tabIndex(name) {
        for (let i = 0; i < tabs.length; ++i)
            if (tabs[i].name === name) return i
        return 0
    }
    function label(tab) { return texts ? texts.t(tab.label) : tab.fallback }
    function tabEntry(tab) {
        const onThisTab = entry && entry.pattern === tab.route
        return { pattern: tab.route, pathname: tab.route, href: tab.route, modal: false, tab: tab.name,
                 params: onThisTab && entry.params ? entry.params : {} }
    }

    readonly property color activeTint: theme ? theme.accent : "#7168D6"
    readonly property color inactiveTint: theme && theme.dark ? "#6E6980" : "#A39EAD"

    StackLayout {
        id: pages
        objectName: "tabPages"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: bar.top }
        currentIndex: home.tabIndex(home.currentTab)
        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
        // qmllint disable unqualified
        Repeater {
            model: home.tabs
            Loader {
                required property var modelData
                required property int index
                objectName: "tabPage:" + modelData.name
                active: pages.currentIndex === index || item !== null
                sourceComponent: RouteScreen {
                    entry: home.tabEntry(modelData)
                    router: home.router
                    registry: home.registry
                    theme: home.theme
                    texts: home.texts
                    loginObject: home.loginObject
                    countryModel: home.countryModel
                }
            }
        }
        // qmllint enable unqualified
    }

    Rectangle {
        id: bar
        objectName: "tabBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 56
        color: home.theme ? home.theme.bgSurface : "#FFFFFF"
        Rectangle {
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 1
            color: home.theme ? home.theme.borderSubtle : "#EDEAF1"
        }
        Row {
            anchors.fill: parent
            anchors.topMargin: 1
            // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            Repeater {
                model: home.tabs
                Item {
                    id: tabButton
                    required property var modelData
                    objectName: "tab:" + modelData.name
                    readonly property bool active: home.currentTab === modelData.name
                    readonly property color tint: active ? home.activeTint : home.inactiveTint
                    width: bar.width / home.tabs.length
                    height: bar.height - 1

                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        TabIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 22; height: 22
                            kind: tabButton.modelData.icon
                            tint: tabButton.tint
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: home.label(tabButton.modelData)
                            font.pixelSize: 10
                            font.bold: true
                            color: tabButton.tint
                        }
                    }
                    Rectangle {
                        objectName: "unreadBadge"
                        visible: tabButton.modelData.name === "index" && home.unreadLabel !== ""
                        x: parent.width / 2 + 6
                        y: 5
                        height: 16
                        width: Math.max(16, badgeText.implicitWidth + 8)
                        radius: 8
                        color: "#FF3D6A"
                        Text {
                            id: badgeText
                            objectName: "unreadBadgeText"
                            anchors.centerIn: parent
                            text: home.unreadLabel
                            color: "white"
                            font.pixelSize: 10
                            font.bold: true
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (home.router) home.router.pressTab(tabButton.modelData.name)
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
