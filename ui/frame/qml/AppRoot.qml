import QtQuick
import Kiwa.Frame
import Kiwa.Components
import Kiwa.Login
import Kiwa.Navigation
import Kiwa.Messaging

// The interface root: the boot spinner while the session is being restored, the sign-in screen
// when nobody is signed in, the signed-in home, and above everything the overlays any screen may
// raise (alert dialog, toast).
Rectangle {
    id: root
    objectName: "appRoot"
    readonly property Theme themeObject: Theme
    readonly property Auth authObject: Auth
    readonly property var loginObject: PhoneLogin
    readonly property var countryModel: CountryCodes
    readonly property var textsObject: I18n
    readonly property string sessionStatus: authObject ? authObject.status : "loading"
    color: themeObject ? themeObject.bgApp : "#FAF9FC"

    readonly property RootLayout layoutObject: RootLayout
    readonly property TeenMode teenModeObject: TeenMode
    // Teen mode's gate covers everything below it; nothing there takes input meanwhile.
    readonly property bool gated: teenModeObject !== null && teenModeObject.gated
    // Without a root layout (a bare view in tests) the session status alone decides.
    readonly property int phase: layoutObject ? layoutObject.phase
                                              : (sessionStatus === "loading" ? RootLayout.Loading : RootLayout.Ready)

    Spinner {
        objectName: "bootSpinner"
        anchors.centerIn: parent
        size: 32
        strokeColor: "#7168D6"
        visible: root.phase !== RootLayout.Ready
    }

    // The router decides between the sign-in screen, profile setup and the home tabs.
    ScreenStack {
        id: stack
        objectName: "screenStack"
        anchors.fill: parent
        visible: root.phase === RootLayout.Ready
        enabled: !root.gated
        boundary: root.layoutObject ? root.layoutObject.errorBoundary : null
        spinnerBackground: root.color
        sourceComponent: routerView
    }

    // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
    // qmllint disable unqualified
    Component {
        id: routerView
        RouterView {
            theme: root.themeObject
            texts: root.textsObject
            loginObject: root.loginObject
            countryModel: root.countryModel
            unreadLabel: GroupCount ? GroupCount.totalUnreadLabel : ""
        }
    }
    // qmllint enable unqualified

    BootOverlay {
        anchors.fill: parent
        visible: root.phase === RootLayout.Ready && state_ !== RootLayout.None && !stack.tripped
        state_: root.layoutObject ? root.layoutObject.bootOverlay : RootLayout.None
        theme: root.themeObject
        texts: root.textsObject
        onRetry: if (root.layoutObject) root.layoutObject.retryGroupList()
    }

    // Ctrl+K from anywhere once signed in: the search across every chat, above the screens.
    GlobalSearchBox {
        id: globalSearch
        anchors.fill: parent
    }
    Shortcut {
        sequence: "Ctrl+K"
        context: Qt.ApplicationShortcut
        enabled: root.phase === RootLayout.Ready && root.sessionStatus === "authed" && !root.gated
                 && globalSearch.search !== null
        onActivated: globalSearch.open()
    }
    // The start-up dialogs and teen mode, in the order they draw: the AI-chat consent, the teen-mode
    // introduction, then the gate above both.
    AiConsentModal {
        anchors.fill: parent
        enabled: !root.gated
    }
    TeenModeIntroPrompt {
        anchors.fill: parent
        enabled: !root.gated
    }
    TeenModeGate {
        anchors.fill: parent
    }

    Loader {
        anchors.fill: parent
        active: Alerts !== null
        // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
        // qmllint disable unqualified
        sourceComponent: AlertDialog { store: Alerts; theme: root.themeObject }
        // qmllint enable unqualified
    }
    Loader {
        anchors.fill: parent
        active: Toasts !== null
        sourceComponent: Toast { store: Toasts }
    }
}
