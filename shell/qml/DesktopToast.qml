import QtQuick
import Kiwa.Shell

// A message toast drawn by the shell: heading and one or two lines of text. Clicking it opens the
// conversation; the small cross only closes it.
Item {
    id: toast
    required property string title
    required property string body
    required property ToastHandle handle
    // The sender's picture; empty: the product icon.
    property string icon: ""
    width: 320
    height: 84

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 6
        radius: 10
        color: "#FFFFFF"
        border.color: "#E5E5E5"
        border.width: 1

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: toast.handle.activate()
        }

        Image {
            id: icon
            objectName: "toastIcon"
            source: toast.icon !== "" ? toast.icon : "embedded:/icons/kiwa.svg"
            sourceSize.width: 32
            sourceSize.height: 32
            width: 32
            height: 32
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }

        Column {
            anchors.left: icon.right
            anchors.leftMargin: 10
            anchors.right: close.left
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: toast.title
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "#262626"
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: toast.body
                font.pixelSize: 12
                color: "#8A8A8A"
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }

        Text {
            id: close
            text: "\u00D7"
            font.pixelSize: 16
            color: "#9A9A9A"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 6
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                onClicked: toast.handle.dismiss()
            }
        }
    }
}
