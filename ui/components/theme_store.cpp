/*
 * Turns the stored colour-mode preference into a palette. The constructor reads the saved mode
 * through the key-value store when one is given, and setColorMode normalizes, saves and announces
 * a new mode. dark() picks between the explicit mode and the platform callback, and every colour
 * getter passes its answer to paletteFor.
 */
#include "theme_store.h"

#include "kv_store.h"

namespace kiwa::components {

Palette paletteFor(bool dark) {
    if (dark) {
        return {QColor(0x0E, 0x0C, 0x16), QColor(0x15, 0x13, 0x1F), QColor(0xE4, 0xE0, 0xEA),
                QColor(0x94, 0x8F, 0xA0), QColor(0x23, 0x20, 0x30), QColor(0x8B, 0x81, 0xDE),
                QColor(0xFF, 0x5B, 0x7F), QColor(0x6E, 0x6A, 0x7A)};
    }
    return {QColor(0xFA, 0xF9, 0xFC), QColor(0xFF, 0xFF, 0xFF), QColor(0x15, 0x13, 0x1F),
            QColor(0x6B, 0x66, 0x75), QColor(0xED, 0xEA, 0xF1), QColor(0x71, 0x68, 0xD6),
            QColor(0xFB, 0x30, 0x31), QColor(0x9A, 0x95, 0xA3)};
}

// The comparison is case-sensitive, so "Dark" or "auto" both become "system".
QString ThemeStore::normalizeColorMode(const QString& stored) {
    if (stored == QLatin1String("light") || stored == QLatin1String("dark")) {
        return stored;
    }
    return QStringLiteral("system");
}

ThemeStore::ThemeStore(core::KvStore* storage, std::function<bool()> systemDark, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_systemDark(std::move(systemDark)) {
    const auto stored =
        m_storage ? m_storage->getItemOrIgnore(QString::fromLatin1(COLOR_MODE_KEY)) : std::nullopt;
    m_mode = normalizeColorMode(stored.value_or(QString()));
}

void ThemeStore::setColorMode(const QString& mode) {
    const QString normalized = normalizeColorMode(mode);
    // Comparing after normalizing means that setting "auto" while already in "system" neither
    // writes storage nor emits changed.
    if (normalized == m_mode) {
        return;
    }
    m_mode = normalized;
    if (m_storage) {
        m_storage->setItemOrIgnore(QString::fromLatin1(COLOR_MODE_KEY), m_mode);
    }
    Q_EMIT changed();
}

bool ThemeStore::dark() const {
    if (!DARK_MODE_ENABLED) {
        return false;
    }
    if (m_mode == QLatin1String("system")) {
        // A missing platform callback counts as light instead of being called.
        return m_systemDark && m_systemDark();
    }
    return m_mode == QLatin1String("dark");
}

} // namespace kiwa::components
