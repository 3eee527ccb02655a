#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QQmlEngine;
class QQuickView;

namespace kiwa::shell {

inline constexpr int TOAST_VISIBLE_MS = 6000;
inline constexpr int TOAST_MAX_STACKED = 3;

// What a toast's QML calls when it is clicked or closed.
class ToastHandle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void activate() { Q_EMIT activated(); }
    Q_INVOKABLE void dismiss() { Q_EMIT dismissed(); }
Q_SIGNALS:
    void activated();
    void dismissed();
};

// Shell-drawn message toasts in the bottom-right corner of the primary screen, newest at the
// bottom, at most three at a time. Clicking one runs `onActivated` with its conversation (if any).
class DesktopToasts : public QObject {
    Q_OBJECT
public:
    struct Route {
        QString conversationId;
        QString conversationType;
    };

    explicit DesktopToasts(QQmlEngine* engine, QObject* parent = nullptr);
    ~DesktopToasts() override;

    // `icon`: an image address for the picture on the left; empty shows the product icon.
    void show(const QString& title, const QString& body, std::optional<Route> route,
              const QString& icon = {});
    int visibleCount() const;

    std::function<void(const std::optional<Route>&)> onActivated;

private:
    void dismiss(QQuickView* view);
    void layout();

    QQmlEngine* m_engine;
    QList<QPointer<QQuickView>> m_views;
};

} // namespace kiwa::shell
