/*
 * Keeps each saved avatar beside the service's avatar at save time, so the saved look stays drawn
 * until the service reports it. Entries live in one in-memory hash, filled lazily from a single
 * JSON value in the key-value store and rewritten whole after each change. avatar() both answers
 * and reconciles, and it emits entriesChanged when an entry moves. The editor's starting point
 * skips the hash and uses its own per-user key.
 */
#include "costume_memory.h"

#include "costume_value.h"
#include "kv_store.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace kiwa::costume {

using namespace Qt::StringLiterals;

namespace {

// A missing service value and an empty one both count as not known yet.
bool isKnown(const std::optional<QString>& service) {
    return service.has_value() && !service->isEmpty();
}

bool isMemoryTarget(const QString& target) {
    return target == u"ai"_s || target == u"me"_s;
}

// As a browser's encodeURIComponent, so the keys read the same wherever they were written.
QString encodeComponent(const QString& text) {
    // In both functions letters, digits and "-._~" stay unescaped; the extra set keeps "!'()*"
    // unescaped as well, as encodeURIComponent does.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!'()*")));
}

// A bare string reads as confirmed (v = base). An object needs a non-empty string "v", and a
// "base" that is null or not a string becomes nullopt. Anything else yields nothing and is skipped
// during hydration.
std::optional<CostumeEntry> entryFromJson(const QJsonValue& value) {
    if (value.isString())
        return CostumeEntry{value.toString(), value.toString()};
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue saved = object.value(u"v"_s);
    if (!saved.isString() || saved.toString().isEmpty())
        return std::nullopt;
    const QJsonValue base = object.value(u"base"_s);
    return CostumeEntry{saved.toString(),
                        base.isString() ? std::optional<QString>(base.toString()) : std::nullopt};
}

QJsonObject entryToJson(const CostumeEntry& entry) {
    return {{u"v"_s, entry.v}, {u"base"_s, entry.base ? QJsonValue(*entry.base) : QJsonValue()}};
}

} // namespace

std::optional<QString> resolveCostumeAvatar(const std::optional<CostumeEntry>& entry,
                                            const std::optional<QString>& service) {
    // Example with entry {v: "X", base: "O"}: service "O" gives "X", service "X" gives "X",
    // service "Y" gives "Y", and no service value gives "X". A nullopt base never matches, so any
    // differing service value wins.
    if (!entry)
        return isKnown(service) ? service : std::nullopt;
    if (!isKnown(service))
        return entry->v;
    if (*service == entry->v)
        return service;
    if (*service == entry->base)
        return entry->v; // the service has not caught up with the save yet
    return service;      // changed elsewhere
}

CostumeEntry reconcileCostumeEntry(const CostumeEntry& entry, const std::optional<QString>& service) {
    if (!isKnown(service))
        return entry;
    if (*service == entry.v)
        return CostumeEntry{entry.v, entry.v};
    if (*service == entry.base)
        return entry;
    // The entry adopts the service's value as both v and base, so from now on it agrees with the
    // service.
    return CostumeEntry{*service, *service};
}

QString costumeEditorInitialKey(const QString& userNo, const QString& target, const QString& spaceNo) {
    return QLatin1StringView(COSTUME_EDITOR_INITIAL_KEY) + u'/' + encodeComponent(userNo) + u'/' + target +
           u'/' + encodeComponent(spaceNo);
}

CostumeMemory::CostumeMemory(core::KvStore& kv, QObject* parent)
    : QObject(parent)
    , m_kv(kv) {}

void CostumeMemory::setUser(const QString& userNo) {
    m_userNo = userNo;
}

void CostumeMemory::hydrate() {
    if (m_hydrated || m_userNo.isEmpty())
        return;
    // The flag is set before reading, so a missing store value is not retried. Invalid JSON yields
    // an empty object and loads nothing. Entries of every user are loaded, because the user is
    // part of each key.
    m_hydrated = true;
    const std::optional<QString> text = m_kv.getItemOrIgnore(QLatin1StringView(COSTUME_FALLBACK_KEY));
    if (!text)
        return;
    const QJsonObject persisted = QJsonDocument::fromJson(text->toUtf8()).object();
    for (auto it = persisted.begin(); it != persisted.end(); ++it) {
        if (m_entries.contains(it.key()))
            continue;
        if (const auto entry = entryFromJson(it.value()))
            m_entries.insert(it.key(), *entry);
    }
}

QString CostumeMemory::entryKey(const QString& spaceNo, const QString& target) const {
    return m_userNo + u':' + target + u':' + spaceNo;
}

std::optional<CostumeEntry> CostumeMemory::entry(const QString& spaceNo, const QString& target) {
    if (m_userNo.isEmpty())
        return std::nullopt;
    hydrate();
    const auto it = m_entries.constFind(entryKey(spaceNo, target));
    return it == m_entries.constEnd() ? std::nullopt : std::optional<CostumeEntry>(*it);
}

void CostumeMemory::save(const QString& spaceNo, const QString& target, const QString& value,
                         const std::optional<QString>& base) {
    // Hydrating before the insert keeps the persisted entries of other keys in the hash, so the
    // following persist() does not drop them.
    if (m_userNo.isEmpty() || !isMemoryTarget(target) || value.isEmpty())
        return;
    hydrate();
    m_entries.insert(entryKey(spaceNo, target), CostumeEntry{value, base});
    persist();
    Q_EMIT entriesChanged();
}

std::optional<QString> CostumeMemory::avatar(const QString& spaceNo, const QString& target,
                                             const std::optional<QString>& service) {
    // The answer is resolved from the entry as read. Resolving from the reconciled entry gives the
    // same avatar in each case, so the reconciliation only changes what is stored.
    const std::optional<CostumeEntry> current = entry(spaceNo, target);
    if (current) {
        const CostumeEntry reconciled = reconcileCostumeEntry(*current, service);
        // Only a real change is written and signalled; repeated calls with the same service value
        // leave the store alone.
        if (reconciled != *current) {
            m_entries.insert(entryKey(spaceNo, target), reconciled);
            persist();
            Q_EMIT entriesChanged();
        }
    }
    return resolveCostumeAvatar(current, service);
}

std::optional<QString> CostumeMemory::loadLocalCostume(const QString& spaceNo, const QString& target) {
    const std::optional<CostumeEntry> current = entry(spaceNo, target);
    // An entry whose v does not decode as a costume yields nothing.
    if (!current || !isCostumeValue(current->v))
        return std::nullopt;
    return current->v;
}

std::optional<QString> CostumeMemory::loadCostumeEditorInitial(const QString& spaceNo,
                                                               const QString& target) {
    if (m_userNo.isEmpty())
        return std::nullopt;
    return m_kv.getItemOrIgnore(costumeEditorInitialKey(m_userNo, target, spaceNo));
}

void CostumeMemory::saveCostumeEditorInitial(const QString& spaceNo, const QString& target,
                                             const QString& value) {
    if (m_userNo.isEmpty() || value.isEmpty())
        return;
    m_kv.setItemOrIgnore(costumeEditorInitialKey(m_userNo, target, spaceNo), value);
}

void CostumeMemory::persist() {
    QJsonObject all;
    // Every entry is serialized each time, those of other users included.
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
        all.insert(it.key(), entryToJson(it.value()));
    m_kv.setItemOrIgnore(QLatin1StringView(COSTUME_FALLBACK_KEY),
                         QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

} // namespace kiwa::costume
