/*
 * Holds selection mode and the picked ids in pick order; each change emits changed, and toggle
 * refuses a new pick once the count reaches the limit given at construction.
 */
#include "message_selection.h"

namespace kiwa::messaging {

MessageSelection::MessageSelection(int limit, QObject* parent)
    : QObject(parent)
    , m_limit(limit) {}

void MessageSelection::begin(const QString& messageId) {
    m_active = true;
    m_ids.clear();
    if (!messageId.isEmpty())
        m_ids.append(messageId);
    Q_EMIT changed();
}

bool MessageSelection::toggle(const QString& messageId) {
    if (m_ids.removeOne(messageId)) {
        Q_EMIT changed();
        return true;
    }
    // With a limit of 50 and 50 picked, a 51st pick is refused while unpicking still works.
    if (m_ids.size() >= m_limit) {
        Q_EMIT notice(QStringLiteral("chat.selectLimitReached"), m_limit);
        return false;
    }
    m_active = true;
    m_ids.append(messageId);
    Q_EMIT changed();
    return true;
}

void MessageSelection::end() {
    if (!m_active && m_ids.isEmpty())
        return;
    m_active = false;
    m_ids.clear();
    Q_EMIT changed();
}

} // namespace kiwa::messaging
