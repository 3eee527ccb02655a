import QtQuick

// A scallop shell: a fan with ribs, at any size.
Item {
    id: icon
    property real size: 16
    width: size; height: size * 0.9
    Rectangle { width: icon.size; height: icon.size; radius: icon.size / 2; color: "#F2B63C" }
    Rectangle { x: icon.size * 0.31; y: icon.size * 0.69; width: icon.size * 0.38; height: icon.size * 0.25; radius: 1; color: "#D99A1E" }
    // The ribs scale with the icon they sit on.
    // qmllint disable unqualified
    Repeater {
        model: 3
        Rectangle {
            id: rib
            required property int index
            x: icon.size * (0.25 + rib.index * 0.22); y: icon.size * 0.19
            width: Math.max(1, icon.size / 16); height: icon.size / 2
            color: "#D99A1E"; rotation: (rib.index - 1) * 18
        }
    }
    // qmllint enable unqualified
}
