import QtQuick
import Kiwa.Components
import Kiwa.Messaging

// The island boarding pass: brand line with the "Checked in" chip popping in, the pair (avatars,
// names, founding date), the description, the agent's items and the two preset entries, a dashed tear
// line and the footer with the island code and the hint.
Rectangle {
    id: pass
    objectName: "ticketCard"
    property var model: ({})
    property bool reducedMotion: false
    property bool selected: false
    signal itemTapped(var item)
    signal entryTapped(string kind)

    readonly property var members: model.members || []
    readonly property PresetsStore reminderPresets: Cards.reminderPresets
    readonly property PresetsStore notebookPresets: Cards.notebookPresets
    // The lists' entry texts (maps, read untyped).
    readonly property var reminderEntry: reminderPresets.data
    readonly property var notebookEntry: notebookPresets.data
    height: body.implicitHeight + 28
    radius: 16
    color: Theme.bgSurface
    border.width: selected ? 2 : 1
    border.color: selected ? Theme.accent : Theme.borderSubtle

    Column {
        id: body
        x: 14; y: 14
        width: parent.width - 28
        spacing: 10

        // ---- Brand line and the check-in chip ----
        Item {
            width: parent.width
            height: 24
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text { text: "KIWA"; font.pixelSize: 15; font.weight: Font.Black; color: Theme.accent }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.t("chat.card.brand")
                    font.pixelSize: 10; font.letterSpacing: 1.2
                    color: Theme.textSecondary
                }
            }
            Rectangle {
                id: chip
                objectName: "checkedInChip"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: chipText.implicitWidth + 14; height: 22; radius: 11
                color: Qt.rgba(0.24, 0.62, 0.36, Theme.dark ? 0.35 : 0.16)
                scale: pass.reducedMotion ? 1 : 0
                Text { id: chipText; anchors.centerIn: parent; text: I18n.t("chat.card.checkedIn"); font.pixelSize: 11; font.weight: Font.DemiBold; color: Theme.dark ? "#9fe3b0" : "#2f7d46" }
                SequentialAnimation {
                    running: !pass.reducedMotion
                    PauseAnimation { duration: 300 }
                    NumberAnimation { target: chip; property: "scale"; from: 0; to: 1; duration: 500; easing.type: Easing.OutBack }
                }
            }
        }

        // ---- The pair ----
        Row {
            objectName: "ticketMembers"
            visible: pass.members.length > 0 || (pass.model.founded || "") !== ""
            spacing: 10
            Item {
                visible: pass.members.length > 0
                width: pass.members.length > 1 ? 58 : 36; height: 36
                // Delegates reach this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                Repeater {
                    model: pass.members
                    delegate: Avatar {
                        required property var modelData
                        required property int index
                        x: index * 22
                        size: 36
                        value: modelData.avatarKey
                        name: modelData.name
                    }
                }
                // qmllint enable unqualified
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                Text { objectName: "ticketNames"; text: pass.model.names || ""; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Theme.textPrimary }
                Text { objectName: "ticketFounded"; visible: text !== ""; text: pass.model.founded || ""; font.pixelSize: 11; color: Theme.textSecondary }
            }
        }

        Text {
            visible: text !== ""
            width: parent.width
            text: pass.model.description || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Theme.textPrimary
        }

        // ---- Items and the preset entries ----
        Column {
            width: parent.width
            spacing: 2
            // qmllint disable unqualified
            Repeater {
                model: pass.model.items || []
                delegate: CardItemRow {
                    required property var modelData
                    objectName: "ticketItem_" + modelData.id
                    width: parent.width
                    icon: modelData.icon
                    title: modelData.title
                    subtitle: modelData.subtitle
                    enabled: modelData.enabled
                    onTapped: pass.itemTapped(modelData)
                }
            }
            // qmllint enable unqualified
            CardItemRow {
                objectName: "reminderPresetsEntry"
                width: parent.width
                visible: !pass.reminderPresets.entryHidden
                title: pass.reminderEntry.title
                subtitle: pass.reminderEntry.subtitle
                onTapped: pass.entryTapped("reminder")
            }
            CardItemRow {
                objectName: "notebookPresetsEntry"
                width: parent.width
                visible: !pass.notebookPresets.entryHidden
                title: pass.notebookEntry.title
                subtitle: pass.notebookEntry.subtitle
                onTapped: pass.entryTapped("notebook")
            }
        }

        // ---- Tear line and footer ----
        Row {
            spacing: 4
            // qmllint disable unqualified
            Repeater {
                model: Math.floor(body.width / 8)
                delegate: Rectangle { width: 4; height: 1; color: Theme.borderSubtle }
            }
            // qmllint enable unqualified
        }
        Item {
            width: parent.width
            height: 18
            Row {
                visible: (pass.model.code || "") !== ""
                spacing: 4
                anchors.verticalCenter: parent.verticalCenter
                Text { text: I18n.t("chat.card.codePrefix"); font.pixelSize: 11; color: Theme.textSecondary }
                Text {
                    objectName: "ticketCode"
                    text: pass.model.code || ""
                    font.pixelSize: 11; font.family: "DM Mono"
                    font.strikeout: pass.model.codeVoided === true
                    color: Theme.textPrimary
                }
                Text { objectName: "ticketCodeVoided"; visible: pass.model.codeVoided === true; text: I18n.t("chat.card.codeVoided"); font.pixelSize: 11; color: Theme.textSecondary }
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width * 0.6)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                text: (pass.model.footerHint || "") !== "" ? pass.model.footerHint : I18n.t("chat.card.moreStops")
                textFormat: Text.PlainText
                font.pixelSize: 10; font.letterSpacing: 0.8
                color: Theme.textSecondary
            }
        }
    }
}
