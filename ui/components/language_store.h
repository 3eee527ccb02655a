#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::components {

inline constexpr char LANGUAGE_KEY[] = "@kiwa/language_v1";
inline constexpr QLatin1String LANGUAGE_SYSTEM("system");

// The interface language the user chose: "system" (the default: the desktop's language), "zh-CN" or
// "en-US"; anything else stored counts as "system". Kept on this computer only. `locale` is the
// table it resolves to; a new choice is stored and announced at once, and whoever owns the texts
// switches them (the composition root).
class LanguageStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pref READ pref WRITE setPref NOTIFY changed)
    Q_PROPERTY(QString locale READ locale NOTIFY changed)
public:
    // `storage` may be null (nothing kept); `systemLanguage` names the desktop's language
    // (systemLanguageName() when empty).
    LanguageStore(core::KvStore* storage, std::function<QString()> systemLanguage = {},
                  QObject* parent = nullptr);

    QString pref() const { return m_pref; }
    void setPref(const QString& pref);
    QString locale() const;

    static QString normalizePref(const QString& stored);

Q_SIGNALS:
    void changed();

private:
    core::KvStore* m_storage;
    std::function<QString()> m_systemLanguage;
    QString m_pref;
};

// Qt's own texts (the standard dialogs' buttons, the text fields' menus) in the same language, from
// the Qt translations installed on the system; false when they are not installed (Qt then speaks
// English). One set is installed at a time.
bool applyQtTranslations(const QString& locale);

} // namespace kiwa::components
