import QtQuick
import Kiwa.Components

// The bar over a settings page: a 32 px back button, the title in 17 px bold, and `rightContent` at the far
// end; the surface colour with a border under it.
Rectangle {
    id: header
    property string title
    property bool showBack: true
    property Component rightContent: null
    signal back()

    width: parent ? parent.width : 320
    height: 52
    color: Theme.bgSurface

    Rectangle {
        id: backButton
        objectName: "subpageBack"
        visible: header.showBack
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 32; height: 32; radius: 16
        color: backMouse.containsMouse || activeFocus ? Theme.bgApp : "transparent"
        border.width: activeFocus ? 1 : 0
        border.color: Theme.accent
        activeFocusOnTab: visible
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("chat.headerBack")
        Accessible.onPressAction: header.back()
        Keys.onReturnPressed: header.back()
        Keys.onSpacePressed: header.back()
        Text {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -2
            text: "‹"
            font.pixelSize: 24
            color: Theme.textPrimary
        }
        MouseArea {
            id: backMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: header.back()
        }
    }
    Text {
        objectName: "subpageTitle"
        anchors.left: header.showBack ? backButton.right : parent.left
        anchors.leftMargin: header.showBack ? 8 : 16
        anchors.right: rightSlot.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        elide: Text.ElideRight
        font.pixelSize: 17
        font.bold: true
        color: Theme.textPrimary
    }
    Loader {
        id: rightSlot
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        active: header.rightContent !== null
        sourceComponent: header.rightContent
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.borderSubtle
    }
}
