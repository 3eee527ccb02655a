import QtQuick
import Kiwa.Components
import Kiwa.Frame

// The AI-chat consent, while the boot-popup floor gives it its turn. Decline closes it for now;
// the close request (Escape) does nothing.
DialogCard {
    id: modal
    objectName: "aiConsentModal"
    readonly property AiConsent consent: AiConsent
    visible: consent !== null && consent.shown
    title: I18n.t("aiConsent.title")
    body: I18n.t("aiConsent.body")
    onVisibleChanged: if (visible) acceptButton.forceActiveFocus()
    Keys.onEscapePressed: (event) => event.accepted = true

    DialogButton {
        objectName: "aiConsentDecline"
        width: (modal.cardWidth - 48 - 12) / 2
        filled: false
        label: I18n.t("aiConsent.decline")
        onActivated: if (modal.consent) modal.consent.decline()
    }
    DialogButton {
        id: acceptButton
        objectName: "aiConsentAccept"
        width: (modal.cardWidth - 48 - 12) / 2
        label: I18n.t("aiConsent.accept")
        onActivated: if (modal.consent) modal.consent.accept()
    }
}
