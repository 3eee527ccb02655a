import QtQuick
import Kiwa.Components
import Kiwa.Frame

// The teen-mode introduction (builds that advertise teen mode): "Got it", or "Turn on teen mode"
// which opens its page; Escape closes it like "Got it".
DialogCard {
    id: prompt
    objectName: "teenModeIntroPrompt"
    readonly property TeenModeIntro intro: TeenModeIntro
    visible: intro !== null && intro.shown
    title: I18n.t("teenMode.title")
    body: I18n.t("teenMode.promptBody")
    onVisibleChanged: if (visible) dismissButton.forceActiveFocus()
    Keys.onEscapePressed: if (intro) intro.dismiss(false)

    DialogButton {
        objectName: "teenModePromptEnable"
        width: (prompt.cardWidth - 48 - 12) / 2
        filled: false
        label: I18n.t("teenMode.promptEnable")
        onActivated: if (prompt.intro) prompt.intro.dismiss(true)
    }
    DialogButton {
        id: dismissButton
        objectName: "teenModePromptDismiss"
        width: (prompt.cardWidth - 48 - 12) / 2
        label: I18n.t("teenMode.promptDismiss")
        onActivated: if (prompt.intro) prompt.intro.dismiss(false)
    }
}
