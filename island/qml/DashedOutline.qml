import QtQuick
import QtQuick.Shapes
import Kiwa.Components

// A dashed rounded outline that fills its parent.
Shape {
    id: outline
    property color strokeColor: Theme.accent
    property real radius: 16
    property real strokeWidth: 1.5
    anchors.fill: parent
    layer.enabled: true
    layer.samples: 4
    readonly property real h: strokeWidth / 2
    readonly property real r: Math.min(radius, Math.min(width, height) / 2)
    ShapePath {
        strokeColor: outline.strokeColor
        strokeWidth: outline.strokeWidth
        strokeStyle: ShapePath.DashLine
        dashPattern: [3, 3]
        fillColor: "transparent"
        startX: outline.r; startY: outline.h
        PathLine { x: outline.width - outline.r; y: outline.h }
        PathArc { x: outline.width - outline.h; y: outline.r; radiusX: outline.r - outline.h; radiusY: radiusX }
        PathLine { x: outline.width - outline.h; y: outline.height - outline.r }
        PathArc { x: outline.width - outline.r; y: outline.height - outline.h; radiusX: outline.r - outline.h; radiusY: radiusX }
        PathLine { x: outline.r; y: outline.height - outline.h }
        PathArc { x: outline.h; y: outline.height - outline.r; radiusX: outline.r - outline.h; radiusY: radiusX }
        PathLine { x: outline.h; y: outline.r }
        PathArc { x: outline.r; y: outline.h; radiusX: outline.r - outline.h; radiusY: radiusX }
    }
}
