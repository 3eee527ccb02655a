import QtQuick

// One unread conversation: product icon, title over a one-line preview, unread badge.
Rectangle {
    id: row
    objectName: "trayPreviewRow"
    required property var item
    property bool showDivider: false
    readonly property int unread: item && item.unreadCount ? item.unreadCount : 0
    readonly property string badgeText: unread > 99 ? "99+" : String(unread)
    signal activated()

    height: Math.max(30, texts.height) + 18
    color: hover.hovered ? "#F5F5F5" : "#FFFFFF"

    Rectangle {
        visible: row.showDivider
        width: parent.width
        height: 1
        color: "#F0F0F0"
    }

    Image {
        id: icon
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        sourceSize.width: 60
        sourceSize.height: 60
        source: "embedded:/icons/kiwa.svg"
        // The tile in the icon is already rounded at the 6 px radius of a 30 px picture.
    }

    Column {
        id: texts
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: badge.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        Text {
            objectName: "rowTitle"
            width: parent.width
            text: row.item && row.item.title ? row.item.title : ""
            font.pixelSize: 13
            font.weight: Font.DemiBold
            lineHeight: 1.4
            color: "#262626"
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            objectName: "rowPreview"
            width: parent.width
            text: row.item && row.item.preview ? row.item.preview : ""
            font.pixelSize: 12
            color: "#8A8A8A"
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }

    Rectangle {
        id: badge
        objectName: "badge"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        height: 18
        width: Math.max(18, badgeLabel.implicitWidth + 10)
        radius: 9
        color: "#FA5151"
        Text {
            id: badgeLabel
            objectName: "badgeText"
            anchors.centerIn: parent
            text: row.badgeText
            color: "#FFFFFF"
            font.pixelSize: 11
            font.bold: true
        }
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: row.activated() }
}
