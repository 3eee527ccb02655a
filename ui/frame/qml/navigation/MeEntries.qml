import QtQuick
import Kiwa.Components
import Kiwa.Settings
import Kiwa.Navigation
import Kiwa.Feedback

// The Me tab until its full page exists: the ways into the profile and the settings screens (the
// router's Me entries, opened through it), and signing out (confirmed first by `signOut`, the
// SignOutAction).
Rectangle {
    id: me
    objectName: "meEntries"
    property var texts: I18n
    property Theme palette_: Theme
    property SignOutAction signOut: SignOutAction
    property NavigationRouter router: NavigationRouter
    property FeedbackStore feedback: FeedbackStore

    color: palette_ ? palette_.bgApp : "#FAF9FC"

    function tr(key, fallback) { return texts ? texts.t(key) : fallback }

    // [{route, label, fallback}] in list order.
    readonly property var entries: router ? router.meEntries : []

    // One pressable row: reachable with Tab, pressed with Enter or Space as with a click.
    component EntryRow: Item {
        id: row
        property Theme colors: null
        property string label
        property bool danger: false
        property bool chevron: true
        property bool divider: false
        property string badge: ""
        signal activated()
        height: 52
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: badge !== "" ? label + ", " + badge : label
        Accessible.onPressAction: row.activated()
        Keys.onReturnPressed: row.activated()
        Keys.onEnterPressed: row.activated()
        Keys.onSpacePressed: row.activated()

        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            visible: row.activeFocus || rowMouse.containsMouse
            color: row.colors ? row.colors.bgApp : "#FAF9FC"
            border.width: row.activeFocus ? 1 : 0
            border.color: row.colors ? row.colors.accent : "#7168D6"
        }
        Text {
            anchors { left: parent.left; leftMargin: 16; right: arrow.left; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: row.label
            elide: Text.ElideRight
            font.pixelSize: 15
            color: row.danger ? (row.colors ? row.colors.danger : "#FB3031")
                              : (row.colors ? row.colors.textPrimary : "#15131F")
        }
        Rectangle {
            objectName: "entryBadge"
            visible: row.badge !== ""
            anchors { right: arrow.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
            width: Math.max(18, badgeLabel.implicitWidth + 10)
            height: 18
            radius: 9
            color: "#E5484D"
            Text { id: badgeLabel; anchors.centerIn: parent; text: row.badge; font.pixelSize: 11; color: "white" }
        }
        Text {
            id: arrow
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            visible: row.chevron
            text: "›"
            font.pixelSize: 20
            color: row.colors ? row.colors.textSecondary : "#6B6675"
        }
        Rectangle {
            visible: row.divider
            anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16 }
            height: 1
            color: row.colors ? row.colors.borderSubtle : "#EDEAF1"
        }
        MouseArea {
            id: rowMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.activated()
        }
    }

    component EntryCard: Rectangle {
        id: card
        property Theme colors: null
        default property alias rows: list.data
        height: list.height
        radius: 14
        clip: true
        color: card.colors ? card.colors.bgSurface : "#FFFFFF"
        border.width: 1
        border.color: card.colors ? card.colors.borderSubtle : "#EDEAF1"
        Column {
            id: list
            width: parent.width
        }
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 16
        Text {
            text: me.tr("me.title", "Me")
            font.family: "Silkscreen"
            font.pixelSize: 22
            color: me.palette_ ? me.palette_.textPrimary : "#15131F"
        }
        EntryCard {
            width: parent.width
            colors: me.palette_
            // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
            // qmllint disable unqualified
            Repeater {
                model: me.entries
                EntryRow {
                    required property var modelData
                    required property int index
                    objectName: "meEntry:" + modelData.route
                    width: parent ? parent.width : 0
                    colors: me.palette_
                    label: me.tr(modelData.label, modelData.fallback)
                    divider: index > 0
                    onActivated: me.router.openRoute(modelData.route)
                }
            }
            // qmllint enable unqualified
        }
        EntryCard {
            width: parent.width
            colors: me.palette_
            visible: me.feedback !== null
            EntryRow {
                objectName: "meContactUs"
                width: parent ? parent.width : 0
                colors: me.palette_
                label: me.tr("feedback.title", "Contact us")
                badge: me.feedback ? me.feedback.unreadBadge : ""
                onActivated: me.router.openRoute("/feedback")
            }
        }
        EntryCard {
            width: parent.width
            colors: me.palette_
            visible: me.signOut !== null
            EntryRow {
                objectName: "meSignOut"
                width: parent ? parent.width : 0
                colors: me.palette_
                label: me.tr("me.signOut", "Sign out")
                danger: true
                chevron: false
                enabled: me.signOut !== null && !me.signOut.signingOut
                onActivated: me.signOut.request()
            }
        }
    }
}
