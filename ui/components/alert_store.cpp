/*
 * Holds the state of one alert dialog for QML. showAlert replaces whatever is showing, press
 * closes the dialog and then runs the chosen button's action, and buttons exposes each button's
 * text and style but not its action.
 */
#include "alert_store.h"

#include <QVariantMap>

namespace kiwa::components {

AlertStore::AlertStore(std::function<QString()> okText, QObject* parent)
    : QObject(parent)
    , m_okText(std::move(okText)) {}

void AlertStore::showAlert(const QString& title, const QString& message, QList<AlertButton> buttons) {
    // An alert always has at least one button; the default one has no style and no action.
    if (buttons.isEmpty()) {
        buttons.append({m_okText ? m_okText() : QStringLiteral("OK"), QString(), {}});
    }
    m_title = title;
    m_message = message;
    m_buttons = std::move(buttons);
    m_open = true;
    Q_EMIT changed();
}

void AlertStore::press(int index) {
    // Presses on a closed alert or with an out-of-range index are ignored, for example a second
    // tap after closing.
    if (!m_open || index < 0 || index >= m_buttons.size()) {
        return;
    }
    // The action is copied out before clearing destroys the stored function; because it runs after
    // the close, it may open a new alert.
    auto action = m_buttons.at(index).onPress;
    m_open = false;
    m_buttons.clear();
    Q_EMIT changed();
    if (action) {
        action();
    }
}

QVariantList AlertStore::buttons() const {
    QVariantList out;
    for (const auto& button : m_buttons) {
        out.append(
            QVariantMap{{QStringLiteral("text"), button.text}, {QStringLiteral("style"), button.style}});
    }
    return out;
}

} // namespace kiwa::components
