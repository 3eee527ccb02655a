import QtQuick

// A scallop shell: a fan with ribs, at any size.
Item {
    id: icon
    property real size: 16
    width: size; height: size * 0.9
    Rectangle { width: icon.size; height: icon.size; radius: icon.size / 2; color: "#F2B63C" }
    Rectangle { x: icon.size * 0.31; y: icon.size * 0.69; width: icon.size * 0.38; height: icon.size * 0.25; radius: 1; color: "#D99A1E" }
    Repeater {
        model: 3
        Rectangle {
            required property int index
            x: icon.size * (0.25 + index * 0.22); y: icon.size * 0.19
            width: Math.max(1, icon.size / 16); height: icon.size / 2
            color: "#D99A1E"; rotation: (index - 1) * 18
        }
    }
}
