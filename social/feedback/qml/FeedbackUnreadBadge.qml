import QtQuick

// The unread count of support replies: hidden at 0, "99+" above 99 (`text` is the store's badge text).
Rectangle {
    id: badge
    property string text
    visible: text !== ""
    width: Math.max(18, label.implicitWidth + 10)
    height: 18
    radius: 9
    color: "#E5484D"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: "white"
    }
}
