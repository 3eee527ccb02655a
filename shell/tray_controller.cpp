/*
 * Owns the tray icon and the preview panel and joins them to the free functions of the alert and
 * preview code. The constructor renders both icon images and builds the panel window only when a
 * QML engine is given. It fills one TrayPanelContext whose callbacks lead back into the platform,
 * the blink and the hooks. Pointer and click events from the platform pass through openPanel,
 * which marks whether the panel may take the focus before the preview data goes out. Losing
 * activation or pressing Escape in a click-opened panel hides it again.
 */
#include "tray_controller.h"

#include "embedded_files.h"
#include "platform/platform.h"
#include "shell_bridge.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickView>
#include <QSvgRenderer>

namespace kiwa::shell {

// The "tray-preview" window: borderless, transparent, kept out of the taskbar. Shown on hover it
// leaves the focus where it is; opened by a click it takes the focus, so that Escape and a click
// elsewhere close it.
class TrayController::PanelView : public PanelWindow {
public:
    explicit PanelView(QQmlEngine* engine)
        : view(engine, nullptr) {
        view.setObjectName(QStringLiteral("tray-preview"));
        view.setTitle(QStringLiteral("tray-preview"));
        view.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                      Qt::NoDropShadowWindowHint);
        view.setColor(Qt::transparent);
        view.setResizeMode(QQuickView::SizeViewToRootObject);
    }

    // The page is loaded the first time the panel is wanted, which keeps it off the start-up path.
    void ensureLoaded() {
        // An empty source means nothing has been loaded yet, so the QML file is set only on the
        // first call.
        if (view.source().isEmpty()) {
            view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kiwa/Shell/panel/TrayPreview.qml")));
        }
    }

    std::optional<double> scaleFactor() const override {
        const double ratio = view.devicePixelRatio();
        // A ratio of zero or less is reported as unknown, and callers then use 1.0.
        return ratio > 0 ? std::optional<double>(ratio) : std::nullopt;
    }
    void resizeLogical(double width, double height) override { view.resize(qRound(width), qRound(height)); }
    void movePhysical(int x, int y) override {
        // Qt places windows in device-independent pixels.
        const double ratio = scaleFactor().value_or(1.0);
        view.setPosition(qRound(x / ratio), qRound(y / ratio));
    }
    void show() override {
        view.show();
        // takeFocus is read here, so it must already hold the right value; openPanel sets it
        // before the preview data that leads to this show goes out.
        if (takeFocus) {
            view.requestActivate();
        }
    }
    void hide() override { view.hide(); }

    QQuickView view;
    bool takeFocus = false; // opened by a click
};

