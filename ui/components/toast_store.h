#pragma once

#include "clock.h"

#include <QObject>
#include <functional>

namespace kiwa::components {

inline constexpr qint64 TOAST_DEFAULT_DURATION_MS = 3000;

// One toast at a time. A new toast replaces the visible one and restarts the timer; a toast with an
// action is tappable, and a tap hides it before the action runs.
class ToastStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(bool tappable READ tappable NOTIFY changed)
    Q_PROPERTY(int bottomInset READ bottomInset WRITE setBottomInset NOTIFY changed)
public:
    explicit ToastStore(core::Clock& clock, QObject* parent = nullptr);

    void showToast(const QString& message, std::function<void()> onPress = {},
                   qint64 durationMs = TOAST_DEFAULT_DURATION_MS);
    Q_INVOKABLE void show(const QString& message) { showToast(message); }
    Q_INVOKABLE void press();
    Q_INVOKABLE void hide();

    QString message() const { return m_message; }
    bool visible() const { return m_visible; }
    bool tappable() const { return bool(m_onPress); }
    int bottomInset() const { return m_bottomInset; }
    void setBottomInset(int inset);

Q_SIGNALS:
    void changed();

private:
    core::Timer m_timer;
    QString m_message;
    bool m_visible = false;
    std::function<void()> m_onPress;
    int m_bottomInset = 0;
};

} // namespace kiwa::components
