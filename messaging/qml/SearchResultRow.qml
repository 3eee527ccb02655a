import QtQuick
import Kiwa.Components

// One found message (a delegate of a SearchResultModel): the sender's avatar, name and time, the chat's name when the search spans chats,
// and one line of the text with the hits in bold accent colour.
Rectangle {
    id: row
    // The model's roles (SearchResultModel).
    required property int index
    required property string senderName
    required property string senderAvatar
    required property string timeText
    required property string chatName
    required property var segments
    property bool current: false
    signal activated()
    height: 68
    color: current || mouse.containsMouse ? Theme.bgSurface : "transparent"

    // The line as rich text: each hit in bold accent colour, everything escaped.
    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
    readonly property string richLine: {
        let out = ""
        for (let i = 0; i < segments.length; ++i) {
            const s = segments[i]
            out += s.hit ? "<b><font color=\"" + Theme.accent + "\">" + escaped(s.text) + "</font></b>" : escaped(s.text)
        }
        return out
    }
    readonly property string plainLine: {
        let out = ""
        for (let i = 0; i < segments.length; ++i) out += segments[i].text
        return out
    }

    Accessible.role: Accessible.ListItem
    Accessible.name: (chatName !== "" ? chatName + ", " : "") + senderName + ", " + timeText + ": " + plainLine
    Accessible.onPressAction: row.activated()

    Avatar {
        id: avatar
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        size: 40
        value: row.senderAvatar
        name: row.senderName
    }
    Text {
        id: title
        anchors.left: avatar.right; anchors.leftMargin: 12
        anchors.right: time.left; anchors.rightMargin: 8
        y: 13
        elide: Text.ElideRight
        text: row.chatName !== "" ? row.chatName + " · " + row.senderName : row.senderName
        font.pixelSize: 13
        color: Theme.textSecondary
    }
    Text {
        id: time
        objectName: "resultTime"
        anchors.right: parent.right; anchors.rightMargin: 16
        y: 13
        text: row.timeText
        font.pixelSize: 12
        color: Theme.textSecondary
    }
    Text {
        objectName: "resultText"
        anchors.left: title.left
        anchors.right: parent.right; anchors.rightMargin: 16
        anchors.top: title.bottom; anchors.topMargin: 4
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.StyledText
        text: row.richLine
        font.pixelSize: 15
        color: Theme.textPrimary
    }
    Rectangle { anchors.bottom: parent.bottom; x: 68; width: parent.width - 68; height: 1; color: Theme.borderSubtle }
    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: row.activated() }
}
