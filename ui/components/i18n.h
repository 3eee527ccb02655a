#pragma once

// Interface texts by key. Two complete tables, zh-CN and en-US, are packed into the executable. The
// language is the user's choice (LanguageStore): Chinese, English, or the system's language, which is
// the default; a new choice applies at once, every text on screen follows it. Texts carry "{name}"
// placeholders; plural keys come in "_one"/"_other" pairs.

#include "app_config.h"
#include "text_lookup.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1String>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <array>
#include <memory>
#include <optional>

namespace kiwa::components {

inline constexpr std::array<QLatin1String, 2> SUPPORTED_LOCALES{QLatin1String("zh-CN"),
                                                                QLatin1String("en-US")};
// Every other locale falls back to this table, text by text.
inline constexpr QLatin1String FALLBACK_LOCALE("zh-CN");

using TextTable = QHash<QString, QString>;    // dotted key → text
using TextTables = QHash<QString, TextTable>; // locale → table

bool isSupportedLocale(const QString& locale);

// "en-US" for the overseas market, "zh-CN" for every other region.
QString getInitialLocale(core::MarketRegion region);
// The same for the process-wide region; call it after the composition root has set the region.
QString getInitialLocale();

// The table that speaks a system locale ("zh_CN", "zh-Hant-TW", "en_US", "C"...): "zh-CN" for any
// Chinese locale, "en-US" for every other one.
QString localeForSystemLanguage(const QString& systemLocaleName);
// The language of the user's desktop: its first interface language, which Qt reads from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG.
QString systemLanguageName();

// The key under which the build embeds a locale's table: "/i18n/zh-CN.json", "/i18n/en-US.json".
QString textTablePath(const QString& locale);

// One table from its JSON text: a single flat object whose values are all strings. Anything else is
// refused with a reason in `error`, so a broken table fails loudly at start instead of showing keys.
std::optional<TextTable> parseTextTable(const QByteArray& json, QString* error = nullptr);

// The tables of every supported locale from their JSON texts (locale → bytes). The caller decides
// where the bytes come from: the embedded files in the application, the source tree in tests.
std::optional<TextTables> loadTextTables(const QHash<QString, QByteArray>& jsonByLocale,
                                         QString* error = nullptr);
// The same, reading "<dir>/<locale>.json" for every supported locale.
std::optional<TextTables> loadTextTablesFromDirectory(const QString& dir, QString* error = nullptr);

// Lookup in one locale over a set of tables.
//
// `t`: the locale's text for the key, or the zh-CN text when the locale's is absent or empty; then
// every "{name}" whose value is present is replaced by the value as text. A value counts as absent
// when it is an invalid QVariant or holds a null (what a JSON or JavaScript null becomes), so such
// placeholders stay as they are; 0, false and "" are substituted. A key with no text in either table
// (a programming error: the tables are complete) yields the key itself and is logged once.
//
// `tp`: "<key>_one" when count is exactly 1, else "<key>_other", looked up with `count` added to the
// values; an explicit "count" in the values wins.
class Translator {
public:
    Translator(QString locale, TextTables tables);

    const QString& locale() const { return m_locale; }

    QString t(const QString& key, const QVariantMap& values = {}) const;
    QString tp(const QString& key, double count, const QVariantMap& values = {}) const;

private:
    QString lookup(const QString& key) const;
    void reportMissing(const QString& key) const;

    QString m_locale;
    TextTables m_tables;
    mutable QMutex m_missingMutex;
    mutable QSet<QString> m_reportedMissing;
};

// The process-wide translator behind the free functions below. The composition root installs it
// once at start; tests may install their own (or nullptr to remove it).
void installTranslator(std::shared_ptr<const Translator> translator);

// The current locale: the installed translator's, else the one the market region selects.
QString getLocale();
// `t` and `tp` of the installed translator. Without one every key comes back unchanged (logged once),
// so a missing installation shows up on screen rather than crashing.
QString t(const QString& key, const QVariantMap& values = {});
QString tp(const QString& key, double count, const QVariantMap& values = {});
// `t` as the lookup the layers below the interface are handed.
core::TextLookup textLookup();

// The translator as QML sees it (the view side of `useI18n`): `locale`, `t(key, values)` and
// `tp(key, count, values)`. JavaScript objects arrive as QVariantMap; null and undefined values
// leave their placeholders untouched. Built without a translator it follows the process-wide one.
// QML reaches it through the `I18n` singleton of Kiwa.Components (qml/I18n.qml), whose lookups
// read `locale`: a binding that shows a text is evaluated again when the language changes.
class I18n : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)

public:
    explicit I18n(std::shared_ptr<const Translator> translator, QObject* parent = nullptr);

    QString locale() const;
    // Another language: every text QML shows is looked up again.
    void setTranslator(std::shared_ptr<const Translator> translator);

    Q_INVOKABLE QString t(const QString& key, const QVariantMap& values = {}) const;
    Q_INVOKABLE QString tp(const QString& key, double count, const QVariantMap& values = {}) const;

Q_SIGNALS:
    void localeChanged();

private:
    std::shared_ptr<const Translator> m_translator;
};

} // namespace kiwa::components
