import QtQuick
import Kiwa.Components
import Kiwa.Tools

// "/reminders/{conversationId}": the ongoing reminders with pause, resume and delete (asked first), the
// completed ones in a section that opens on tap, the suggestion switch and the footnote.
Rectangle {
    id: screen
    objectName: "remindersScreen"
    readonly property Reminders store: Reminders
    property var routeParams: ({})
    readonly property string conversationId: routeParams && routeParams.conversationId ? routeParams.conversationId : ""
    property bool completedOpen: false
    property string pendingDelete: ""
    signal back()
    color: Theme.bgApp

    onConversationIdChanged: if (conversationId !== "") store.open(conversationId)
    Component.onCompleted: if (conversationId !== "") store.open(conversationId)
    Connections {
        target: screen.store
        function onNotice(text) { Toasts.show(text) }
    }

    ToolsHeader {
        id: header
        width: parent.width
        title: I18n.t("reminder.title")
        onBack: screen.back()
    }

    Spinner {
        objectName: "remindersSpinner"
        anchors.centerIn: parent
        visible: !screen.store.loaded
        running: visible
        strokeColor: Theme.accent
    }

    Flickable {
        id: flick
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: screen.store.loaded
        contentHeight: content.height + 32
        clip: true
        Column {
            id: content
            x: 16; y: 16
            width: flick.width - 32
            spacing: 14

            Rectangle {
                objectName: "ongoingCard"
                width: parent.width
                height: ongoing.height + 8
                radius: 14
                color: Theme.bgSurface
                border.color: Theme.borderSubtle
                Column {
                    id: ongoing
                    y: 4
                    width: parent.width
                    Text {
                        objectName: "remindersEmpty"
                        visible: screen.store.ongoingRows.length === 0
                        width: parent.width - 32; x: 16
                        topPadding: 18; bottomPadding: 18
                        wrapMode: Text.Wrap
                        text: I18n.t("reminder.empty")
                        font.pixelSize: 14
                        color: Theme.textSecondary
                    }
                    // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                    // qmllint disable unqualified
                    Repeater {
                        model: screen.store.ongoingRows
                        delegate: Item {
                            id: row
                            required property var modelData
                            required property int index
                            readonly property bool busy: screen.store.busyId !== ""
                            objectName: "reminder_" + row.modelData.id
                            width: ongoing.width
                            height: Math.max(64, info.height + 24)
                            Rectangle { visible: row.index > 0; width: parent.width - 32; x: 16; height: 1; color: Theme.borderSubtle }
                            Column {
                                id: info
                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - actions.width - 40
                                spacing: 4
                                Row {
                                    spacing: 6
                                    Text {
                                        objectName: "reminderTitle"
                                        text: row.modelData.title
                                        textFormat: Text.PlainText
                                        font.pixelSize: 15
                                        font.weight: Font.DemiBold
                                        color: Theme.textPrimary
                                        elide: Text.ElideRight
                                        width: Math.min(implicitWidth, info.width - 100)
                                    }
                                    Repeater {
                                        model: [row.modelData.intensityBadge, row.modelData.paused ? I18n.t("reminder.pausedBadge") : ""]
                                        delegate: Rectangle {
                                            required property string modelData
                                            objectName: "reminderBadge"
                                            visible: modelData !== ""
                                            width: badgeText.implicitWidth + 10; height: 18; radius: 9
                                            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
                                            Text { id: badgeText; anchors.centerIn: parent; text: parent.modelData; font.pixelSize: 11; color: Theme.accent }
                                        }
                                    }
                                }
                                Text {
                                    objectName: "reminderSchedule"
                                    width: parent.width
                                    text: row.modelData.schedule + " · " + row.modelData.byline
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 12
                                    color: Theme.textSecondary
                                }
                            }
                            Row {
                                id: actions
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                ToolsButton {
                                    objectName: "pauseButton"
                                    quiet: true
                                    enabled: !row.busy
                                    text: row.modelData.paused ? I18n.t("reminder.resume") : I18n.t("reminder.pause")
                                    onClicked: row.modelData.paused ? screen.store.resume(row.modelData.id) : screen.store.pause(row.modelData.id)
                                }
                                ToolsButton {
                                    objectName: "deleteButton"
                                    quiet: true
                                    destructive: true
                                    enabled: !row.busy
                                    text: I18n.t("reminder.delete")
                                    onClicked: {
                                        screen.pendingDelete = row.modelData.id
                                        confirm.body = row.modelData.deleteBody
                                        confirm.open()
                                    }
                                }
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            Rectangle {
                objectName: "completedSection"
                visible: screen.store.completedRows.length > 0
                width: parent.width
                height: completedColumn.height + 8
                radius: 14
                color: Theme.bgSurface
                border.color: Theme.borderSubtle
                Column {
                    id: completedColumn
                    y: 4
                    width: parent.width
                    Rectangle {
                        objectName: "completedToggle"
                        width: parent.width
                        height: 44
                        color: "transparent"
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: completedLabel.text
                        Keys.onReturnPressed: screen.completedOpen = !screen.completedOpen
                        Keys.onSpacePressed: screen.completedOpen = !screen.completedOpen
                        border.width: activeFocus ? 1 : 0
                        border.color: Theme.accent
                        Text {
                            id: completedLabel
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.t("reminder.completedSection") + " (" + screen.store.completedRows.length + ")"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.textPrimary
                        }
                        Text {
                            anchors.right: parent.right; anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: screen.completedOpen ? "▴" : "▾"
                            color: Theme.textSecondary
                        }
                        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: screen.completedOpen = !screen.completedOpen }
                    }
                    // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                    // qmllint disable unqualified
                    Repeater {
                        model: screen.completedOpen ? screen.store.completedRows : []
                        delegate: Column {
                            id: done
                            required property var modelData
                            objectName: "completed_" + done.modelData.id
                            x: 16
                            width: completedColumn.width - 32
                            bottomPadding: 10
                            spacing: 2
                            Text { text: done.modelData.title; textFormat: Text.PlainText; font.pixelSize: 14; color: Theme.textPrimary; opacity: 0.7 }
                            Text {
                                text: (done.modelData.completedAt !== "" ? done.modelData.completedAt + " · " : "") + done.modelData.byline
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Theme.textSecondary
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            Rectangle {
                objectName: "recommendRow"
                width: parent.width
                height: recommendText.height + 28
                radius: 14
                color: Theme.bgSurface
                border.color: Theme.borderSubtle
                Column {
                    id: recommendText
                    x: 16; y: 14
                    width: parent.width - 100
                    spacing: 4
                    Text { text: I18n.t("reminderRecommend.settingLabel"); font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.textPrimary }
                    Text { width: parent.width; wrapMode: Text.Wrap; text: I18n.t("reminderRecommend.settingHint"); font.pixelSize: 12; color: Theme.textSecondary }
                }
                Rectangle {
                    id: toggle
                    objectName: "recommendSwitch"
                    readonly property bool on: screen.store.recommendEnabled
                    readonly property bool usable: screen.store.recommendKnown && !screen.store.recommendSaving
                    anchors.right: parent.right; anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 46; height: 26; radius: 13
                    opacity: usable ? 1 : 0.45
                    color: on ? Theme.accent : Theme.borderSubtle
                    border.width: activeFocus ? 2 : 0
                    border.color: Theme.textPrimary
                    activeFocusOnTab: true
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: I18n.t("reminderRecommend.settingLabel")
                    Accessible.checked: on
                    Accessible.onToggleAction: flip()
                    Keys.onSpacePressed: flip()
                    Keys.onReturnPressed: flip()
                    function flip() { if (usable) screen.store.setRecommendation(!on) }
                    Rectangle { x: toggle.on ? toggle.width - width - 3 : 3; y: 3; width: 20; height: 20; radius: 10; color: "white" }
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: toggle.flip() }
                }
            }

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: I18n.t("reminder.hint")
                font.pixelSize: 12
                color: Theme.textSecondary
            }
        }
    }

    ToolsConfirm {
        id: confirm
        title: I18n.t("reminder.deleteConfirmTitle")
        yesText: I18n.t("reminder.deleteConfirmYes")
        destructive: true
        onAccepted: screen.store.remove(screen.pendingDelete)
    }
}
