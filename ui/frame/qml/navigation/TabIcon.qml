import QtQuick

// The tab bar's line icons (message circle, home, shell, user), drawn so they take the tab's tint.
Canvas {
    id: icon
    property string kind: "message"
    property color tint: "#15131F"
    implicitWidth: 22
    implicitHeight: 22
    onTintChanged: requestPaint()
    onKindChanged: requestPaint()
    onAvailableChanged: if (available) requestPaint()
    Component.onCompleted: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = width / 24
        ctx.scale(s, s)
        ctx.strokeStyle = tint
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        if (kind === "message") {
            ctx.arc(12, 11.5, 8.5, Math.PI * 0.75, Math.PI * 2.6)
            ctx.moveTo(6, 17.5)
            ctx.lineTo(3.5, 20.5)
            ctx.lineTo(8, 19.3)
        } else if (kind === "home") {
            ctx.moveTo(3, 10.5); ctx.lineTo(12, 3); ctx.lineTo(21, 10.5)
            ctx.moveTo(5, 9); ctx.lineTo(5, 21); ctx.lineTo(19, 21); ctx.lineTo(19, 9)
            ctx.moveTo(10, 21); ctx.lineTo(10, 15); ctx.lineTo(14, 15); ctx.lineTo(14, 21)
        } else if (kind === "shell") {
            ctx.moveTo(12, 21)
            ctx.bezierCurveTo(4, 21, 2, 13, 5, 8)
            ctx.bezierCurveTo(8, 3, 16, 3, 19, 8)
            ctx.bezierCurveTo(22, 13, 20, 21, 12, 21)
            ctx.moveTo(12, 21); ctx.lineTo(12, 5)
            ctx.moveTo(12, 21); ctx.lineTo(7.5, 7)
            ctx.moveTo(12, 21); ctx.lineTo(16.5, 7)
        } else {
            ctx.arc(12, 8, 4, 0, Math.PI * 2)
            ctx.moveTo(4.5, 21)
            ctx.bezierCurveTo(4.5, 16, 8, 14, 12, 14)
            ctx.bezierCurveTo(16, 14, 19.5, 16, 19.5, 21)
        }
        ctx.stroke()
    }
}
