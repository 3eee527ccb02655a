import QtQuick
import Kiwa.Components
import Kiwa.Login

// The interface root: the boot spinner while the session is being restored, the sign-in screen
// when nobody is signed in, the signed-in home, and above everything the overlays any screen may
// raise (alert dialog, toast).
Rectangle {
    id: root
    objectName: "appRoot"
    readonly property QtObject themeObject: typeof theme !== "undefined" ? theme : null
    readonly property QtObject authObject: typeof auth !== "undefined" ? auth : null
    readonly property var loginObject: typeof phoneLogin !== "undefined" ? phoneLogin : null
    readonly property var countryModel: typeof countryCodes !== "undefined" ? countryCodes : null
    readonly property var textsObject: typeof i18n !== "undefined" ? i18n : null
    readonly property string sessionStatus: authObject ? authObject.status : "loading"
    color: themeObject ? themeObject.bgApp : "#FAF9FC"

    Spinner {
        objectName: "bootSpinner"
        anchors.centerIn: parent
        size: 32
        strokeColor: "#7168D6"
        visible: root.sessionStatus === "loading"
    }

    Loader {
        anchors.fill: parent
        active: root.sessionStatus === "anon"
        sourceComponent: LoginScreen {
            login: root.loginObject
            countryCodes: root.countryModel
            i18n: root.textsObject
        }
    }

    // Until the conversation list exists, a signed-in user sees who is signed in.
    Column {
        objectName: "signedInPlaceholder"
        visible: root.sessionStatus === "authed"
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Kiwa"
            font.family: "Silkscreen"
            font.pixelSize: 28
            color: root.themeObject ? root.themeObject.accent : "#7168D6"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.authObject ? root.authObject.userNo + " · " + root.authObject.spaceCount + " islands" : ""
            textFormat: Text.PlainText
            font.family: "DM Mono"
            font.pixelSize: 14
            color: root.themeObject ? root.themeObject.textSecondary : "#6B6675"
        }
    }

    Loader {
        anchors.fill: parent
        active: typeof alerts !== "undefined" && alerts !== null
        sourceComponent: AlertDialog { store: alerts; theme: root.themeObject }
    }
    Loader {
        anchors.fill: parent
        active: typeof toast !== "undefined" && toast !== null
        sourceComponent: Toast { store: toast }
    }
}
