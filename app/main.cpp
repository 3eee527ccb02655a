#include "app_context.h"
#include "app_frame.h"
#include "interface_plugins.h"
#include "link_opener.h"
#include "process_control.h"
#include "scheme_handler.h"
#include "shell_app.h"
#include "shell_bridge.h"
#include "single_instance.h"
#include "updater.h"

#include <QCoreApplication>
#include <QImage>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

// Imports the statically linked QML plugin so its types are registered before any QML is loaded.
Q_IMPORT_QML_PLUGIN(Kiwa_ShellPlugin)

int main(int argc, char** argv) {
    kiwa::shell::ShellOptions options;
    options.interfaceRoot = kiwa::frame::interfaceRootUrl();
    // Receives the engine and the shell's services, and fills and installs the whole interface
    // before it returns.
    options.installInterface = [](QQmlEngine& engine, const kiwa::shell::ShellServices& services) {
        kiwa::frame::DesktopHost host;
        host.bridge = services.bridge;
        host.trayDesktop = services.flavour == kiwa::shell::ShellFlavour::TrayDesktop;
        host.mainWindow = services.mainWindow;
        // Each lambda copies out the one service pointer it needs rather than the `services`
        // reference, so no host member refers back to that parameter after the callback returns.
        host.openUrl = [links = services.links](const QUrl& url) { return links->open(url); };
        host.restart = [process = services.process] { return process->restart(); };
        host.checkForUpdate = [updater = services.updater](kiwa::frame::UpdateCheckDone done) {
            // Translates the updater's answer into the frame's types. No result passes the
            // updater's error through unchanged. A found release becomes an UpdateOffer built from
            // the release's version, date, notes and raw JSON plus the running version, with an
            // empty error.
            updater->check([done](std::optional<kiwa::shell::UpdateFound> found, const QString& error) {
                if (!found) {
                    done(std::nullopt, error);
                    return;
                }
                done(kiwa::frame::UpdateOffer{found->release.version, found->currentVersion,
                                              found->release.date, found->release.notes,
                                              found->release.rawJson},
                     {});
            });
        };
        host.downloadAndInstall = [updater = services.updater](kiwa::frame::UpdateInstallDone done) {
            updater->downloadAndInstall(std::move(done));
        };
        // An empty version string is reported as no version at all, so callers test one optional
        // rather than also checking for emptiness.
        host.shellVersion = [context = services.context]() -> std::optional<QString> {
            return context->version.isEmpty() ? std::nullopt : std::optional<QString>(context->version);
        };
        host.readEmbedded = [context = services.context](const QString& key) {
            return context->files.readExact(key);
        };
        // Copied into locals so the platform lambdas below capture plain pointers.
        auto* platform = services.platform;
        auto* window = services.mainWindow;
        host.setBadgeCount = [platform](int count) { platform->setBadgeCount(count); };
        host.setOverlayImage = [platform, window](const QImage& image) {
            platform->setOverlayImage(window, image);
        };
        host.requestAttention = [platform, window] { platform->requestAttention(window); };
        // Both permission calls collapse the platform's answer to a bool: only Granted counts as
        // true, and every other NotificationPermission value reads as false.
        host.notificationPermitted = [platform] {
            return platform->notificationPermission() == kiwa::shell::NotificationPermission::Granted;
        };
        host.requestNotificationPermission = [platform] {
            return platform->requestNotificationPermission() == kiwa::shell::NotificationPermission::Granted;
        };
        host.showNotification = [platform](const QString& title, const QString& body) {
            platform->showNotification(title, body);
        };
        host.notificationSettingsUrl = [platform] { return platform->notificationSettingsUrl(); };
        host.messageNotificationsAvailable = [platform] { return platform->messageNotificationsAvailable(); };
        host.showMessageNotification = [platform](const kiwa::frame::MessageNotification& n) {
            platform->showMessageNotification(
                {n.conversationId, n.conversationType, n.summary, n.body, n.image});
        };
        host.closeMessageNotification = [platform](const QString& conversationId) {
            platform->closeMessageNotification(conversationId);
        };
        host.setTrayMenuTexts = [platform](const QString& open, const QString& quit) {
            platform->setTrayMenuTexts(open, quit);
        };
        // The handle is kept by value and copied into the connection below, so links can still be
        // opened after this callback has returned.
        const kiwa::frame::InterfaceHandle handle = kiwa::frame::installInterface(engine, host);
        // "kiwa://" links: the ones this start was opened with, then those a second start hands over.
        handle.openLinks(kiwa::frame::navigation::kiwaLinksIn(QCoreApplication::arguments()));
        // Only connected when the shell provides a single-instance object. With the engine as the
        // context object, Qt drops the connection when the engine is destroyed, so the handle is
        // never used after that.
        if (services.instance) {
            QObject::connect(services.instance, &kiwa::shell::SingleInstance::argumentReceived, &engine,
                             [handle](const QString& argument) {
                                 handle.openLinks(kiwa::frame::navigation::kiwaLinksIn({argument}));
                             });
        }
    };
    // run's return value is the process exit code.
    return kiwa::shell::run(argc, argv, options);
}
