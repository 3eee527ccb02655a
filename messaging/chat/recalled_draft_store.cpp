/*
 * Keeps recalled texts in memory, keyed by user and message id, with one clock timer per entry
 * that drops it when the re-edit window ends. keep, hydrate and expire each write the whole map
 * back to storage after changing it. hydrate reads storage only once, until reset clears the flag;
 * followUser calls reset when the user changes. Every change to the map emits entriesChanged, and
 * hydrate and reset emit hydratedChanged.
 */
#include "recalled_draft_store.h"

#include "kv_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <cmath>

namespace kiwa::messaging {

RecalledDraftStore::RecalledDraftStore(core::KvStore* kv, core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_kv(kv)
    , m_clock(clock) {}

RecalledDraftStore::~RecalledDraftStore() {
    // Timers left running would call back into a destroyed store, so all of them are cleared
    // first.
    cancelTimers();
}

QString RecalledDraftStore::keyFor(const QString& messageId) const {
    return m_userNo + QLatin1Char(':') + messageId;
}

void RecalledDraftStore::followUser(const QString& userNo) {
    if (userNo == m_userNo)
        return;
    m_userNo = userNo;
    reset();
}

void RecalledDraftStore::keep(const QString& messageId, const QString& text) {
    // Without a user no key can be formed, and empty or blank texts are not kept.
    if (m_userNo.isEmpty() || messageId.isEmpty() || text.trimmed().isEmpty())
        return;
    // Read storage first, so writing back does not drop what an earlier run kept there.
    hydrate();
    const QString key = keyFor(messageId);
    const qint64 now = m_clock.now();
    m_entries.insert(key, RecalledDraft{text, now});
    persist();
    arm(key, now);
    Q_EMIT entriesChanged();
}

QString RecalledDraftStore::read(const QString& messageId) const {
    if (m_userNo.isEmpty())
        return QString();
    auto it = m_entries.constFind(keyFor(messageId));
    // read looks only at memory and never hydrates. The window is checked here as well as by the
    // timer, so an entry whose timer has not fired yet still reads as "" once 300000 ms have
    // passed.
    if (it == m_entries.cend() || m_clock.now() - it->recalledAt >= RECALL_REEDIT_WINDOW_MS)
        return QString();
    return it->text;
}

void RecalledDraftStore::hydrate() {
    if (m_hydrated)
        return;
    m_hydrated = true;
    const qint64 now = m_clock.now();
    const std::optional<QString> stored =
        m_kv ? m_kv->getItemOrIgnore(QString(RECALLED_DRAFTS_KEY)) : std::nullopt;
    const QJsonObject object = stored ? QJsonDocument::fromJson(stored->toUtf8()).object() : QJsonObject();
    bool added = false;
    // Keys from storage are not filtered by user, so other users' entries are loaded too and
    // survive the write back below.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Entries already in memory win over storage, e.g. a text kept before hydrate ran.
        if (m_entries.contains(it.key()))
            continue;
        const QJsonObject item = it.value().toObject();
        const QJsonValue text = item.value(QStringLiteral("text"));
        const QJsonValue at = item.value(QStringLiteral("recalledAt"));
        if (!text.isString() || text.toString().isEmpty() || !at.isDouble() || !std::isfinite(at.toDouble()))
            continue;
        const qint64 recalledAt = qint64(at.toDouble());
        // Drops entries older than the window and entries dated more than one window after now.
        // E.g. with now 1000000, recalledAt 600000 is 400000 old and dropped, while 800000 is
        // kept.
        if (now - recalledAt >= RECALL_REEDIT_WINDOW_MS || recalledAt > now + RECALL_REEDIT_WINDOW_MS)
            continue;
        m_entries.insert(it.key(), RecalledDraft{text.toString(), recalledAt});
        arm(it.key(), recalledAt);
        added = true;
    }
    // Writing back even when nothing was added clears expired and malformed entries out of
    // storage.
    persist();
    Q_EMIT hydratedChanged();
    if (added)
        Q_EMIT entriesChanged();
}

QStringList RecalledDraftStore::reeditableMessageIds() const {
    QStringList ids;
    const QString prefix = m_userNo + QLatin1Char(':');
    if (m_userNo.isEmpty())
        return ids;
    // The map can hold other users' entries loaded from storage, so only keys with this user's
    // prefix count. The ids are sorted so the list does not depend on hash order.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.key().startsWith(prefix))
            ids.append(it.key().mid(prefix.size()));
    ids.sort();
    return ids;
}

void RecalledDraftStore::reset() {
    cancelTimers();
    const bool hadEntries = !m_entries.isEmpty();
    m_entries.clear();
    if (m_hydrated) {
        m_hydrated = false;
        Q_EMIT hydratedChanged();
    }
    if (hadEntries)
        Q_EMIT entriesChanged();
}

void RecalledDraftStore::arm(const QString& key, qint64 recalledAt) {
    // Rearming a key drops its old timer first, so one key never has two.
    if (auto old = m_timers.take(key))
        m_clock.clearTimeout(old);
    // Time left in the window: e.g. a text recalled 120000 ms ago leaves 180000 ms.
    const qint64 left = recalledAt + RECALL_REEDIT_WINDOW_MS - m_clock.now();
    // The QPointer makes a timer that fires after the store is gone do nothing.
    QPointer<RecalledDraftStore> self(this);
    m_timers.insert(key, m_clock.setTimeout(left, [self, key] {
        if (self)
            self->expire(key);
    }));
}

void RecalledDraftStore::expire(const QString& key) {
    m_timers.remove(key);
    // A key already removed, e.g. by reset, leaves storage and the signals untouched.
    if (!m_entries.remove(key))
        return;
    persist();
    Q_EMIT entriesChanged();
}

void RecalledDraftStore::persist() {
    if (!m_kv)
        return;
    QJsonObject object;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QJsonObject item;
        item.insert(QStringLiteral("text"), it->text);
        item.insert(QStringLiteral("recalledAt"), double(it->recalledAt));
        object.insert(it.key(), item);
    }
    m_kv->setItemOrIgnore(QString(RECALLED_DRAFTS_KEY),
                          QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void RecalledDraftStore::cancelTimers() {
    for (core::TimerId id : std::as_const(m_timers))
        m_clock.clearTimeout(id);
    m_timers.clear();
}

} // namespace kiwa::messaging
