import QtQuick
import QtQuick.Controls

// The screen stack, driven by the router: it mirrors the router's entries (the four-tab home is
// one of them) and reports its transitions back, which is what the tab bar's transition gate reads.
Item {
    id: view
    objectName: "routerView"
    property QtObject router: typeof navigationRouter !== "undefined" ? navigationRouter : null
    property QtObject registry: typeof screenRegistry !== "undefined" ? screenRegistry : null
    property QtObject theme: null
    property var texts: null
    property var loginObject: null
    property var countryModel: null
    property string unreadLabel: ""
    readonly property alias stack: stack

    StackView {
        id: stack
        objectName: "routerStack"
        anchors.fill: parent
        onBusyChanged: {
            if (!view.router) return
            if (busy) view.router.transitionStarted()
            else view.router.transitionEnded()
        }
    }

    Component {
        id: screenComponent
        RouteScreen {}
    }
    Component {
        id: homeComponent
        HomeTabs {}
    }

    function componentFor(entry) { return entry.tab !== "" ? homeComponent : screenComponent }
    function propertiesFor(entry) {
        return { entry: entry, router: view.router, registry: view.registry, theme: view.theme,
                 texts: view.texts, loginObject: view.loginObject, countryModel: view.countryModel,
                 routerView: view }
    }
    function rebuild(entries) {
        stack.clear(StackView.Immediate)
        for (let i = 0; i < entries.length; ++i)
            stack.push(componentFor(entries[i]), propertiesFor(entries[i]), StackView.Immediate)
    }

    Connections {
        target: view.router
        function onEntryPushed(entry) { stack.push(view.componentFor(entry), view.propertiesFor(entry)) }
        function onEntryReplaced(entry) { stack.replace(view.componentFor(entry), view.propertiesFor(entry)) }
        function onEntriesPopped(count) {
            if (count >= stack.depth) {
                stack.clear()
                return
            }
            stack.pop(stack.get(stack.depth - 1 - count))
        }
        function onStackReset(entries) { view.rebuild(entries) }
        function onTabsEntryChanged(index, entry) {
            const item = stack.get(index, StackView.DontLoad)
            if (item) item.entry = entry
        }
    }

    Component.onCompleted: {
        if (!router) return
        rebuild(router.entries)
        router.navigationReady = true
    }
}
