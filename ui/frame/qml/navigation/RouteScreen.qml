import QtQuick
import QtQuick.Controls
import Kiwa.Navigation
import Kiwa.Components

// One stack entry: the screen its route pattern is registered with, or the placeholder while that
// screen is not part of the application. It hands the screen its route's parameters and takes its
// back(); everywhere else a screen leads, its controller asks the router itself.
Item {
    id: host
    property var entry: ({})
    property NavigationRouter router: null
    property ScreenRegistry registry: null
    property Theme theme: null
    property var texts: null
    property var loginObject: null
    property var countryModel: null
    property Item routerView: null
    readonly property bool modal: entry && entry.modal === true
    readonly property string pattern: entry && entry.pattern ? entry.pattern : ""
    property Item screen: null
    readonly property bool placeholderShown: screen !== null && screen.objectName === "routePlaceholder"

    objectName: "route:" + pattern

    // A modal leaves this screen on view: the stack hides it right after the modal's push ends, so show it
    // again just after that.
    StackView.onStatusChanged: {
        const view = StackView.view
        const index = StackView.index
        if (StackView.status !== StackView.Inactive || !view || index + 1 >= view.depth)
            return
        const above = view.get(index + 1, StackView.DontLoad)
        if (above && above.modal === true)
            Qt.callLater(function() { if (view.get(index + 1, StackView.DontLoad) === above) host.visible = true })
    }

    Rectangle {
        anchors.fill: parent
        visible: host.modal
        color: "#6111111A"
        MouseArea { anchors.fill: parent; onClicked: if (host.router) host.router.back() }
    }

    Item {
        id: container
        anchors.fill: parent
        anchors.margins: host.modal ? Math.min(48, parent.width / 10) : 0
    }

    Component {
        id: placeholder
        RoutePlaceholder {}
    }

    function localeName() {
        return texts && texts.locale ? texts.locale : Qt.locale().name
    }

    function initialProperties() {
        if (router && pattern === router.signInRoute)
            return { login: loginObject, countryCodes: countryModel, i18n: texts }
        return {}
    }

    function wire(item) {
        if (item.routeParams !== undefined)
            item.routeParams = Qt.binding(function() { return host.entry.params })
        if (item.back !== undefined)
            item.back.connect(function() { if (host.router) host.router.back() })
        if (item.routeSpaceNo !== undefined)
            item.routeSpaceNo = Qt.binding(function() {
                return host.entry.params && host.entry.params.spaceNo ? host.entry.params.spaceNo : ""
            })
    }

    function load() {
        const url = registry ? registry.screenFor(pattern) : ""
        if (url.toString() !== "") {
            const component = Qt.createComponent(url)
            if (component.status === Component.Ready) {
                const item = component.createObject(container, initialProperties())
                if (item) {
                    item.anchors.fill = container
                    wire(item)
                    screen = item
                    return
                }
            }
            console.warn("screen for", pattern, "did not load:", component.errorString())
        }
        screen = placeholder.createObject(container, {
            screenName: registry ? registry.screenName(pattern, localeName()) : pattern,
            chinese: localeName().startsWith("zh"),
            theme: theme,
            canGoBack: router ? router.canGoBack : false
        })
        screen.anchors.fill = container
        screen.back.connect(function() { if (host.router) host.router.back() })
    }

    Component.onCompleted: load()
}
