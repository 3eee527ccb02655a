import QtQuick
import Kiwa.Components
import Kiwa.Settings

// Display & appearance: the home theme entry (once that screen is part of the application), the colour
// mode (Light, Dark, System; the chosen one carries the check mark) and the interface language (System,
// 中文, English). Both choices apply to the whole interface at once and are kept on this computer.
Rectangle {
    id: page
    objectName: "appearanceScreen"
    property AppearanceController controller: AppearanceController
    property Theme theme: Theme
    property Language language: Language
    signal back()
    color: Theme.bgApp

    readonly property var colorModes: [
        { value: "light", label: "appearance.light", sub: "appearance.lightSub" },
        { value: "dark", label: "appearance.dark", sub: "appearance.darkSub" },
        { value: "system", label: "appearance.system", sub: "appearance.systemSub" }
    ]
    // The language names are written in their own language in both tables.
    readonly property var languages: [
        { value: "system", label: "appearance.languageSystem", sub: "appearance.languageSystemSub" },
        { value: "zh-CN", label: "appearance.languageZh", sub: "" },
        { value: "en-US", label: "appearance.languageEn", sub: "" }
    ]

    component SectionLabel: Text {
        x: 4
        font.pixelSize: 12
        font.bold: true
        color: Theme.textTertiary
    }

    MeSubpageHeader {
        id: header
        title: I18n.t("appearance.title")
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

            SectionLabel {
                visible: page.controller !== null && page.controller.homeSkinAvailable
                text: I18n.t("me.homeSkin")
            }
            MeCard {
                visible: page.controller !== null && page.controller.homeSkinAvailable
                MeRow {
                    objectName: "homeSkinRow"
                    label: I18n.t("me.homeSkin")
                    last: true
                    onActivated: page.controller.openHomeSkin()
                }
            }

            SectionLabel {
                topPadding: 8
                text: I18n.t("appearance.colorMode")
            }
            MeCard {
                objectName: "colorModeCard"
                // Bound to this file's ids, which Qt 6.4's qmllint cannot tell (README, "QML lint").
                // qmllint disable unqualified
                Repeater {
                    model: page.colorModes
                    MeRow {
                        required property var modelData
                        required property int index
                        objectName: "colorMode:" + modelData.value
                        label: I18n.t(modelData.label)
                        sublabel: I18n.t(modelData.sub)
                        chevron: false
                        rightIcon: page.theme && page.theme.colorMode === modelData.value ? "✓" : ""
                        last: index === page.colorModes.length - 1
                        Accessible.role: Accessible.RadioButton
                        Accessible.checked: rightIcon !== ""
                        onActivated: page.theme.colorMode = modelData.value
                    }
                }
                // qmllint enable unqualified
            }

            SectionLabel {
                topPadding: 8
                text: I18n.t("appearance.language")
            }
            MeCard {
                objectName: "languageCard"
                // qmllint disable unqualified
                Repeater {
                    model: page.languages
                    MeRow {
                        required property var modelData
                        required property int index
                        objectName: "language:" + modelData.value
                        label: I18n.t(modelData.label)
                        sublabel: modelData.sub !== "" ? I18n.t(modelData.sub) : ""
                        chevron: false
                        rightIcon: page.language && page.language.pref === modelData.value ? "✓" : ""
                        last: index === page.languages.length - 1
                        Accessible.role: Accessible.RadioButton
                        Accessible.checked: rightIcon !== ""
                        onActivated: page.language.pref = modelData.value
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
