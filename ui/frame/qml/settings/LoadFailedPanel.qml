import QtQuick
import Kiwa.Components

// "Couldn't load" with a retry, inside a card.
Rectangle {
    id: panel
    property string message
    signal retry()
    width: parent ? parent.width : 320
    height: column.implicitHeight + 48
    radius: 16
    color: Theme.bgSurface
    border.color: Theme.borderSubtle

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 14
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: panel.message
            font.pixelSize: 14
            color: Theme.textSecondary
        }
        KiwaButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140; height: 40
            kind: "outline"
            label: I18n.t("common.retry")
            onActivated: panel.retry()
        }
    }
}
