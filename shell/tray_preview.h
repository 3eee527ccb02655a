#pragma once

#include "gui_poster.h"

#include <QJsonValue>
#include <QPoint>
#include <QSizeF>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace kiwa::shell {

inline constexpr std::chrono::milliseconds PANEL_HIDE_DELAY{300};
// A panel opened by a click goes away when the pointer does not come to it within this time.
inline constexpr std::chrono::milliseconds PANEL_CLICK_GRACE{2500};

// Where the tray icon sits on screen, as the tray reported it: physical integers or logical floats.
struct PhysicalRect {
    qint64 x, y, width, height;
};
struct LogicalRect {
    double x, y, width, height;
};
using TrayRect = std::variant<PhysicalRect, LogicalRect>;

// The "tray-preview" window as the panel logic needs it. Calls are made on the GUI thread.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    virtual std::optional<double> scaleFactor() const = 0;
    virtual void resizeLogical(double width, double height) = 0;
    virtual void movePhysical(int x, int y) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
};

// The preview panel's shared state: pointer inside, the generation that cancels pending hides, the
// cached payload and the tray rectangle (each behind its own lock, never held across a window call).
struct TrayPreviewState {
    std::shared_ptr<std::atomic<bool>> hovering = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<quint64>> generation = std::make_shared<std::atomic<quint64>>(0);

    std::mutex previewLock;
    QJsonValue preview = QJsonValue(QJsonValue::Null);

    std::mutex trayRectLock;
    std::optional<TrayRect> tray_rect;

    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
};

using TrayPreviewStatePtr = std::shared_ptr<TrayPreviewState>;

// The panel's top-left corner in physical pixels: right edge on the icon's right edge, bottom on
// the icon's top. Each coordinate is clamped at 0, rounded half away from zero and saturated to
// 32 bits; not-a-number becomes 0.
QPoint placePanel(const TrayRect& tray, double scale, double width, double height);
int toScreenCoordinate(double value);

// Everything the panel commands reach: the state, the window and the GUI thread.
struct TrayPanelContext {
    GuiPosterPtr app;
    TrayPreviewStatePtr state;                                   // null on dock desktops
    std::shared_ptr<PanelWindow> panel;                          // null when the window does not exist
    std::function<void()> stopBlink;                             // clear the blink and post the normal image
    std::function<void()> showMainWindow;                        // bring "main" forward
    std::function<void(const QJsonValue&)> emitOpenConversation; // to the main window
    std::function<void(const QJsonValue&)> emitPreviewData;      // to the panel
};

void set_tray_preview(TrayPanelContext& ctx, const QJsonValue& payload);
QJsonValue get_tray_preview(TrayPanelContext& ctx);
void tray_preview_ready(TrayPanelContext& ctx, double width, double height);
void tray_preview_mouse(TrayPanelContext& ctx, bool inside);
void tray_preview_open(TrayPanelContext& ctx, const QString& conversationId, const QString& conversationType);
void tray_preview_ignore(TrayPanelContext& ctx);
void hide_panel(TrayPanelContext& ctx);
// Starts a thread that hides the panel after 300 ms unless `generation` moved on from g or the
// pointer came back.
void schedule_panel_hide(TrayPanelContext& ctx, quint64 g,
                         std::chrono::milliseconds delay = PANEL_HIDE_DELAY);

// The tray icon's pointer events (a tray desktop's back-end drives these).
void tray_pointer_entered(TrayPanelContext& ctx, const TrayRect& iconRect);
void tray_pointer_left(TrayPanelContext& ctx);

} // namespace kiwa::shell
