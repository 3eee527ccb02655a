#include "main_window.h"

#include <QEvent>
#include <QShortcut>

namespace kiwa::shell {

MainWindow::MainWindow(QQmlEngine* engine, const QString& title)
    : QQuickView(engine, nullptr) {
    setObjectName(QStringLiteral("main"));
    setTitle(title);
    setResizeMode(QQuickView::SizeRootObjectToView);
    resize(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT);
    setMinimumSize(QSize(MAIN_WINDOW_MIN_WIDTH, MAIN_WINDOW_MIN_HEIGHT));
    setColor(QColor(QStringLiteral("#FAF9FC")));
    connect(this, &QQuickWindow::frameSwapped, this, [this] {
        if (!m_framed) {
            m_framed = true;
            Q_EMIT firstFrameSwapped();
        }
    });
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::Close) {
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
        window.onCloseRequested = life.hideApplication;
    } else if (!life.trayAvailable) {
        window.onCloseRequested = life.quit;
    } else {
        window.onCloseRequested = nullptr;
    }
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, [quit = life.quit] {
        if (quit) {
            quit();
        }
    });
}

void show_main_window(QWindow* window) {
    if (window == nullptr) {
        return;
    }
    window->show();
    if (window->windowStates() & Qt::WindowMinimized) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    window->raise();
    window->requestActivate();
}

} // namespace kiwa::shell
