#pragma once

#include "desktop_toasts.h"
#include "platform/platform.h"
#include "shell_commands.h"

#include <functional>

namespace kiwa::shell {

class TrayController;

// A toast picture is a PNG carried inline, small enough for a 40-pixel square.
inline constexpr qsizetype TOAST_ICON_MAX_CHARS = 256 * 1024;
bool isToastIcon(const QString& icon);

// The shell's side of the eight commands. The tray commands act only when a tray controller is
// registered (tray desktops); on dock desktops they resolve without effect.
class ShellCommandHandlers : public ShellCommands {
public:
    ShellCommandHandlers(ShellFlavour flavour, DesktopToasts* toasts, std::function<void()> showMainWindow,
                         std::function<void(const QString&, const QJsonValue&)> emitToMain);

    void setTrayController(TrayController* tray) { m_tray = tray; }

    void set_tray_alert(bool alert) override;
    void set_tray_preview(const QJsonValue& payload) override;
    QJsonValue get_tray_preview() override;
    void tray_preview_ready(double width, double height) override;
    void tray_preview_mouse(bool inside) override;
    void tray_preview_open(const QString& conversationId, const QString& conversationType) override;
    void tray_preview_ignore() override;
    // `icon`: the sender's picture as a "data:image/png;base64," address; anything else shows the
    // product icon.
    void show_desktop_toast(const QString& title, const QString& body,
                            const std::optional<QString>& conversationId,
                            const std::optional<QString>& conversationType,
                            const std::optional<QString>& icon = std::nullopt) override;

    // A toast (or a panel row) asked to open a conversation: bring the main window forward, then
    // tell the interface which conversation.
    void openConversation(const QString& conversationId, const QString& conversationType);

private:
    ShellFlavour m_flavour;
    DesktopToasts* m_toasts;
    TrayController* m_tray = nullptr;
    std::function<void()> m_showMainWindow;
    std::function<void(const QString&, const QJsonValue&)> m_emitToMain;
};

} // namespace kiwa::shell
