#include "shell_command_handlers.h"

#include "shell_bridge.h"

#include <QJsonObject>

namespace kiwa::shell {

ShellCommandHandlers::ShellCommandHandlers(ShellFlavour flavour, DesktopToasts* toasts,
                                           std::function<void()> showMainWindow,
                                           std::function<void(const QString&, const QJsonValue&)> emitToMain)
    : m_flavour(flavour)
    , m_toasts(toasts)
    , m_showMainWindow(std::move(showMainWindow))
    , m_emitToMain(std::move(emitToMain)) {}

void ShellCommandHandlers::set_tray_alert(bool) {}

void ShellCommandHandlers::set_tray_preview(const QJsonValue&) {}

QJsonValue ShellCommandHandlers::get_tray_preview() {
    return QJsonValue(QJsonValue::Null);
}

void ShellCommandHandlers::tray_preview_ready(double, double) {}

void ShellCommandHandlers::tray_preview_mouse(bool) {}

void ShellCommandHandlers::tray_preview_open(const QString&, const QString&) {}

void ShellCommandHandlers::tray_preview_ignore() {}

void ShellCommandHandlers::show_desktop_toast(const QString& title, const QString& body,
                                              const std::optional<QString>& conversationId,
                                              const std::optional<QString>& conversationType) {
    if (m_flavour != ShellFlavour::TrayDesktop || m_toasts == nullptr) {
        return;
    }
    std::optional<DesktopToasts::Route> route;
    if (conversationId) {
        route = DesktopToasts::Route{*conversationId, conversationType.value_or(QString())};
    }
    m_toasts->show(title, body, route);
}

void ShellCommandHandlers::openConversation(const QString& conversationId, const QString& conversationType) {
    if (m_showMainWindow) {
        m_showMainWindow();
    }
    if (m_emitToMain) {
        m_emitToMain(QString::fromLatin1(EVENT_OPEN_CONVERSATION),
                     QJsonObject{{QStringLiteral("conversationId"), conversationId},
                                 {QStringLiteral("conversationType"), conversationType}});
    }
}

} // namespace kiwa::shell
