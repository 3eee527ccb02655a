import QtQuick
import Kiwa.Components

// One island card: the group row and, when the island has a private chat with its agent, a divider
// and the private row. The card sits on a coloured lip that cycles by the island's server position;
// the water skin adds a wave in the same colour.
Item {
    id: card
    property int accentIndex: 0
    property bool water: false
    property bool showTime: true
    property string title
    property string partnerLeftBadge
    property bool hasPartner: true
    property string partnerAvatar
    property string partnerInitial
    property string agentAvatar
    property string preview
    property string draftPrefix
    property string draftText
    property string timeLabel
    property string unreadLabel
    property bool hasDirectAi: false
    property string dmTitle
    property string dmAvatar
    property string dmPreview
    property string dmDraftPrefix
    property string dmDraftText
    property string dmTimeLabel
    property string dmUnreadLabel
    signal openGroup()
    signal openDm()

    readonly property var lipColors: Theme.dark ? ["#6F66C9", "#C9708F", "#3F9E80"] : ["#9C95EA", "#F3A3BC", "#86D3B5"]
    readonly property color lip: lipColors[accentIndex % 3]
    width: parent ? parent.width : 360
    height: face.height + 5

    Rectangle {
        anchors.fill: face
        anchors.topMargin: 5
        anchors.bottomMargin: -5
        radius: face.radius
        color: card.lip
    }
    Rectangle {
        id: face
        width: parent.width
        height: rows.implicitHeight + 8
        radius: 18
        color: Theme.bgSurface
        border.color: Theme.borderSubtle
        clip: true

        // The water skin: two soft waves along the bottom, in the card's colour.
        Repeater {
            // Each wave is told the card's colour and how far the card's accent shifts it.
            model: card.water ? Array(2).fill({ color: card.lip, shift: (card.accentIndex % 3) * 12 }) : []
            Rectangle {
                required property int index
                required property var modelData
                width: parent.width * (index === 0 ? 0.7 : 0.5)
                height: 60
                radius: 30
                x: parent.width - width * (index === 0 ? 0.8 : 0.6) + modelData.shift
                y: parent.height - 22 - index * 10
                color: modelData.color
                opacity: index === 0 ? 0.16 : 0.1
            }
        }
        Column {
            id: rows
            y: 4
            width: parent.width
            ConversationRow {
                objectName: "groupRow"
                title: card.title
                badge: card.partnerLeftBadge
                preview: card.preview
                draftPrefix: card.draftPrefix
                draftText: card.draftText
                timeLabel: card.timeLabel
                unreadLabel: card.unreadLabel
                showTime: card.showTime
                onActivated: card.openGroup()
                IslandAvatar {
                    size: 48
                    hasPartner: card.hasPartner
                    partnerAvatar: card.partnerAvatar
                    partnerInitial: card.partnerInitial
                    agentAvatar: card.agentAvatar
                }
            }
            Rectangle {
                visible: card.hasDirectAi
                x: 78
                width: parent.width - 94
                height: 1
                color: Theme.borderSubtle
            }
            ConversationRow {
                objectName: "dmRow"
                visible: card.hasDirectAi
                height: 64
                avatarSize: 40
                title: card.dmTitle
                preview: card.dmPreview
                draftPrefix: card.dmDraftPrefix
                draftText: card.dmDraftText
                timeLabel: card.dmTimeLabel
                unreadLabel: card.dmUnreadLabel
                showTime: card.showTime
                onActivated: card.openDm()
                OctoAvatar {
                    size: 40
                    agent: true
                    value: card.dmAvatar
                }
            }
        }
    }
}
