import QtQuick
import Kiwa.Components

// A rounded card holding rows, one under the other.
Rectangle {
    id: card
    default property alias rows: column.data
    width: parent ? parent.width : 360
    height: column.height
    radius: 14
    color: Theme.bgSurface
    border.color: Theme.borderSubtle
    clip: true
    Column {
        id: column
        width: parent.width
    }
}
