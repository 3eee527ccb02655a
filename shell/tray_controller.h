#pragma once

#include "tray_alert.h"
#include "tray_preview.h"

#include <QObject>
#include <memory>

class QQmlEngine;
class QQuickView;

namespace kiwa::shell {

class Platform;

// The tray of a tray desktop: the icon and its blink, the cached preview and the "tray-preview"
// panel window. Created at start-up before the interface can send its first tray command.
class TrayController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> showMainWindow;
        std::function<void(const QString& window, const QString& event, const QJsonValue& payload)> emitEvent;
    };

    // `engine` null: no panel window (tests of the icon alone).
    TrayController(Platform& platform, QQmlEngine* engine, Hooks hooks, QObject* parent = nullptr);
    ~TrayController() override;

    // The eight commands' tray half.
    void setAlert(bool alert);
    TrayPanelContext& panelContext() { return m_panel; }

    // Pointer entry/exit of the icon, for back-ends whose tray host reports them.
    void trayPointerEntered(const TrayRect& iconRect);
    void trayPointerLeft();
    // A click on the icon (Linux tray hosts report clicks, not hovering): show the panel, or hide
    // it when it is already up.
    void trayClicked(std::optional<QRectF> iconRect);

    // The images the icon alternates between; the normal one may carry the unread overlay.
    void setNormalIcon(const QImage& image);
    const TrayAlertStatePtr& alertState() const { return m_alert; }
    QQuickView* panelView() const;
    void ensurePanelLoaded();

    static QImage renderIcon(const QString& embeddedKey, int size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onPanelActiveChanged();
    void openPanel(const TrayRect& iconRect, bool byClick);
    Platform& m_platform;
    GuiPosterPtr m_poster;
    TrayAlertStatePtr m_alert;
    TrayPanelContext m_panel;
    class PanelView;
    std::shared_ptr<PanelView> m_view;
};

} // namespace kiwa::shell
