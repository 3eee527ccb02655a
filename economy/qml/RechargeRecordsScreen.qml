import QtQuick
import Kiwa.Components
import Kiwa.Economy

// Purchase history ("/wallet/recharge/records"): every order with its shells, status, time, channel
// and price; a processing one can be tapped to read it again.
Rectangle {
    id: screen
    objectName: "rechargeRecordsScreen"
    readonly property RechargeRecords records: RechargeRecords
    property var routeParams: ({})
    signal back()
    color: Theme.bgApp

    Component.onCompleted: records.reload()

    ShellHeader {
        id: header
        width: parent.width
        title: I18n.t("recharge.recordsTitle")
        onBack: screen.back()
    }

    ListView {
        id: list
        objectName: "recordsList"
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        clip: true
        spacing: 8
        visible: screen.records.state === "ready"
        model: screen.records.rows
        onContentYChanged: if (contentHeight > 0 && contentY + height > contentHeight * 0.7) screen.records.loadMore()
        // The footnote and the rows span the list; a tapped row asks the screen's records to read it again.
        // qmllint disable unqualified
        footer: Text {
            objectName: "recordsFootnote"
            width: list.width
            topPadding: 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: I18n.t("recharge.recordsFootnoteMinor")
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            objectName: "recordRow_" + row.modelData.orderNo
            width: list.width
            height: 68
            radius: 14
            color: Theme.bgSurface
            border.color: activeFocus ? Theme.accent : Theme.borderSubtle
            activeFocusOnTab: row.modelData.tappable
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData.shellsText + ", " + row.modelData.statusText
            Accessible.onPressAction: screen.records.refreshRow(row.index)
            Keys.onReturnPressed: screen.records.refreshRow(row.index)
            ShellIcon { x: 14; anchors.verticalCenter: parent.verticalCenter; size: 24 }
            Column {
                x: 50; anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Row {
                    spacing: 8
                    Text { text: row.modelData.shellsText; font.pixelSize: 14; font.weight: Font.Medium; color: Theme.textPrimary }
                    Rectangle {
                        width: statusText.implicitWidth + 12; height: 18; radius: 9
                        color: row.modelData.status === "SUCCEEDED" ? Qt.rgba(0.18, 0.64, 0.42, 0.16) : Qt.rgba(0.5, 0.5, 0.5, 0.16)
                        Text { id: statusText; objectName: "recordStatus"; anchors.centerIn: parent; text: row.modelData.statusText; font.pixelSize: 11; color: Theme.textPrimary }
                    }
                }
                Text { text: Qt.formatDateTime(new Date(row.modelData.time), "yyyy-MM-dd hh:mm") + " · " + row.modelData.channelText; font.pixelSize: 11; color: Theme.textSecondary }
            }
            Text {
                anchors.right: parent.right; anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: row.modelData.amountText
                font.family: "DM Mono"; font.pixelSize: 15; color: Theme.textPrimary
            }
            MouseArea { anchors.fill: parent; enabled: row.modelData.tappable; onClicked: screen.records.refreshRow(row.index) }
        }
        // qmllint enable unqualified
    }

    Spinner { anchors.centerIn: parent; visible: screen.records.state === "loading" || screen.records.state === "idle"; running: visible }
    Text {
        objectName: "recordsEmpty"
        anchors.centerIn: parent
        width: parent.width - 60
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: screen.records.state === "empty"
        text: I18n.t("recharge.recordsEmptyTitle")
        color: Theme.textSecondary
    }
    Column {
        anchors.centerIn: parent
        visible: screen.records.state === "error"
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("common.loadFailed"); color: Theme.textSecondary }
        ShellButton { anchors.horizontalCenter: parent.horizontalCenter; text: I18n.t("common.retry"); onClicked: screen.records.reload() }
    }
}
