import QtQuick
import QtTest
import Kiwa.Frame

TestCase {
    name: "AppRoot"
    when: windowShown
    width: 400
    height: 600

    AppRoot {
        id: root
        anchors.fill: parent
    }

    function test_bootLook() {
        compare(root.color, Qt.color("#FAF9FC"))
        var spinner = findChild(root, "bootSpinner")
        verify(spinner !== null)
        compare(spinner.width, 32)
        compare(spinner.strokeColor, Qt.color("#7168D6"))
        verify(spinner.running)
        // centred in the window
        var centre = spinner.mapToItem(root, spinner.width / 2, spinner.height / 2)
        fuzzyCompare(centre.x, root.width / 2, 1)
        fuzzyCompare(centre.y, root.height / 2, 1)
    }
}
