import QtQuick
import Kiwa.Components

// Stands in for a screen that is not part of the application yet: says which screen will be here,
// and offers the way back.
Rectangle {
    id: placeholder
    objectName: "routePlaceholder"
    property string screenName: ""
    property bool chinese: false
    property Theme theme: null
    property bool canGoBack: false
    signal back()

    color: theme ? theme.bgApp : "#FAF9FC"
    radius: 0

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 14

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56; height: 56; radius: 28
            color: "transparent"
            border.width: 2
            border.color: placeholder.theme ? placeholder.theme.accent : "#7168D6"
            Text {
                anchors.centerIn: parent
                text: "~"
                font.family: "Silkscreen"
                font.pixelSize: 24
                color: placeholder.theme ? placeholder.theme.accent : "#7168D6"
            }
        }
        Text {
            objectName: "placeholderText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: placeholder.chinese ? "这里将是" + placeholder.screenName
                                      : "This is where " + placeholder.screenName + " will be"
            font.pixelSize: 16
            font.bold: true
            color: placeholder.theme ? placeholder.theme.textPrimary : "#15131F"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: placeholder.chinese ? "敬请期待" : "Coming soon"
            font.pixelSize: 13
            color: placeholder.theme ? placeholder.theme.textSecondary : "#6B6675"
        }
        Rectangle {
            objectName: "placeholderBack"
            visible: placeholder.canGoBack
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160; height: 40; radius: 20
            color: "transparent"
            border.width: 1
            border.color: placeholder.theme ? placeholder.theme.borderSubtle : "#EDEAF1"
            Text {
                anchors.centerIn: parent
                text: placeholder.chinese ? "返回" : "Back"
                font.pixelSize: 14
                color: placeholder.theme ? placeholder.theme.textPrimary : "#15131F"
            }
            MouseArea { anchors.fill: parent; onClicked: placeholder.back() }
        }
    }
}
