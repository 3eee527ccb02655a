import QtQuick
import Kiwa.Components
import Kiwa.Settings

// About Kiwa: the running version, then the legal documents of the region (the shell service agreement
// only while buying shells is on), each opened in the browser.
Rectangle {
    id: page
    objectName: "aboutScreen"
    property AboutController about: AboutController
    signal back()
    color: Theme.bgApp

    Component.onCompleted: if (about) about.opened()

    MeSubpageHeader {
        id: header
        title: I18n.t("me.about")
        onBack: page.back()
    }

    Flickable {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: width
        contentHeight: body.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            y: 20
            width: Math.min(parent.width - 32, 560)
            x: (parent.width - width) / 2
            spacing: 8

            MeCard {
                MeRow {
                    objectName: "versionRow"
                    label: I18n.t("me.versionLabel")
                    value: page.about ? page.about.versionLabel : ""
                    chevron: false
                    pressable: false
                    last: true
                }
            }

            Text {
                x: 4
                topPadding: 8
                text: I18n.t("me.legalSection")
                font.pixelSize: 12
                font.bold: true
                color: Theme.textTertiary
            }
            MeCard {
                MeRow {
                    objectName: "termsRow"
                    label: I18n.t("me.terms")
                    onActivated: page.about.openLegal("terms")
                }
                MeRow {
                    objectName: "privacyRow"
                    label: I18n.t("me.privacy")
                    last: !shellTerms.visible
                    onActivated: page.about.openLegal("privacy")
                }
                MeRow {
                    id: shellTerms
                    objectName: "shellTermsRow"
                    visible: page.about !== null && page.about.shellTermsVisible
                    label: I18n.t("me.shellTerms")
                    last: true
                    onActivated: page.about.openLegal("shellTerms")
                }
            }
        }
    }
}
