import QtQuick
import Kiwa.Components

// A group of rows on the surface colour with a hairline border.
Rectangle {
    id: card
    default property alias rows: column.data
    width: parent ? parent.width : 320
    height: column.implicitHeight
    radius: 16
    color: Theme.bgSurface
    border.color: Theme.borderSubtle

    Column {
        id: column
        width: parent.width
    }
}
