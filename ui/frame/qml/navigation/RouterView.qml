import QtQuick
import QtQuick.Controls
import Kiwa.Navigation
import Kiwa.Components

// The screen stack, driven by the router: it mirrors the router's entries (the four-tab home is
// one of them) and reports its transitions back, which is what the tab bar's transition gate reads.
//
// The router is the only navigation state; this view converges on it rather than replaying each
// router signal as a stack operation. A router change can arrive while the StackView is itself in
// the middle of an operation that this view started (a screen that a push or replace is building
// asks the guard to move on, for one), and a StackView refuses operations then ("cannot clear while
// already in the process of completing a replace"). A refused operation would leave the view behind
// the router for good: back would then pop the last screen and show an empty window. So a change
// that arrives during an operation is applied from the event loop right after it, where no
// StackView operation is running; any other change is applied at once.
Item {
    id: view
    objectName: "routerView"
    property NavigationRouter router: NavigationRouter
    property ScreenRegistry registry: ScreenRegistry
    property Theme theme: null
    property var texts: null
    property var loginObject: null
    property var countryModel: null
    property string unreadLabel: ""
    readonly property alias stack: stack
    // A catch-up with the router is queued for the event loop.
    property bool syncPending: false
    // The view is applying the router's entries to the stack right now.
    property bool syncing: false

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
    // The home stays one item while its tab changes; any other screen is the one for its href.
    function sameScreen(shown, entry) {
        if (!shown) return false
        if (shown.tab !== "" || entry.tab !== "") return shown.tab !== "" && entry.tab !== ""
        return shown.href === entry.href && shown.modal === entry.modal
    }

    function requestSync() {
        if (syncing) scheduleSync()
        else sync()
    }
    function scheduleSync() {
        if (syncPending) return
        syncPending = true
        // Qt 6.4's qmllint takes the documented Qt.callLater for a property; the line's other checks go
        // with it.
        Qt.callLater(view.sync) // qmllint disable
    }

    function sync() {
        syncPending = false
        if (!router) return
        syncing = true
        try {
            applyEntries(router.entries)
        } finally {
            syncing = false
        }
        // The router moved on while the stack was busy with the last step: catch up with it next.
        if (stack.depth !== router.depth) scheduleSync()
    }

    // Makes the stack hold `entries`: the screens both share stay, the rest is popped, pushed or
    // replaced. A single step is animated; anything larger is a reset and happens at once.
    function applyEntries(entries) {
        let kept = 0
        while (kept < entries.length && kept < stack.depth) {
            const item = stack.get(kept, StackView.DontLoad)
            if (!item || !sameScreen(item.entry, entries[kept])) break
            if (entries[kept].tab !== "" && JSON.stringify(item.entry) !== JSON.stringify(entries[kept]))
                item.entry = entries[kept]
            ++kept
        }
        const surplus = stack.depth - kept
        const missing = entries.length - kept
        if (surplus === 0 && missing === 0) return
        if (missing === 0) {
            if (kept === 0) stack.clear()
            else stack.pop(stack.get(kept - 1, StackView.DontLoad))
            return
        }
        const last = entries[entries.length - 1]
        if (missing === 1 && surplus === 0) {
            stack.push(componentFor(last), propertiesFor(last))
            return
        }
        if (missing === 1 && surplus === 1) {
            stack.replace(componentFor(last), propertiesFor(last))
            return
        }
        if (kept === 0) stack.clear(StackView.Immediate)
        else if (surplus > 0) stack.pop(stack.get(kept - 1, StackView.DontLoad), StackView.Immediate)
        for (let i = kept; i < entries.length; ++i)
            stack.push(componentFor(entries[i]), propertiesFor(entries[i]), StackView.Immediate)
    }

    Connections {
        target: view.router
        function onStackChanged() { view.requestSync() }
        function onTabsEntryChanged(index, entry) { view.requestSync() }
    }

    // The platform's back key and Alt+Left go back one screen, like a screen's own back button.
    Shortcut {
        objectName: "backShortcut"
        // StandardKey is Qt's own enumeration of platform shortcuts, unknown to Qt 6.4's qmllint.
        sequences: [StandardKey.Back, "Back"] // qmllint disable unqualified
        enabled: view.router !== null && view.router.canGoBack
        onActivated: view.router.back()
    }

    // A mouse's back button does the same. It takes no other button, so every other click reaches the
    // screens beneath.
    MouseArea {
        objectName: "mouseBackButton"
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.BackButton
        enabled: view.router !== null && view.router.canGoBack
        onClicked: view.router.back()
    }

    Component.onCompleted: {
        if (!router) return
        sync()
        router.navigationReady = true
    }
}
