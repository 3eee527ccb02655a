import QtQuick

// Teen mode's shield, a line icon in `tint`.
Canvas {
    id: icon
    property color tint: "#7168D6"
    implicitWidth: 44
    implicitHeight: 44
    onTintChanged: requestPaint()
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
        ctx.moveTo(12, 22)
        ctx.bezierCurveTo(12, 22, 20, 18, 20, 12)
        ctx.lineTo(20, 5)
        ctx.lineTo(12, 2)
        ctx.lineTo(4, 5)
        ctx.lineTo(4, 12)
        ctx.bezierCurveTo(4, 18, 12, 22, 12, 22)
        ctx.stroke()
    }
}
