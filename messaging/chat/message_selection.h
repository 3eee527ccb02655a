#pragma once

// The messages picked in selection mode, for deleting several at once. The service deletes at most
// IM_DELETE_FOR_ME_MAX_BATCH in one call, so picking one more is refused with a notice.

#include <QObject>
#include <QStringList>

namespace kiwa::messaging {

class MessageSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY changed)
public:
    explicit MessageSelection(int limit, QObject* parent = nullptr);

    bool active() const { return m_active; }
    int count() const { return int(m_ids.size()); }
    QStringList selectedIds() const { return m_ids; }
    Q_INVOKABLE bool isSelected(const QString& messageId) const { return m_ids.contains(messageId); }

    // Enters selection mode with `messageId` picked.
    Q_INVOKABLE void begin(const QString& messageId);
    // Picks or unpicks; false when picking would pass the limit (the notice is sent).
    Q_INVOKABLE bool toggle(const QString& messageId);
    Q_INVOKABLE void end();

Q_SIGNALS:
    void changed();
    // "chat.selectLimitReached" with the limit as {count}.
    void notice(const QString& key, int count);

private:
    int m_limit;
    bool m_active = false;
    QStringList m_ids;
};

} // namespace kiwa::messaging
