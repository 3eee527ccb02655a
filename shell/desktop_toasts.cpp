/*
 * Shows stacked, frameless, always-on-top toast windows, each a QML view with a ToastHandle
 * through which its QML reports a click or a close. m_views holds the toasts oldest first; show
 * evicts the oldest to keep at most TOAST_MAX_STACKED, and every show or dismiss re-runs layout. A
 * toast is dismissed when clicked, closed, or after TOAST_VISIBLE_MS.
 */
#include "desktop_toasts.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

namespace kiwa::shell {

namespace {
constexpr int kToastWidth = 320;
constexpr int kToastHeight = 84;
constexpr int kScreenMargin = 16;
constexpr int kToastGap = 8;
} // namespace

DesktopToasts::DesktopToasts(QQmlEngine* engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine) {}

DesktopToasts::~DesktopToasts() {
    // Views have no QObject parent, so any still listed are deleted here; each ToastHandle is a
    // child of its view and goes with it.
    for (const auto& view : std::as_const(m_views)) {
        delete view.data();
    }
}

int DesktopToasts::visibleCount() const {
    return static_cast<int>(std::count_if(m_views.begin(), m_views.end(),
                                          [](const QPointer<QQuickView>& v) { return v && v->isVisible(); }));
}

void DesktopToasts::show(const QString& title, const QString& body, std::optional<Route> route,
                         const QString& icon) {
    // Evicting to one below the limit makes room before appending, so with three shown a fourth
    // drops the oldest.
    while (m_views.size() >= TOAST_MAX_STACKED) {
        dismiss(m_views.first());
    }
    auto* view = new QQuickView(m_engine, nullptr);
    auto* handle = new ToastHandle(view);
    connect(handle, &ToastHandle::activated, this, [this, view, route] {
        dismiss(view);
        if (onActivated) {
            onActivated(route);
        }
    });
    connect(handle, &ToastHandle::dismissed, this, [this, view] { dismiss(view); });
    view->setObjectName(QStringLiteral("desktop-toast"));
    view->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    view->setColor(Qt::transparent);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{QStringLiteral("title"), title},
                                {QStringLiteral("body"), body},
                                {QStringLiteral("icon"), icon},
                                {QStringLiteral("handle"), QVariant::fromValue(handle)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kiwa/Shell/qml/DesktopToast.qml")));
    view->resize(kToastWidth, kToastHeight);
    m_views.append(view);
    layout();
    view->show();
    // The view is the timer's context, so the timeout is dropped if the view is destroyed first.
    QTimer::singleShot(TOAST_VISIBLE_MS, view, [this, view] { dismiss(view); });
}

void DesktopToasts::dismiss(QQuickView* view) {
    // removeAll leaves the list unchanged when the same view is dismissed a second time, e.g. by
    // the timer after a click.
    m_views.removeAll(view);
    if (view != nullptr) {
        view->hide();
        view->deleteLater();
    }
    layout();
}

void DesktopToasts::layout() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    int bottom = area.bottom() - kScreenMargin;
    // Walks newest first from the bottom; e.g. with the available area ending at y=1079 the newest
    // toast sits at y=979 and the next at y=887, both 336 px left of the right edge. Cleared
    // pointers are skipped without leaving a gap.
    for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
        if (*it) {
            (*it)->setPosition(area.right() - kScreenMargin - kToastWidth, bottom - kToastHeight);
            bottom -= kToastHeight + kToastGap;
        }
    }
}

} // namespace kiwa::shell
