#pragma once

#include "platform/platform.h"

#include <QQuickView>
#include <functional>

namespace kiwa::shell {

inline constexpr int MAIN_WINDOW_WIDTH = 1000;
inline constexpr int MAIN_WINDOW_HEIGHT = 720;
inline constexpr int MAIN_WINDOW_MIN_WIDTH = 480;
inline constexpr int MAIN_WINDOW_MIN_HEIGHT = 600;

// The window "main". Closing it only hides it (or, on a dock desktop, hides the application), so
// the interface, its realtime connection and its notifications keep running.
class MainWindow : public QQuickView {
    Q_OBJECT
public:
    MainWindow(QQmlEngine* engine, const QString& title);

    // Called instead of closing; by default the window hides itself.
    std::function<void()> onCloseRequested;

Q_SIGNALS:
    void firstFrameSwapped();

protected:
    bool event(QEvent* event) override;

private:
    bool m_framed = false;
};

// What closing the window and Ctrl+Q do. A dock desktop hides the application; a tray desktop
// hides the window while a tray host shows the icon that brings it back, and quits without one
// (nothing would bring the window back). Ctrl+Q quits from any window of the application.
struct WindowLife {
    ShellFlavour flavour = ShellFlavour::TrayDesktop;
    bool trayAvailable = true;
    std::function<void()> quit;
    std::function<void()> hideApplication;
};
void applyWindowLife(MainWindow& window, const WindowLife& life);

// Ctrl+Q in any window of the application runs `quit`.
class QuitKeyFilter : public QObject {
    Q_OBJECT
public:
    QuitKeyFilter(std::function<void()> quit, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_quit;
};

// show, unminimise, focus; a step that fails does not stop the next one.
void show_main_window(QWindow* window);

} // namespace kiwa::shell
