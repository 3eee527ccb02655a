/*
 * Shows the QML interface in a view whose close request runs onCloseRequested, or hides the window
 * when none is set, and which emits firstFrameSwapped once. applyWindowLife chooses the close
 * behaviour from the desktop flavour and the presence of a tray host. It also installs an
 * application-wide Ctrl+Q filter owned by the window. show_main_window brings a window back to the
 * front.
 */
#include "main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace kiwa::shell {

MainWindow::MainWindow(QQmlEngine* engine, const QString& title)
    : QQuickView(engine, nullptr) {
    setObjectName(QStringLiteral("main"));
    setTitle(title);
    // The QML root item is resized to follow the view.
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT);
    setMinimumSize(QSize(MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT));
    setColor(QColor(QStringLiteral("#FAF9FC")));
    // frameSwapped fires after every frame; m_framed lets only the first one through.
    connect(this, &QQuickWindow::frameSwapped, this, [this] {
        if (!m_framed) {
            m_framed = true;
            Q_EMIT firstFrameSwapped();
        }
    });
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::Close) {
        // Ignoring the event keeps Qt from closing the window; returning true marks the event as
        // handled.
        event->ignore();
        if (onCloseRequested) {
            onCloseRequested();
        } else {
            hide();
        }
        return true;
    }
    return QQuickView::event(event);
}

void applyWindowLife(MainWindow& window, const WindowLife& life) {
    if (life.flavour == ShellFlavour::DockDesktop) {
        // If hideApplication is empty, onCloseRequested tests false and event() falls back to
        // hide().
        window.onCloseRequested = life.hideApplication;
    } else if (!life.trayAvailable) {
        window.onCloseRequested = life.quit;
    } else {
        // With a tray host present, an empty handler makes the window hide itself.
        window.onCloseRequested = nullptr;
    }
    // An application-wide filter, not a QShortcut: in a QApplication shortcuts only reach widget
    // windows, and every window of ours is a Qt Quick one.
    qApp->installEventFilter(new QuitKeyFilter(life.quit, &window));
}

QuitKeyFilter::QuitKeyFilter(std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_quit(std::move(quit)) {}

bool QuitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // Only events delivered to window objects are checked, so Ctrl+Q is caught where it enters a
    // window, before it reaches any item.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Dropping the keypad flag still matches Ctrl+Q when that flag is set, while Ctrl+Shift+Q
        // does not match.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Q && modifiers == Qt::ControlModifier && m_quit) {
            m_quit();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void show_main_window(QWindow* window) {
    if (window == nullptr) {
        return;
    }
    window->show();
    // Only the minimised flag is cleared, so a maximised or fullscreen state is kept.
    if (window->windowStates() & Qt::WindowMinimized) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    window->raise();
    window->requestActivate();
}

} // namespace kiwa::shell
