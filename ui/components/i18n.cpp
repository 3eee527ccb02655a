/*
 * Loads per-locale JSON text tables and looks texts up by key. Tables for every supported locale
 * are parsed and checked up front. A Translator then looks a key up in its own locale, falls back
 * to the fallback locale, and fills {name} placeholders from a value map. The free functions t and
 * tp go through one process-wide translator, guarded by a mutex and swapped with
 * installTranslator. I18n uses its own translator when it has one and the installed one otherwise.
 * A key with no text comes back as the key itself.
 */
#include "i18n.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace kiwa::components {

namespace {

Q_LOGGING_CATEGORY(lcI18n, "kiwa.frame.i18n")

void setError(QString* error, const QString& message) {
    if (error)
        *error = message;
}

// JavaScript callers hand over null and undefined; both mean "no value" here.
bool isAbsent(const QVariant& value) {
    return !value.isValid() || value.metaType().id() == QMetaType::Nullptr;
}

QString substitute(const QString& text, const QVariantMap& values) {
    // Names may hold only letters, digits and underscores, so {user name} or {a-b} stays as
    // written.
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    // With no values the text is returned as it is, placeholders included.
    if (values.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    auto matches = placeholder.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const auto value = values.constFind(match.captured(1));
        // Unknown or absent values leave their placeholder in place: "Hi {name}, {n} new" with
        // only n = 3 gives "Hi {name}, 3 new".
        if (value == values.constEnd() || isAbsent(*value))
            continue;
        // Copies everything since the last replaced placeholder, so any skipped placeholders in
        // that span are copied along with it.
        out += QStringView(text).mid(copied, match.capturedStart() - copied);
        out += value->toString();
        copied = match.capturedEnd();
    }
    out += QStringView(text).mid(copied);
    return out;
}

QMutex g_installedMutex;
// Handed out as a shared_ptr copy, so a translator replaced during a lookup stays alive until that
// lookup ends.
std::shared_ptr<const Translator> g_installed;
bool g_reportedNoTranslator = false;

std::shared_ptr<const Translator> installedTranslator() {
    QMutexLocker lock(&g_installedMutex);
    return g_installed;
}

// Only the first key looked up with no translator is logged; the flag is set under the lock and
// the warning is written after the lock is released.
QString untranslated(const QString& key) {
    {
        QMutexLocker lock(&g_installedMutex);
        if (g_reportedNoTranslator)
            return key;
        g_reportedNoTranslator = true;
    }
    qCWarning(lcI18n) << "no translator installed; showing keys, first:" << key;
    return key;
}

} // namespace

bool isSupportedLocale(const QString& locale) {
    // Exact string match, so zh_CN or zh-cn does not count as supported.
    return std::any_of(SUPPORTED_LOCALES.begin(), SUPPORTED_LOCALES.end(),
                       [&](QLatin1String supported) { return locale == supported; });
}

QString getInitialLocale(core::MarketRegion region) {
    // Overseas markets start in English, and every other region starts in Chinese.
    return region == core::MarketRegion::Overseas ? QStringLiteral("en-US") : QStringLiteral("zh-CN");
}

QString getInitialLocale() {
    return getInitialLocale(core::getMarketRegion());
}

QString localeForSystemLanguage(const QString& systemLocaleName) {
    QString name = systemLocaleName;
    // Dashes become underscores before parsing; any Chinese variant, for example zh-Hant-TW, maps
    // to zh-CN and every other language maps to en-US.
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QLocale(name).language() == QLocale::Chinese ? QStringLiteral("zh-CN") : QStringLiteral("en-US");
}

QString systemLanguageName() {
    const QStringList languages = QLocale::system().uiLanguages();
    // Prefers the first UI language and falls back to the locale name when the list is empty.
    return languages.isEmpty() ? QLocale::system().name() : languages.first();
}

QString textTablePath(const QString& locale) {
    return QStringLiteral("/i18n/%1.json").arg(locale);
}

std::optional<TextTable> parseTextTable(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // The error reports the parser's message and the byte offset.
    if (parseError.error != QJsonParseError::NoError) {
        setError(
            error,
            QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset));
        return std::nullopt;
    }
    if (!document.isObject()) {
        setError(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    TextTable table;
    table.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value that is not a string, such as a number or a nested object, rejects the whole
        // table.
        if (!it.value().isString()) {
            setError(error, QStringLiteral("the value of \"%1\" is not a string").arg(it.key()));
            return std::nullopt;
        }
        table.insert(it.key(), it.value().toString());
    }
    return table;
}