TrayController::TrayController(Platform& platform, QQmlEngine* engine, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_platform(platform)
    , m_poster(std::make_shared<GuiPoster>(this))
    , m_alert(std::make_shared<TrayAlertState>()) {
    m_alert->normal_icon = renderIcon(QStringLiteral("/icons/kiwa.svg"), 64);
    m_alert->alert_icon = renderIcon(QStringLiteral("/icons/kiwa-alert.svg"), 64);
    // Called from tasks that set_tray_icon_on_main posts to the GUI thread.
    m_alert->setTrayImage = [this](const QImage& image) { m_platform.setTrayImage(image); };

    if (engine != nullptr) {
        m_view = std::make_shared<PanelView>(engine);
        // onPanelActiveChanged uses m_view without a null check; it can only fire through this
        // connection, which exists only when the window does.
        m_view->view.installEventFilter(this);
        connect(&m_view->view, &QWindow::activeChanged, this, &TrayController::onPanelActiveChanged);
    }
    m_panel.app = m_poster;
    m_panel.state = std::make_shared<TrayPreviewState>();
    m_panel.panel = m_view;
    // Captures this; the panel commands reach the blink only through this callback.
    m_panel.stopBlink = [this] { set_tray_alert(m_poster, m_alert, false); };
    m_panel.showMainWindow = hooks.showMainWindow;
    auto emitEvent = hooks.emitEvent;
    m_panel.emitOpenConversation = [emitEvent](const QJsonValue& payload) {
        if (emitEvent) {
            emitEvent(QStringLiteral("main"), QString::fromLatin1(EVENT_OPEN_CONVERSATION), payload);
        }
    };
    m_panel.emitPreviewData = [emitEvent](const QJsonValue& payload) {
        if (emitEvent) {
            emitEvent(QStringLiteral("tray-preview"), QString::fromLatin1(EVENT_TRAY_PREVIEW_DATA), payload);
        }
    };

    m_platform.onTrayActivated = [this](std::optional<QRectF> rect) { trayClicked(rect); };
    m_platform.createTrayIcon(m_alert->normal_icon, QStringLiteral("Kiwa"));
}

TrayController::~TrayController() {
    // Lets a running blink thread leave its loop at its next check.
    m_alert->blinking->store(false);
    m_poster->detach();
    // The callback captures this and must not run once the controller is gone.
    m_platform.onTrayActivated = nullptr;
}

void TrayController::ensurePanelLoaded() {
    if (m_view) {
        m_view->ensureLoaded();
    }
}

QQuickView* TrayController::panelView() const {
    return m_view ? &m_view->view : nullptr;
}

void TrayController::setAlert(bool alert) {
    set_tray_alert(m_poster, m_alert, alert);
}

void TrayController::setNormalIcon(const QImage& image) {
    m_alert->normal_icon = image;
    // While the icon blinks, the blink thread's posted tasks read normal_icon at each off phase,
    // so the new image appears then without breaking the alternation.
    if (!m_alert->blinking->load()) {
        m_platform.setTrayImage(image);
    }
}

void TrayController::onPanelActiveChanged() {
    // Only a panel opened by a click is hidden here. The visibility test ignores the deactivation
    // that follows a hide.
    if (m_view->takeFocus && !m_view->view.isActive() && m_view->view.isVisible()) {
        hide_panel(m_panel); // the user went elsewhere
    }
}

bool TrayController::eventFilter(QObject* watched, QEvent* event) {
    if (m_view && watched == &m_view->view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        hide_panel(m_panel);
        // Returning true keeps the key from reaching the QML page.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TrayController::trayPointerEntered(const TrayRect& iconRect) {
    openPanel(iconRect, false);
}

void TrayController::openPanel(const TrayRect& iconRect, bool byClick) {
    ensurePanelLoaded();
    if (m_view) {
        // Set before tray_pointer_entered, so the show that follows the preview data knows whether
        // to activate the window.
        m_view->takeFocus = byClick;
    }
    tray_pointer_entered(m_panel, iconRect);
}

void TrayController::trayPointerLeft() {
    tray_pointer_left(m_panel);
}

void TrayController::trayClicked(std::optional<QRectF> iconRect) {
    // A second click while the panel is up closes it, so the icon acts as a toggle.
    if (m_view && m_view->view.isVisible()) {
        hide_panel(m_panel);
        return;
    }
    // Some tray hosts do not tell where the icon is; the pointer is on it when it is clicked.
    const QRectF rect = iconRect.value_or(QRectF(QCursor::pos(), QSizeF(1, 1)));
    // With the 1 by 1 fallback, placePanel puts the panel's bottom-right corner at the pointer.
    openPanel(LogicalRect{rect.x(), rect.y(), rect.width(), rect.height()}, true);
    // No hover comes from the icon: unless the pointer reaches the panel, it goes away by itself.
    schedule_panel_hide(m_panel, m_panel.state->generation->load(), PANEL_CLICK_GRACE);
}

QImage TrayController::renderIcon(const QString& embeddedKey, int size) {
    // A premultiplied ARGB image filled with transparency, so a missing embedded file still gives
    // a blank image of the requested size.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const auto bytes = EmbeddedFiles(builtInEmbeddedTable()).readExact(embeddedKey);
    if (bytes) {
        QSvgRenderer renderer(*bytes);
        QPainter painter(&image);
        // The SVG is drawn across the whole square, whatever its own size.
        renderer.render(&painter);
    }
    return image;
}

} // namespace kiwa::shell
