/*
 * Builds and runs the desktop shell: it sets up the Qt application, exits early when another
 * instance takes over, then creates the application context, platform, updater, QML engine, main
 * window, toasts, command handlers, bridge and, on tray desktops, the tray. Every service is a
 * local of run, and the lambdas wired between them capture references, so they stay valid only
 * until the event loop returns. The bridge must be published to the engine and the interface
 * installed before the root QML is loaded, because QML resolves its singleton only at load time.
 * The return value is the event loop's exit status.
 */
#include "shell_app.h"

#include "app_context.h"
#include "desktop_entry.h"
#include "desktop_toasts.h"
#include "embedded_scheme.h"
#include "link_opener.h"
#include "logging.h"
#include "main_window.h"
#include "platform/linux_platform.h"
#include "process_control.h"
#include "shell_bridge.h"
#include "shell_command_handlers.h"
#include "shell_singletons.h"
#include "single_instance.h"
#include "startup_clock.h"
#include "tray_controller.h"
#include "updater.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QLoggingCategory>
#include <QPixmap>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStandardPaths>
#include <cstdio>

namespace kiwa::shell {

// Category for all shell-level log lines, so they can be filtered apart from the instance guard's
// messages.
Q_LOGGING_CATEGORY(lcShell, "kiwa.shell")

namespace {

// One identifier serves as the application name, the desktop file name, the single-instance
// channel base and the platform identity, so these four stay in step.
const QString kIdentifier = QStringLiteral("com.norvale.kiwa.desktop");

// Only keys under the "fonts/" prefix are registered. A key that cannot be read is skipped
// silently, and a font Qt refuses only logs a warning, so startup never stops over a font.
void registerEmbeddedFonts(const EmbeddedFiles& files) {
    for (const QString& key : files.keys()) {
        if (!key.startsWith(QStringLiteral("fonts/"))) {
            continue;
        }
        if (const auto bytes = files.readExact(key)) {
            if (QFontDatabase::addApplicationFontFromData(*bytes) < 0) {
                qCWarning(lcShell) << "could not load font" << key;
            }
        }
    }
}

// Menus, launchers, the link handler and the launcher count find Kiwa through its desktop entry.
void installDesktopPresence(const EmbeddedFiles& files) {
    // When the icon is missing, an empty byte array is passed on, so the desktop entry is still
    // installed.
    const auto svg = files.readExact(QStringLiteral("/icons/kiwa.svg"));
    // Installed from the package, the launcher is what stays put across updates.
    const QString program = qEnvironmentVariable("KIWA_LAUNCHER", QCoreApplication::applicationFilePath());
    // The link scheme is claimed after any outcome except Failed.
    if (installDesktopEntry(userDataHome(), program, svg.value_or(QByteArray())) !=
        DesktopEntryOutcome::Failed) {
        claimLinkScheme(userConfigHome());
    }
}

// Read again inside the first-frame handler rather than cached, so it always reflects the process
// arguments.
bool wantsStartupMeasurement() {
    return QCoreApplication::arguments().contains(QStringLiteral("--print-startup-ms"));
}

} // namespace

int run(int argc, char** argv, const ShellOptions& options) {
    QApplication::setApplicationName(kIdentifier);
    QApplication::setApplicationDisplayName(QStringLiteral("Kiwa"));
    QApplication::setApplicationVersion(QStringLiteral(KIWA_VERSION));
    // Setting the desktop file name before the QApplication exists lets windows be matched to the
    // installed desktop entry.
    QApplication::setDesktopFileName(kIdentifier);
    QApplication app(argc, argv);
    // The process keeps running with no window open; quitting is left to the explicit quit
    // callbacks below.
    QApplication::setQuitOnLastWindowClosed(false);

    // Services, in order: single instance, link opener, notifications, updater, process control.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Runs before the channel is claimed, so the claim happens only after this call returns.
    waitForRestartedPredecessor();
    // The channel is derived from the identifier and the data folder, so two profiles get two
    // channels.
    SingleInstance instance(SingleInstance::channelFor(kIdentifier, dataDir));
    // Links the desktop opens with us ("kiwa://…") go to the running instance; options stay here.
    QStringList forwarded;
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        if (!argument.startsWith(QLatin1Char('-')))
            forwarded.append(argument);
    // A false claim means a running instance received the arguments and was asked to show its
    // window, so this process exits with status 0.
    if (!instance.claim(forwarded)) {
        fprintf(stdout, "Kiwa is already running; brought its window forward.\n");
        return 0;
    }
    const ShellFlavour flavour = resolveShellFlavour();
    LinuxPlatform platform(kIdentifier, flavour);
    ProcessControl process;

    int exitCode = 0;
    // When no context is produced, run returns whatever exit code the builder wrote into exitCode.
    auto context = buildContextOnThread([] { return buildAppContext(builtInEmbeddedTable()); }, exitCode);
    if (!context) {
        return exitCode;
    }
    LinkOpener links(context->capability, platform);
    Updater updater(context->updater, context->version, InstallLayout::ofRunningProcess());

    // Setup hook: logging, then the interface's files.
    initLogging(QDir(dataDir).filePath(QStringLiteral("logs")), context->productName);
    qCInfo(lcShell) << "Kiwa" << context->version << "starting," << context->files.size() << "embedded files";
    registerEmbeddedFonts(context->files);
    installDesktopPresence(context->files);
    // One 256-pixel render is shared by the window icon and the platform's product image.
    const QImage productImage = TrayController::renderIcon(QStringLiteral("/icons/kiwa.svg"), 256);
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(productImage)));
    platform.setProductImage(productImage);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    EmbeddedNetworkAccessManagerFactory namFactory(context->files);
    // QML resources are fetched through this factory, which is built over the embedded files; the
    // factory must outlive the engine's use of it.
    engine.setNetworkAccessManagerFactory(&namFactory);

    MainWindow mainWindow(&engine, context->productName);
    // The window's close behaviour depends on the flavour and on whether a tray exists; it is
    // given a quit callback and a hide callback.
    applyWindowLife(mainWindow,
                    WindowLife{flavour, platform.trayAvailable(), [] { QCoreApplication::quit(); },
                               [&platform] { platform.hideApplication(); }});
    DesktopToasts toasts(&engine);
    // The pointer stays null until the bridge is built below, and the handler lambdas capture it
    // by reference. An event emitted to the main window before then would dereference null. The
    // handlers must exist first because ShellBridge holds a reference to them.
    ShellBridge* bridge = nullptr;
    ShellCommandHandlers handlers(
        flavour, &toasts, [&mainWindow] { show_main_window(&mainWindow); },
        [&bridge](const QString& event, const QJsonValue& payload) {
            bridge->emitEvent(QStringLiteral("main"), event, payload);
        });
    ShellBridge bridgeObject(handlers);
    bridge = &bridgeObject;
    // A toast with a route opens its conversation; a toast without one only brings the main window
    // forward.
    toasts.onActivated = [&](const std::optional<DesktopToasts::Route>& route) {
        if (route) {
            handlers.openConversation(route->conversationId, route->conversationType);
        } else {
            show_main_window(&mainWindow);
        }
    };
    // A click on a message notification opens its conversation, as a toast does.
    platform.onMessageNotificationActivated = [&handlers](const QString& id, const QString& type) {
        handlers.openConversation(id, type);
    };
    // Forwarded link arguments arrive through argumentReceived, which the interface reads from
    // ShellServices; here a second start only raises the window.
    QObject::connect(&instance, &SingleInstance::secondLaunch, &mainWindow,
                     [&mainWindow] { show_main_window(&mainWindow); });

    // Must come before setSource, since the singleton's create reads the bridge from this engine
    // property.
    ShellBridgeSingleton::setBridge(engine, bridge);
    // The tray and its panel exist before the interface can send its first tray command.
    std::unique_ptr<TrayController> tray;
    // On other flavours no tray controller is registered, so every tray command becomes a no-op.
    if (flavour == ShellFlavour::TrayDesktop) {
        tray = std::make_unique<TrayController>(
            platform, &engine,
            TrayController::Hooks{
                [&mainWindow] { show_main_window(&mainWindow); },
                [&bridge](const QString& window, const QString& event, const QJsonValue& payload) {
                    bridge->emitEvent(window, event, payload);
                }});
        handlers.setTrayController(tray.get());
        platform.onTrayOpenRequested = [&mainWindow] { show_main_window(&mainWindow); };
        platform.onTrayQuitRequested = [] { QCoreApplication::quit(); };
        // Focusing the main window stops the blink, whatever the interface does.
        QObject::connect(&mainWindow, &QWindow::activeChanged, tray.get(), [&mainWindow, t = tray.get()] {
            // activeChanged fires on deactivation too, so the alert is cleared only when the
            // window gains focus.
            if (mainWindow.isActive()) {
                t->setAlert(false);
            }
        });
    }
    // Holds raw pointers to locals of run; the interface must not keep them past the event loop.
    const ShellServices services{&*context, flavour,   bridge,      &links,   &process,
                                 &updater,  &platform, &mainWindow, &instance};
    // The installer is optional, and it runs before the root QML is loaded so that what it
    // registers is visible at load time.
    if (options.installInterface) {
        options.installInterface(engine, services);
    }

    QObject::connect(&mainWindow, &MainWindow::firstFrameSwapped, &app, [] {
        const double ms = millisecondsSinceProcessStart();
        qCInfo(lcShell) << "first frame after" << qRound(ms) << "ms";
        // With the measurement flag, the rounded milliseconds are printed and flushed, and the app
        // quits right after its first frame.
        if (wantsStartupMeasurement()) {
            fprintf(stdout, "startup-ms %.0f\n", ms);
            fflush(stdout);
            QCoreApplication::quit();
        }
    });
    mainWindow.setSource(options.interfaceRoot);
    // Load errors are only logged; the window is still shown.
    if (mainWindow.status() == QQuickView::Error) {
        for (const auto& error : mainWindow.errors()) {
            qCCritical(lcShell) << "interface failed to load:" << error.toString();
        }
    }
    mainWindow.show();

    const int status = app.exec();
    qCInfo(lcShell) << "exiting with status" << status;
    // Logging shuts down after the loop ends, so the exit status line is still written.
    shutdownLogging();
    return status;
}

} // namespace kiwa::shell
