#pragma once

// Where the shells screens lead (the wallet, buying, the purchase history, the Missions tab), with the
// analytics of each entry. Views call these; only the router moves screens.

#include <QObject>

namespace kiwa::core {
class Analytics;
class Navigator;
} // namespace kiwa::core

namespace kiwa::economy {

class ShellRoutes : public QObject {
    Q_OBJECT
public:
    ShellRoutes(core::Navigator& navigator, core::Analytics* analytics, QObject* parent = nullptr);

    // entry: "space", "missions" or "me".
    Q_INVOKABLE void openWallet(const QString& entry);
    Q_INVOKABLE void openRecharge(const QString& source, const QString& preselect = {});
    Q_INVOKABLE void openRecords();
    Q_INVOKABLE void openMissions();
    Q_INVOKABLE void track(const QString& event, const QVariantMap& props);

private:
    core::Navigator& m_navigator;
    core::Analytics* m_analytics;
};

} // namespace kiwa::economy
