import QtQuick
import Kiwa.Components

// The members of the island as cells: each person's composed avatar and name, and the agent with an
// edit badge that opens the costume editor.
Flow {
    id: cells
    property var members: []
    signal agentPressed()
    spacing: 18

    Repeater {
        model: cells.members
        // qmllint disable unqualified
        delegate: Item {
            id: cell
            required property var modelData
            readonly property bool agent: modelData.agent === true
            readonly property string label: modelData.name !== "" ? modelData.name
                                                                  : (agent ? I18n.t("group.mascotName") : I18n.t("group.memberFallback"))
            objectName: agent ? "agentCell" : "memberCell"
            width: 64
            height: 88
            activeFocusOnTab: agent
            Accessible.role: agent ? Accessible.Button : Accessible.StaticText
            Accessible.name: agent ? I18n.t("costume.titleAi") + ", " + label : label
            Accessible.onPressAction: if (agent) cells.agentPressed()
            Keys.onReturnPressed: if (agent) cells.agentPressed()
            Keys.onSpacePressed: if (agent) cells.agentPressed()
            Avatar {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 56
                agent: cell.agent
                value: cell.modelData.avatar
                name: cell.label
            }
            Rectangle {
                objectName: "editBadge"
                visible: cell.agent
                x: parent.width / 2 + 14
                y: 38
                width: 20; height: 20; radius: 10
                color: Theme.accent
                border.color: Theme.bgApp
                border.width: 2
                Text { anchors.centerIn: parent; text: "✎"; font.pixelSize: 11; color: "white" }
            }
            Rectangle {
                anchors.fill: parent
                visible: cell.activeFocus
                color: "transparent"
                radius: 8
                border.color: Theme.accent
            }
            Text {
                y: 62
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: cell.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: Theme.textSecondary
            }
            MouseArea {
                anchors.fill: parent
                enabled: cell.agent
                cursorShape: cell.agent ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: cells.agentPressed()
            }
        }
        // qmllint enable unqualified
    }
}
