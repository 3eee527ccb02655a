pragma Singleton
import QtQml
import Kiwa.Components

// The interface texts as every screen reads them: `I18n.t(key, values)`, `I18n.tp(key, count, values)`
// and `I18n.locale`, over the translator the composition root provides (I18nSource). Each lookup reads
// `locale`, so a binding that shows a text depends on it and follows a change of language at once.
QtObject {
    readonly property I18nSource source: I18nSource
    readonly property string locale: source ? source.locale : ""

    // Both read `locale` first: that read is what ties the calling binding to the language.
    function t(key, values) {
        if (locale === "" || !source)
            return key
        return values === undefined ? source.t(key) : source.t(key, values)
    }

    function tp(key, count, values) {
        if (locale === "" || !source)
            return key
        return values === undefined ? source.tp(key, count) : source.tp(key, count, values)
    }
}
