#pragma once

// Texts of the user's own recalled messages, offered for re-editing for 5 minutes after the recall,
// also across a restart: kept as one JSON object under "@kiwa/recalled_drafts_v1", keyed by
// "<userNo>:<messageId>". Storage failures are ignored (the key-value store logs them).

#include "clock.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::messaging {

inline constexpr qint64 RECALL_REEDIT_WINDOW_MS = 300000;
inline constexpr QLatin1String RECALLED_DRAFTS_KEY{"@kiwa/recalled_drafts_v1"};

struct RecalledDraft {
    QString text;
    qint64 recalledAt = 0; // epoch ms
};

class RecalledDraftStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY hydratedChanged)
    Q_PROPERTY(QStringList reeditableMessageIds READ reeditableMessageIds NOTIFY entriesChanged)
public:
    // `kv` may be null (nothing persists); neither is owned.
    RecalledDraftStore(core::KvStore* kv, core::Clock& clock, QObject* parent = nullptr);
    ~RecalledDraftStore() override;

    const QHash<QString, RecalledDraft>& entries() const { return m_entries; }
    bool hydrated() const { return m_hydrated; }

    // The signed-in user number; a change empties the store (the next hydrate reads storage again).
    void followUser(const QString& userNo);

    // Keeps the recalled text of the current user's message for the re-edit window.
    Q_INVOKABLE void keep(const QString& messageId, const QString& text);
    // The kept text while the window lasts, else "".
    Q_INVOKABLE QString read(const QString& messageId) const;
    // Loads what storage holds (once per user), entries in memory winning, and writes the result back.
    Q_INVOKABLE void hydrate();
    // Message ids of the current user's entries.
    QStringList reeditableMessageIds() const;
    Q_INVOKABLE void reset();
    Q_INVOKABLE void invalidate() { reset(); }

Q_SIGNALS:
    void entriesChanged();
    void hydratedChanged();

private:
    QString keyFor(const QString& messageId) const;
    void arm(const QString& key, qint64 recalledAt);
    void expire(const QString& key);
    void persist();
    void cancelTimers();

    core::KvStore* m_kv;
    core::Clock& m_clock;
    QString m_userNo;
    QHash<QString, RecalledDraft> m_entries;
    QHash<QString, core::TimerId> m_timers;
    bool m_hydrated = false;
};

} // namespace kiwa::messaging
