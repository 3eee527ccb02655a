/*
 * Keeps the user's interface-language choice in the key-value store, resolves it to a text table,
 * and swaps Qt's own translation catalogue to match. A choice is normalized before it is compared,
 * stored or announced, so an unsupported value becomes "system". `locale()` asks the desktop on
 * every read and does not cache the answer.
 */
#include "language_store.h"

#include "i18n.h"
#include "kv_store.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace kiwa::components {

QString LanguageStore::normalizePref(const QString& stored) {
    return isSupportedLocale(stored) ? stored : QString(LANGUAGE_SYSTEM);
}

LanguageStore::LanguageStore(core::KvStore* storage, std::function<QString()> systemLanguage, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_systemLanguage(systemLanguage ? std::move(systemLanguage) : systemLanguageName) {
    const auto stored =
        m_storage ? m_storage->getItemOrIgnore(QString::fromLatin1(LANGUAGE_KEY)) : std::nullopt;
    // A missing key reads as an empty string, which is not a supported locale, so a fresh store
    // starts at "system".
    m_pref = normalizePref(stored.value_or(QString()));
}

void LanguageStore::setPref(const QString& pref) {
    const QString normalized = normalizePref(pref);
    // The comparison runs after normalizing, so setting "fr-FR" while already on "system" neither
    // writes nor emits `changed`.
    if (normalized == m_pref)
        return;
    m_pref = normalized;
    if (m_storage)
        m_storage->setItemOrIgnore(QString::fromLatin1(LANGUAGE_KEY), m_pref);
    Q_EMIT changed();
}

QString LanguageStore::locale() const {
    return m_pref == LANGUAGE_SYSTEM ? localeForSystemLanguage(m_systemLanguage()) : m_pref;
}

bool applyQtTranslations(const QString& locale) {
    // This is the one QTranslator this function has installed, kept across calls. It is removed
    // and deleted before any new load, so a failed load leaves no Qt translation installed.
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // Qt's built-in texts are English.
    if (locale == QLatin1String("en-US") || !QCoreApplication::instance())
        return locale == QLatin1String("en-US");
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

} // namespace kiwa::components
