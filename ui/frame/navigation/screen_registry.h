#pragma once

// Which QML file shows a route: route pattern → screen URL, as the route table lists them. Routes
// whose screens are not built yet have none; the view then shows a placeholder named after the
// screen. A feature's screen is added to its row of the route table as it arrives.

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

namespace kiwa::frame::navigation {

class ScreenRegistry : public QObject {
    Q_OBJECT
public:
    // Starts with the screens the route table names.
    explicit ScreenRegistry(QObject* parent = nullptr);

    void registerScreen(const QString& pattern, const QUrl& url);
    // The screen's URL, or an empty URL when the route has none yet.
    Q_INVOKABLE QUrl screenFor(const QString& pattern) const;
    Q_INVOKABLE bool hasScreen(const QString& pattern) const { return m_screens.contains(pattern); }
    // The screen's name for the placeholder, in Chinese for a "zh" locale and English otherwise.
    Q_INVOKABLE QString screenName(const QString& pattern, const QString& locale) const;

private:
    QHash<QString, QUrl> m_screens;
};

} // namespace kiwa::frame::navigation
