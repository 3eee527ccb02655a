/*
 * Keeps the preview panel's logic as free functions over a TrayPanelContext and reaches the window
 * only through PanelWindow. The commands and pointer functions store the cached payload and the
 * icon rectangle. Both are read back when the panel reports its size, which places the panel above
 * the icon and shows it. Hiding is delayed and can be cancelled: each entry, exit and hide
 * increments the shared generation. A hide thread acts only if the generation it was given is
 * still current and the pointer is not inside.
 */
#include "tray_preview.h"

#include <QJsonObject>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

namespace kiwa::shell {

int toScreenCoordinate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // For example -3.7 becomes 0, 10.5 becomes 11, and +infinity becomes the int32 maximum.
    const double rounded = std::round(std::max(value, 0.0)); // std::round: half away from zero
    if (rounded >= static_cast<double>(std::numeric_limits<qint32>::max())) {
        return std::numeric_limits<qint32>::max();
    }
    return static_cast<int>(rounded);
}

QPoint placePanel(const TrayRect& tray, double scale, double width, double height) {
    double trayX = 0, trayY = 0, trayWidth = 0;
    // A physical rectangle is used as it is; a logical one is scaled into physical pixels.
    if (const auto* physical = std::get_if<PhysicalRect>(&tray)) {
        trayX = static_cast<double>(physical->x);
        trayY = static_cast<double>(physical->y);
        trayWidth = static_cast<double>(physical->width);
    } else {
        const auto& logical = std::get<LogicalRect>(tray);
        trayX = logical.x * scale;
        trayY = logical.y * scale;
        trayWidth = logical.width * scale;
    }
    // Logical icon at 1000,1060 with width 24, scale 2, panel 320 by 200: x = 2000 + 48 - 640 =
    // 1408, y = 2120 - 400 = 1720.
    return {toScreenCoordinate(trayX + trayWidth - width * scale),
            toScreenCoordinate(trayY - height * scale)};
}

void set_tray_preview(TrayPanelContext& ctx, const QJsonValue& payload) {
    if (!ctx.state) {
        return;
    }
    std::lock_guard lock(ctx.state->previewLock);
    ctx.state->preview = payload;
}

QJsonValue get_tray_preview(TrayPanelContext& ctx) {
    if (!ctx.state) {
        // Without state the panel gets null, the same as when nothing has been cached yet.
        return QJsonValue(QJsonValue::Null);
    }
    std::lock_guard lock(ctx.state->previewLock);
    return ctx.state->preview;
}

void tray_preview_ready(TrayPanelContext& ctx, double width, double height) {
    if (!ctx.state || !ctx.panel) {
        return;
    }
    std::optional<TrayRect> tray;
    {
        std::lock_guard lock(ctx.state->trayRectLock);
        tray = ctx.state->tray_rect;
    }
    // A panel that reports its size before any pointer entry has stored a rectangle stays hidden.
    if (!tray) {
        return;
    }
    const double scale = ctx.panel->scaleFactor().value_or(1.0);
    // The window is sized in logical units and positioned in physical ones; placePanel converts
    // the same width and height with the window's ratio.
    ctx.panel->resizeLogical(width, height);
    const QPoint position = placePanel(*tray, scale, width, height);
    ctx.panel->movePhysical(position.x(), position.y());
    ctx.panel->show();
}

void tray_preview_mouse(TrayPanelContext& ctx, bool inside) {
    if (!ctx.state) {
        return;
    }
    if (inside) {
        // Entering increments the generation, so a hide that is already scheduled finds its value
        // stale.
        ctx.state->hovering->store(true);
        ctx.state->generation->fetch_add(1);
        return;
    }
    ctx.state->hovering->store(false);
    // fetch_add returns the old value, so g is the new one: from 7, g is 8. Any later entry or
    // hide makes it 9 and cancels this hide.
    const quint64 g = ctx.state->generation->fetch_add(1) + 1;
    schedule_panel_hide(ctx, g);
}

void hide_panel(TrayPanelContext& ctx) {
    if (ctx.state) {
        // Cancels pending hides; the panel is going away now anyway.
        ctx.state->generation->fetch_add(1);
        ctx.state->hovering->store(false);
    }
    if (ctx.panel) {
        ctx.panel->hide();
    }
}

void tray_preview_open(TrayPanelContext& ctx, const QString& conversationId,
                       const QString& conversationType) {
    if (!ctx.state) {
        return;
    }
    // The panel goes first, then the blink stops, then the main window comes up and is told which
    // conversation to open.
    hide_panel(ctx);
    if (ctx.stopBlink) {
        ctx.stopBlink();
    }
    if (ctx.showMainWindow) {
        ctx.showMainWindow();
    }
    if (ctx.emitOpenConversation) {
        ctx.emitOpenConversation(QJsonObject{{QStringLiteral("conversationId"), conversationId},
                                             {QStringLiteral("conversationType"), conversationType}});
    }
}

void tray_preview_ignore(TrayPanelContext& ctx) {
    if (!ctx.state) {
        return;
    }
    hide_panel(ctx);
    if (ctx.stopBlink) {
        ctx.stopBlink();
    }
}

void schedule_panel_hide(TrayPanelContext& ctx, quint64 g, std::chrono::milliseconds delay) {
    if (!ctx.state) {
        return;
    }
    // The thread shares only the two atomics, the sleeper and the way back to the GUI thread.
    auto hovering = ctx.state->hovering;
    auto generation = ctx.state->generation;
    auto sleep = ctx.state->sleep;
    auto app = ctx.app;
    // Weak, so a pending hide does not keep the window alive; a window that is gone by then is
    // skipped.
    std::weak_ptr<PanelWindow> panel = ctx.panel;
    try {
        std::thread([=] {
            // The delay runs on the detached thread, so the GUI thread never waits.
            sleep(delay);
            if (generation->load() != g || hovering->load()) {
                return;
            }
            // Without a poster, this thread never hides the panel.
            if (app) {
                app->post([panel, generation, hovering, g] {
                    // Checked again on the GUI thread: an entry may have raced the post.
                    if (generation->load() != g || hovering->load()) {
                        return;
                    }
                    if (const auto window = panel.lock()) {
                        window->hide();
                    }
                });
            }
        }).detach();
    } catch (const std::system_error&) {
        qFatal("failed to spawn thread");
    }
}

void tray_pointer_entered(TrayPanelContext& ctx, const TrayRect& iconRect) {
    if (!ctx.state) {
        return;
    }
    {
        std::lock_guard lock(ctx.state->trayRectLock);
        // Stored before the preview data goes out, so a tray_preview_ready that arrives afterwards
        // can place the panel.
        ctx.state->tray_rect = iconRect;
    }
    // Cancels a hide still pending from an earlier exit.
    ctx.state->generation->fetch_add(1);
    const QJsonValue payload = get_tray_preview(ctx);
    if (ctx.emitPreviewData) {
        ctx.emitPreviewData(payload);
    }
}

void tray_pointer_left(TrayPanelContext& ctx) {
    // Leaving the icon counts as leaving the panel: a hide follows after PANEL_HIDE_DELAY unless
    // the pointer reaches the panel first.
    tray_preview_mouse(ctx, false);
}

} // namespace kiwa::shell
