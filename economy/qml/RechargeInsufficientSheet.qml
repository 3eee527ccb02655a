import QtQuick
import Kiwa.Components
import Kiwa.Economy

// The insufficient-shells sheet that the home editor, gifts and divination raise through the
// InsufficientShells controller: the shortfall by source, then Buy shells (when buying is offered) or
// Earn shells in Missions. A button closes the sheet and leads on once it has finished closing.
ShellSheet {
    id: sheet
    objectName: "insufficientSheet"
    readonly property InsufficientShells controller: InsufficientShells
    open: controller.visible
    title: I18n.t("recharge.insufficientTitle")
    onCloseRequested: controller.close()
    onClosed: controller.navigateAfterClose()

    Text {
        objectName: "insufficientSubtitle"
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        // The shortfall in bold when it occurs once in the text.
        text: {
            const s = sheet.controller.subtitle
            const n = String(sheet.controller.shortfall)
            return s.split(n).length === 2 ? s.replace(n, "<b>" + n + "</b>") : s
        }
        font.pixelSize: 14
        color: Theme.textSecondary
    }
    ShellButton {
        objectName: "insufficientRecharge"
        visible: sheet.controller.canRecharge
        width: parent.width
        height: 46
        honey: true
        text: I18n.t("recharge.goRechargeCta")
        onClicked: sheet.controller.choose("recharge")
    }
    ShellButton {
        objectName: "insufficientMissions"
        width: parent.width
        height: sheet.controller.canRecharge ? 36 : 46
        quiet: sheet.controller.canRecharge
        text: sheet.controller.canRecharge ? I18n.t("gift.earnShellsCta") : I18n.t("recharge.earnShellsCta")
        onClicked: sheet.controller.choose("missions")
    }
}