std::optional<TextTables> loadTextTables(const QHash<QString, QByteArray>& jsonByLocale, QString* error) {
    TextTables tables;
    // Every supported locale must be present and valid or nothing is loaded; entries for other
    // locales in the input are ignored.
    for (QLatin1String locale : SUPPORTED_LOCALES) {
        const auto json = jsonByLocale.constFind(locale);
        if (json == jsonByLocale.constEnd()) {
            setError(error, QStringLiteral("no table for %1").arg(locale));
            return std::nullopt;
        }
        QString reason;
        auto table = parseTextTable(*json, &reason);
        if (!table) {
            setError(error, QStringLiteral("%1: %2").arg(locale, reason));
            return std::nullopt;
        }
        tables.insert(locale, std::move(*table));
    }
    return tables;
}

std::optional<TextTables> loadTextTablesFromDirectory(const QString& dir, QString* error) {
    QHash<QString, QByteArray> jsonByLocale;
    for (QLatin1String locale : SUPPORTED_LOCALES) {
        // Files are named after the locale, for example dir/zh-CN.json, and all are read before
        // any is parsed.
        QFile file(QStringLiteral("%1/%2.json").arg(dir, locale));
        if (!file.open(QIODevice::ReadOnly)) {
            setError(error, QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return std::nullopt;
        }
        jsonByLocale.insert(locale, file.readAll());
    }
    return loadTextTables(jsonByLocale, error);
}

Translator::Translator(QString locale, TextTables tables)
    : m_locale(std::move(locale))
    , m_tables(std::move(tables)) {}

QString Translator::lookup(const QString& key) const {
    // An empty string in the table counts as missing, so it falls back as well.
    const QString own = m_tables.value(m_locale).value(key);
    if (!own.isEmpty() || m_locale == FALLBACK_LOCALE)
        return own;
    return m_tables.value(FALLBACK_LOCALE).value(key);
}

void Translator::reportMissing(const QString& key) const {
    {
        QMutexLocker lock(&m_missingMutex);
        // Each missing key is logged once per translator; the set changes inside a const method,
        // so it has its own mutex.
        if (m_reportedMissing.contains(key))
            return;
        m_reportedMissing.insert(key);
    }
    qCWarning(lcI18n) << "no text for key" << key << "in" << m_locale << "or" << FALLBACK_LOCALE;
}

QString Translator::t(const QString& key, const QVariantMap& values) const {
    const QString text = lookup(key);
    if (text.isEmpty()) {
        reportMissing(key);
        return key;
    }
    return substitute(text, values);
}

QString Translator::tp(const QString& key, double count, const QVariantMap& values) const {
    // Only a count of exactly 1 picks the _one form: tp("items", 1) reads items_one, while 0 and
    // 1.5 read items_other.
    const QString pluralKey = key + (count == 1 ? QLatin1String("_one") : QLatin1String("_other"));
    QVariantMap withCount = values;
    // A count already in the caller's values wins over the number passed in.
    if (!withCount.contains(QStringLiteral("count")))
        withCount.insert(QStringLiteral("count"), count);
    return t(pluralKey, withCount);
}

void installTranslator(std::shared_ptr<const Translator> translator) {
    QMutexLocker lock(&g_installedMutex);
    g_installed = std::move(translator);
    // Resetting the flag lets a later lookup with no translator warn again after the translator is
    // removed.
    g_reportedNoTranslator = false;
}

QString getLocale() {
    const auto translator = installedTranslator();
    // Before any install, the locale is the market's initial one.
    return translator ? translator->locale() : getInitialLocale();
}

core::TextLookup textLookup() {
    // The lookup resolves the installed translator on every call, so it follows later installs.
    return [](const QString& key, const QVariantMap& values) { return t(key, values); };
}

QString t(const QString& key, const QVariantMap& values) {
    const auto translator = installedTranslator();
    return translator ? translator->t(key, values) : untranslated(key);
}

QString tp(const QString& key, double count, const QVariantMap& values) {
    const auto translator = installedTranslator();
    return translator ? translator->tp(key, count, values) : untranslated(key);
}

I18n::I18n(std::shared_ptr<const Translator> translator, QObject* parent)
    : QObject(parent)
    , m_translator(std::move(translator)) {}

QString I18n::locale() const {
    return m_translator ? m_translator->locale() : getLocale();
}

void I18n::setTranslator(std::shared_ptr<const Translator> translator) {
    // localeChanged fires only when the effective locale differs; changes made through
    // installTranslator do not emit it here.
    const QString before = locale();
    m_translator = std::move(translator);
    if (locale() != before)
        Q_EMIT localeChanged();
}

QString I18n::t(const QString& key, const QVariantMap& values) const {
    // Without its own translator, this defers to the process-wide one at call time.
    return m_translator ? m_translator->t(key, values) : kiwa::components::t(key, values);
}

QString I18n::tp(const QString& key, double count, const QVariantMap& values) const {
    return m_translator ? m_translator->tp(key, count, values) : kiwa::components::tp(key, count, values);
}

} // namespace kiwa::components
