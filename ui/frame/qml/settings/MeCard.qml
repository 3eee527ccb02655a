import QtQuick
import Kiwa.Components

// A block of Me rows: the surface colour, radius 14 and a 1 px card border that clips its rows.
Rectangle {
    id: card
    default property alias rows: column.data
    width: parent ? parent.width : 320
    height: column.implicitHeight
    radius: 14
    clip: true
    color: Theme.bgSurface
    border.width: 1
    border.color: Theme.borderSubtle

    Column {
        id: column
        width: parent.width
    }
}
