import QtQuick
import Kiwa.Components

// A text looked up by i18n key: `text` is `I18n.t(i18nKey, values)`. Every other Text property
// (font, colour, elide, wrapping...) is set on it as on any Text.
//
// The translator is the one the composition root provides (I18nSource, read through I18n). Without it
// the text stays empty and the error is logged, as a screen outside the provider would fail.
Text {
    id: root

    property string i18nKey
    property var values

    readonly property I18nSource provider: I18nSource

    text: {
        if (!provider) {
            console.error("useI18n must be used within <I18nProvider />");
            return "";
        }
        return values ? I18n.t(i18nKey, values) : I18n.t(i18nKey);
    }
}
