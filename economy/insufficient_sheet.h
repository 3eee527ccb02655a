#pragma once

// The insufficient-shells sheet that the home editor, gifts and divination raise: what it shows
// (shortfall, source, whether buying is offered) and where its buttons lead. The sheet itself is the
// QML component RechargeInsufficientSheet, shown by the window that hosts it while `visible` holds.

#include "core/text_lookup.h"

#include <QObject>
#include <functional>

namespace kiwa::core {
class Analytics;
class Navigator;
} // namespace kiwa::core

namespace kiwa::economy {

class InsufficientShellsSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(qint64 shortfall READ shortfall NOTIFY changed)
    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(bool canRecharge READ canRecharge NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
public:
    InsufficientShellsSheet(core::Navigator& navigator, core::TextLookup translate,
                            core::Analytics* analytics, QObject* parent = nullptr);

    bool visible() const { return m_visible; }
    qint64 shortfall() const { return m_shortfall; }
    QString source() const { return m_source; }
    bool canRecharge() const { return m_canRecharge; }
    QString subtitle() const;

    // source: "furniture", "divination" or "gift". onNavigate runs before a button's navigation.
    void show(qint64 shortfall, const QString& source, bool canRecharge = true,
              std::function<void()> onClose = {}, std::function<void()> onNavigate = {});
    Q_INVOKABLE void open(qint64 shortfall, const QString& source, bool canRecharge = true);
    Q_INVOKABLE void close();
    // The sheet's buttons: "recharge" or "missions". The sheet closes; `navigateAfterClose()` is called
    // by the view once its closing animation finished.
    Q_INVOKABLE void choose(const QString& cta);
    Q_INVOKABLE void navigateAfterClose();

Q_SIGNALS:
    void changed();

private:
    core::Navigator& m_navigator;
    core::TextLookup m_translate;
    core::Analytics* m_analytics;
    bool m_visible = false;
    qint64 m_shortfall = 0;
    QString m_source;
    bool m_canRecharge = true;
    QString m_pendingCta;
    std::function<void()> m_onClose, m_onNavigate;
};

} // namespace kiwa::economy
