import QtQuick
import Kiwa.Components

// One row of a Me card: an optional 19 px icon (with an optional red dot), the label in 14 px medium with
// an optional sub-label, an optional one-line value (at most 180 px), then on the right `rightContent` (Item has its own `right`) when
// given, else `rightIcon`, else a chevron unless `chevron` is false. A hairline under it unless `last`.
// A row with `pressable` false (the version row) takes no press and no focus.
Item {
    id: row
    property string icon
    property string label
    property string sublabel
    property string value
    property string rightIcon
    property Component rightContent: null
    property bool danger: false
    property bool last: false
    property bool chevron: true
    property bool dot: false
    property bool pressable: true
    signal activated()

    width: parent ? parent.width : 320
    implicitHeight: Math.max(texts.implicitHeight, iconBox.height, trailing.implicitHeight) + 30
    height: implicitHeight
    activeFocusOnTab: pressable && enabled
    Accessible.role: pressable ? Accessible.Button : Accessible.StaticText
    Accessible.name: value !== "" ? label + ", " + value : label
    Accessible.description: sublabel
    Accessible.onPressAction: if (row.pressable) row.activated()
    Keys.onReturnPressed: if (row.pressable) row.activated()
    Keys.onEnterPressed: if (row.pressable) row.activated()
    Keys.onSpacePressed: if (row.pressable) row.activated()

    Rectangle {
        anchors.fill: parent
        visible: row.pressable && (mouse.containsMouse || row.activeFocus)
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.07)
        border.width: row.activeFocus ? 1 : 0
        border.color: Theme.accent
    }

    Item {
        id: iconBox
        visible: row.icon !== ""
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: visible ? 19 : 0
        height: 19
        Text {
            anchors.centerIn: parent
            text: row.icon
            font.pixelSize: 17
            color: row.danger ? Theme.danger : Theme.textPrimary
        }
        Rectangle {
            objectName: "meRowDot"
            visible: row.dot
            width: 8; height: 8; radius: 4
            x: parent.width - 5; y: -3
            color: "#FF3D6A"
        }
    }

    Column {
        id: texts
        anchors.left: iconBox.visible ? iconBox.right : parent.left
        anchors.leftMargin: iconBox.visible ? 12 : 16
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: row.label
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.Medium
            color: row.danger ? Theme.danger : Theme.textPrimary
        }
        Text {
            visible: row.sublabel !== ""
            width: parent.width
            text: row.sublabel
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: Theme.textTertiary
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Text {
            objectName: "meRowValue"
            visible: row.value !== ""
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 180)
            text: row.value
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            color: Theme.textTertiary
        }
        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: row.rightContent !== null
            sourceComponent: row.rightContent
        }
        Text {
            visible: row.rightContent === null && (row.rightIcon !== "" || row.chevron)
            anchors.verticalCenter: parent.verticalCenter
            text: row.rightIcon !== "" ? row.rightIcon : "›"
            font.pixelSize: row.rightIcon !== "" ? 16 : 20
            color: row.rightIcon !== "" ? Theme.accent : Theme.textTertiary
        }
    }

    Rectangle {
        visible: !row.last
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        height: 1
        color: Theme.borderSubtle
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: row.pressable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }
}
