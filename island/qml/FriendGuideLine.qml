import QtQuick
import Kiwa.Components

// "Every friend you add: 50 shells each, plus a new octopus" with the figure in bold honey; the runs
// come from the model so a translation without the marker is drawn as it stands.
Text {
    id: line
    property var segments: []
    readonly property color honey: Theme.dark ? "#F2C14E" : "#D99A1E"
    function plainText(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    text: {
        let out = ""
        for (let i = 0; i < segments.length; ++i) {
            const run = segments[i]
            out += run.emphasized ? "<b><font color=\"" + honey + "\">" + plainText(run.text) + "</font></b>" : plainText(run.text)
        }
        return out
    }
    textFormat: Text.StyledText
    wrapMode: Text.WordWrap
    font.pixelSize: 12
    color: Theme.textSecondary
}
