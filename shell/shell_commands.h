#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace kiwa::shell {

// The eight operations behind the shell's commands, with their arguments already converted.
// Every operation returns at once and never fails on its own.
class ShellCommands {
public:
    virtual ~ShellCommands() = default;
    virtual void set_tray_alert(bool alert) = 0;
    virtual void set_tray_preview(const QJsonValue& payload) = 0;
    virtual QJsonValue get_tray_preview() = 0;
    virtual void tray_preview_ready(double width, double height) = 0;
    virtual void tray_preview_mouse(bool inside) = 0;
    virtual void tray_preview_open(const QString& conversationId, const QString& conversationType) = 0;
    virtual void tray_preview_ignore() = 0;
    virtual void show_desktop_toast(const QString& title, const QString& body,
                                    const std::optional<QString>& conversationId,
                                    const std::optional<QString>& conversationType,
                                    const std::optional<QString>& icon = std::nullopt) = 0;
};

} // namespace kiwa::shell
