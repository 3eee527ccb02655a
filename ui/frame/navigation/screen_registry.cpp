/*
 * Builds a pattern-to-URL hash from the route table at construction and answers lookups from it,
 * while placeholder names are read from the route table on each call.
 */
#include "screen_registry.h"

#include "routes.h"

namespace kiwa::frame::navigation {

ScreenRegistry::ScreenRegistry(QObject* parent)
    : QObject(parent) {
    for (const QString& pattern : routePatterns()) {
        // Rows with an empty URL are skipped, so hasScreen stays false for them until
        // registerScreen adds one.
        if (const auto screen = routeScreen(pattern); screen && !screen->url.isEmpty())
            registerScreen(pattern, screen->url);
    }
}

void ScreenRegistry::registerScreen(const QString& pattern, const QUrl& url) {
    m_screens.insert(pattern, url);
}

QUrl ScreenRegistry::screenFor(const QString& pattern) const {
    return m_screens.value(pattern);
}

QString ScreenRegistry::screenName(const QString& pattern, const QString& locale) const {
    const bool chinese = locale.startsWith(QLatin1String("zh"));
    // A row without an English name falls back to the generic name, even if it has a Chinese one.
    if (const auto screen = routeScreen(pattern); screen && !screen->englishName.isEmpty())
        return chinese ? screen->chineseName : screen->englishName;
    return chinese ? QStringLiteral("此页面") : QStringLiteral("this page");
}

} // namespace kiwa::frame::navigation
