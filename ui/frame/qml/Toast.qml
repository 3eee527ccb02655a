import QtQuick
import Kiwa.Components

// The application toast: a dark pill near the bottom, tappable only when it has an action.
Item {
    id: host
    required property Toasts store
    anchors.fill: parent

    Rectangle {
        id: pill
        objectName: "toastPill"
        visible: host.store.visible
        opacity: visible ? 1 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 80 + host.store.bottomInset
        width: Math.min(label.implicitWidth + 32, host.width - 48)
        height: label.implicitHeight + 20
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.82)
        Behavior on opacity { NumberAnimation { duration: 150 } }

        Text {
            id: label
            objectName: "toastText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, host.width - 80)
            text: host.store.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#FFFFFF"
            font.pixelSize: 13
        }

        // Without an action the toast lets clicks through to the screen below.
        MouseArea {
            anchors.fill: parent
            enabled: host.store.tappable
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: host.store.press()
        }
    }
}
