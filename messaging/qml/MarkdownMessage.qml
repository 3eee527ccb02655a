import QtQuick
import Kiwa.Components

// The agent's reply as the blocks the row model made of its markdown: rich text, and code blocks and
// tables that scroll sideways (every cell at least 84 wide).
Column {
    id: md
    objectName: "markdownMessage"
    property var blocks: []
    property color ink: Theme.textPrimary
    signal linkActivated(string url)
    spacing: 8

    // The widest block's natural width, so short replies get a narrow bubble.
    readonly property real naturalWidth: {
        let w = 0
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item) w = Math.max(w, item.naturalWidth)
        }
        return w
    }

    // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
    // qmllint disable unqualified
    Repeater {
        id: repeater
        model: md.blocks
        delegate: Loader {
            required property var modelData
            width: md.width
            // Each block kind has its natural width; qmllint only knows the Loader's item as an object.
            readonly property real naturalWidth: item ? item.naturalWidth : 0 // qmllint disable type
            sourceComponent: modelData.kind === "code" ? codeBlock : modelData.kind === "table" ? tableBlock : richBlock

            Component {
                id: richBlock
                Text {
                    readonly property real naturalWidth: implicitWidth
                    width: md.width
                    text: modelData.html
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: md.ink
                    onLinkActivated: (link) => md.linkActivated(link)
                    HoverHandler { cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }
            }
            Component {
                id: codeBlock
                Rectangle {
                    objectName: "codeBlock"
                    readonly property real naturalWidth: code.implicitWidth + 20
                    width: md.width
                    height: code.implicitHeight + 16
                    radius: 8
                    color: Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.07)
                    Flickable {
                        anchors.fill: parent
                        anchors.margins: 8
                        contentWidth: code.implicitWidth
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        Text {
                            id: code
                            text: modelData.code
                            textFormat: Text.PlainText
                            font.family: "DM Mono"
                            font.pixelSize: 12
                            color: md.ink
                        }
                    }
                }
            }
            Component {
                id: tableBlock
                Flickable {
                    objectName: "tableBlock"
                    readonly property real naturalWidth: grid.implicitWidth
                    width: md.width
                    height: grid.implicitHeight
                    contentWidth: grid.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Grid {
                        id: grid
                        columns: modelData.rows.length > 0 ? modelData.rows[0].length : 1
                        Repeater {
                            model: {
                                let cells = []
                                for (let r = 0; r < modelData.rows.length; ++r)
                                    for (let c = 0; c < modelData.rows[r].length; ++c)
                                        cells.push({ html: modelData.rows[r][c], header: r === 0 })
                                return cells
                            }
                            delegate: Rectangle {
                                required property var modelData
                                width: Math.max(84, cellText.implicitWidth + 12)
                                height: cellText.implicitHeight + 8
                                color: modelData.header ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10) : "transparent"
                                border.color: Theme.borderSubtle
                                Text {
                                    id: cellText
                                    x: 6; y: 4
                                    text: modelData.html
                                    textFormat: Text.RichText
                                    font.pixelSize: 13
                                    font.weight: modelData.header ? Font.DemiBold : Font.Normal
                                    color: md.ink
                                    onLinkActivated: (link) => md.linkActivated(link)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
