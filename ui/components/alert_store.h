#pragma once

#include <QObject>
#include <QVariantList>
#include <functional>
#include <optional>

namespace kiwa::components {

struct AlertButton {
    QString text;
    QString style; // "cancel", "destructive" or "" (default)
    std::function<void()> onPress;
};

// At most one alert dialog. Pressing a button closes the dialog first, then runs its action.
class AlertStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY changed)
public:
    // `okText` is the text of the button an alert without buttons gets.
    explicit AlertStore(std::function<QString()> okText, QObject* parent = nullptr);

    void showAlert(const QString& title, const QString& message, QList<AlertButton> buttons = {});
    Q_INVOKABLE void press(int index);
    // An alert with the one default button, from the interface.
    Q_INVOKABLE void show(const QString& title, const QString& message = QString()) {
        showAlert(title, message);
    }

    bool visible() const { return m_open; }
    // An empty title shows the message in its place.
    QString title() const { return m_title.isEmpty() ? m_message : m_title; }
    QString message() const { return m_title.isEmpty() ? QString() : m_message; }
    QVariantList buttons() const;

Q_SIGNALS:
    void changed();

private:
    std::function<QString()> m_okText;
    bool m_open = false;
    QString m_title;
    QString m_message;
    QList<AlertButton> m_buttons;
};

} // namespace kiwa::components
