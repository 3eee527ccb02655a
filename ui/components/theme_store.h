#pragma once

#include <QColor>
#include <QObject>
#include <QString>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::components {

inline constexpr bool DARK_MODE_ENABLED = true;
inline constexpr char COLOR_MODE_KEY[] = "@kiwa/color_mode_v1";

// The interface palette of one colour mode.
struct Palette {
    QColor bgApp, bgSurface, textPrimary, textSecondary, borderSubtle, accent, danger, textTertiary;
};
Palette paletteFor(bool dark);

// The stored colour-mode preference ("system", "light" or "dark"; anything else counts as
// "system") and the palette it resolves to. "system" follows the platform's scheme: whoever watches
// the platform (SystemColorScheme) calls systemSchemeChanged(), and every colour is announced anew.
class ThemeStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString colorMode READ colorMode WRITE setColorMode NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor bgApp READ bgApp NOTIFY changed)
    Q_PROPERTY(QColor bgSurface READ bgSurface NOTIFY changed)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY changed)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
    Q_PROPERTY(QColor textTertiary READ textTertiary NOTIFY changed)
    Q_PROPERTY(QColor borderSubtle READ borderSubtle NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
public:
    // `storage` may be null (nothing persisted); `systemDark` reports the platform scheme.
    ThemeStore(core::KvStore* storage, std::function<bool()> systemDark, QObject* parent = nullptr);

    QString colorMode() const { return m_mode; }
    void setColorMode(const QString& mode);
    bool dark() const;
    // The platform scheme changed: re-resolve "system".
    Q_INVOKABLE void systemSchemeChanged() { Q_EMIT changed(); }

    QColor bgApp() const { return palette().bgApp; }
    QColor bgSurface() const { return palette().bgSurface; }
    QColor textPrimary() const { return palette().textPrimary; }
    QColor textSecondary() const { return palette().textSecondary; }
    QColor textTertiary() const { return palette().textTertiary; }
    QColor borderSubtle() const { return palette().borderSubtle; }
    QColor accent() const { return palette().accent; }
    QColor danger() const { return palette().danger; }

    static QString normalizeColorMode(const QString& stored);

Q_SIGNALS:
    void changed();

private:
    Palette palette() const { return paletteFor(dark()); }

    core::KvStore* m_storage;
    std::function<bool()> m_systemDark;
    QString m_mode;
};

} // namespace kiwa::components
