import QtQuick
import Kiwa.Shell

// The tray preview panel: unread conversations (at most five), an optional overflow line and the
// "Ignore all" footer. Every text comes from the payload the main window computed.
Item {
    id: page
    objectName: "trayPreviewPage"

    readonly property int margin: 8
    readonly property int panelWidth: 248
    property var payload: null
    readonly property var items: payload && payload.items ? payload.items : []
    readonly property bool hasItems: items.length > 0
    readonly property int overflow: payload && payload.overflow ? payload.overflow : 0
    readonly property string moreLabel: payload && payload.labels && payload.labels.more ? payload.labels.more : ""
    readonly property string ignoreLabel: payload && payload.labels && payload.labels.ignoreAll
                                          ? payload.labels.ignoreAll : "Ignore all"
    readonly property bool showOverflow: overflow > 0 && moreLabel.length > 0
    // Tests replace the bridge; the shell provides its own.
    property var bridge: ShellBridge
    property int renders: 0
    // The pull on load can settle after a pushed payload; the push is newer, so it wins.
    property bool pushed: false

    width: panelWidth + 2 * margin
    height: hasItems ? panel.height + 2 * margin : 0

    function call(command, args) {
        if (!bridge)
            return
        var result = bridge.invoke(command, args || {})
        if (result && result.then)
            result.then(function() {}, function() {})
    }

    function render(next) {
        payload = next
        if (!hasItems)
            return
        renders += 1
        reportSize.restart()
    }

    // Reported once the frame with the new rows has been laid out.
    Timer {
        id: reportSize
        interval: 0
        onTriggered: page.call("tray_preview_ready", {"width": panel.width + 2 * page.margin,
                                                      "height": panel.height + 2 * page.margin})
    }

    Component.onCompleted: {
        if (!bridge)
            return
        var pending = bridge.invoke("get_tray_preview", {})
        if (pending && pending.then)
            pending.then(function(value) {
                if (!page.pushed)
                    page.render(value)
            }, function() {})
    }

    Connections {
        target: page.bridge
        ignoreUnknownSignals: true
        function onShellEvent(window, event, payload) {
            if (window === "tray-preview" && event === "tray-preview-data") {
                page.pushed = true
                page.render(payload)
            }
        }
    }

    HoverHandler {
        id: hover
        onHoveredChanged: page.call("tray_preview_mouse", {"inside": hovered})
    }

    // A soft shadow 4 px under the panel: rings of faint black, wider and fainter outwards. Drawn
    // with plain rectangles, so the panel needs no graphical-effects module.
    Item {
        visible: page.hasItems
        x: panel.x
        y: panel.y + 4
        width: panel.width
        height: panel.height
        Repeater {
            model: [{ spread: 8, alpha: 0.02 }, { spread: 6, alpha: 0.03 }, { spread: 4, alpha: 0.05 },
                    { spread: 2, alpha: 0.07 }]
            Rectangle {
                required property var modelData
                x: -modelData.spread
                y: -modelData.spread
                width: parent.width + 2 * modelData.spread
                height: parent.height + 2 * modelData.spread
                radius: 8 + modelData.spread
                color: Qt.rgba(0, 0, 0, modelData.alpha)
            }
        }
    }

    Rectangle {
        id: panel
        objectName: "panel"
        visible: page.hasItems
        x: page.margin
        y: page.margin
        width: page.panelWidth
        height: column.height + 2
        radius: 8
        color: "#FFFFFF"
        border.color: "#E5E5E5"
        border.width: 1
        clip: true

        Column {
            id: column
            x: 1
            y: 1
            width: parent.width - 2

            // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            Repeater {
                model: page.items
                delegate: TrayPreviewRow {
                    id: row
                    width: parent.width
                    required property var modelData
                    required property int index
                    item: modelData
                    showDivider: index > 0
                    onActivated: page.call("tray_preview_open", {"conversationId": row.modelData.conversationId,
                                                                 "conversationType": row.modelData.conversationType})
                }
            }
            // qmllint enable unqualified

            Rectangle {
                objectName: "overflowLine"
                visible: page.showOverflow
                width: parent.width
                height: visible ? moreText.implicitHeight + 14 : 0
                color: "transparent"
                Rectangle { width: parent.width; height: 1; color: "#F0F0F0" }
                Text {
                    id: moreText
                    anchors.centerIn: parent
                    width: parent.width - 24
                    horizontalAlignment: Text.AlignHCenter
                    text: page.moreLabel
                    textFormat: Text.PlainText
                    font.pointSize: 8.625 // 11.5 px: pixel sizes are whole numbers in Qt
                    color: "#9A9A9A"
                    elide: Text.ElideRight
                }
            }

            Rectangle {
                id: footer
                objectName: "footer"
                width: parent.width
                height: footerText.implicitHeight + 16
                color: footerHover.hovered ? "#F0F0F0" : "#FAFAFA"
                Rectangle { width: parent.width; height: 1; color: "#F0F0F0" }
                Text {
                    id: footerText
                    objectName: "footerText"
                    anchors.centerIn: parent
                    text: page.ignoreLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: "#6E6E6E"
                }
                HoverHandler { id: footerHover }
                TapHandler { onTapped: page.call("tray_preview_ignore", {}) }
            }
        }
    }
}
