import QtQuick
import Kiwa.Components

// One row of the requests tab, which opens the person's profile: the person (initial, nickname, Kiwa ID) and, by the request's state, the
// Accept button or a tag, then the remove button.
//   request  {requestId, nickname, kiwaNo, status, outgoing, conversationId}
Rectangle {
    id: row
    property var request: ({})
    signal open()
    signal accept()
    signal remove()
    readonly property bool incomingPending: !request.outgoing && request.status === "PENDING"
    height: 64
    radius: 14
    color: Theme.bgSurface
    border.color: activeFocus ? Theme.accent : Theme.borderSubtle
    // The row opens the person's profile (Enter from the keyboard); its buttons sit above.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: request.nickname || ""
    Keys.onReturnPressed: open()
    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: row.open() }

    Rectangle {
        id: initial
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 40; height: 40; radius: 20
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18)
        Text {
            anchors.centerIn: parent
            text: row.request.nickname ? row.request.nickname.charAt(0).toUpperCase() : "?"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: Theme.accent
        }
    }
    Column {
        anchors.left: initial.right
        anchors.leftMargin: 12
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "requestName"
            width: parent.width
            text: row.request.nickname || ""
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            text: row.request.kiwaNo ? I18n.t("profile.kiwaNo") + " " + row.request.kiwaNo : ""
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Theme.textSecondary
        }
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Rectangle {
            objectName: "acceptButton"
            visible: row.incomingPending
            anchors.verticalCenter: parent.verticalCenter
            width: acceptText.implicitWidth + 28; height: 32; radius: 16
            color: acceptMouse.containsMouse || activeFocus ? Qt.darker(Theme.accent, 1.1) : Theme.accent
            activeFocusOnTab: visible
            Accessible.role: Accessible.Button
            Accessible.name: I18n.t("addFriends.accept")
            Keys.onReturnPressed: row.accept()
            Keys.onSpacePressed: row.accept()
            Text {
                id: acceptText
                anchors.centerIn: parent
                text: I18n.t("addFriends.accept")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "white"
            }
            MouseArea {
                id: acceptMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.accept()
            }
        }
        Text {
            objectName: "statusTag"
            visible: !row.incomingPending
            anchors.verticalCenter: parent.verticalCenter
            text: row.request.outgoing && row.request.status === "PENDING" ? I18n.t("addFriends.statusWaiting")
                  : row.request.status === "ACCEPTED" ? I18n.t("addFriends.statusAccepted")
                  : I18n.t("addFriends.statusExpired")
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Rectangle {
            objectName: "removeButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 28; height: 28; radius: 14
            color: removeMouse.containsMouse || activeFocus ? Theme.bgApp : "transparent"
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: I18n.t("addFriends.remove")
            Keys.onReturnPressed: row.remove()
            Keys.onSpacePressed: row.remove()
            Text {
                anchors.centerIn: parent
                text: "×"
                font.pixelSize: 18
                color: Theme.textSecondary
            }
            MouseArea {
                id: removeMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.remove()
            }
        }
    }
}
