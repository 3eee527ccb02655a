/*
 * Carries out the bridge's eight commands for the shell. Tray commands pass to free functions over
 * the tray controller's panel context and do nothing until setTrayController has run. Toasts are
 * shown only on tray desktops that have a toast service, and only with a validated icon.
 * openConversation is shared by toasts, notifications and panel rows: it raises the main window,
 * then sends an open-conversation event to the main window.
 */
#include "shell_command_handlers.h"

#include "shell_bridge.h"
#include "tray_controller.h"

#include <QJsonObject>

namespace kiwa::shell {

// Both checks must pass: a PNG data address longer than TOAST_ICON_MAX_CHARS, or one of another
// image type, is rejected.
bool isToastIcon(const QString& icon) {
    return icon.size() <= TOAST_ICON_MAX_CHARS && icon.startsWith(QLatin1String("data:image/png;base64,"));
}

ShellCommandHandlers::ShellCommandHandlers(ShellFlavour flavour, DesktopToasts* toasts,
                                           std::function<void()> showMainWindow,
                                           std::function<void(const QString&, const QJsonValue&)> emitToMain)
    : m_flavour(flavour)
    , m_toasts(toasts)
    , m_showMainWindow(std::move(showMainWindow))
    , m_emitToMain(std::move(emitToMain)) {}

// On dock desktops there is no tray controller: every tray command resolves without effect.
void ShellCommandHandlers::set_tray_alert(bool alert) {
    if (m_tray) {
        m_tray->setAlert(alert);
    }
}

void ShellCommandHandlers::set_tray_preview(const QJsonValue& payload) {
    if (m_tray) {
        kiwa::shell::set_tray_preview(m_tray->panelContext(), payload);
    }
}

QJsonValue ShellCommandHandlers::get_tray_preview() {
    // Without a tray, null is returned, which the bridge still resolves.
    return m_tray ? kiwa::shell::get_tray_preview(m_tray->panelContext()) : QJsonValue(QJsonValue::Null);
}

void ShellCommandHandlers::tray_preview_ready(double width, double height) {
    if (m_tray) {
        kiwa::shell::tray_preview_ready(m_tray->panelContext(), width, height);
    }
}

void ShellCommandHandlers::tray_preview_mouse(bool inside) {
    if (m_tray) {
        kiwa::shell::tray_preview_mouse(m_tray->panelContext(), inside);
    }
}

void ShellCommandHandlers::tray_preview_open(const QString& conversationId, const QString& conversationType) {
    if (m_tray) {
        kiwa::shell::tray_preview_open(m_tray->panelContext(), conversationId, conversationType);
    }
}

void ShellCommandHandlers::tray_preview_ignore() {
    if (m_tray) {
        kiwa::shell::tray_preview_ignore(m_tray->panelContext());
    }
}

void ShellCommandHandlers::show_desktop_toast(const QString& title, const QString& body,
                                              const std::optional<QString>& conversationId,
                                              const std::optional<QString>& conversationType,
                                              const std::optional<QString>& icon) {
    // The early return still counts as success, because the bridge rejects only on argument
    // errors.
    if (m_flavour != ShellFlavour::TrayDesktop || m_toasts == nullptr) {
        return;
    }
    std::optional<DesktopToasts::Route> route;
    // A route exists only with a conversation id; a missing type becomes an empty string.
    if (conversationId) {
        route = DesktopToasts::Route{*conversationId, conversationType.value_or(QString())};
    }
    // An absent or rejected icon is passed as an empty string.
    m_toasts->show(title, body, route, icon && isToastIcon(*icon) ? *icon : QString());
}

void ShellCommandHandlers::openConversation(const QString& conversationId, const QString& conversationType) {
    // The window is raised before the event is sent, so the interface handles the event with its
    // window already showing.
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
