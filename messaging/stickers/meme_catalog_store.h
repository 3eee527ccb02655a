#pragma once

// The sticker catalogue the sticker page shows: the built-in one until a catalogue from the service is
// known, the last one fetched kept under "@kiwa/meme_catalog_v1". The page calls ensure() when first
// shown (reads the stored copy once; asks the service only when there was none and nobody asked yet in
// this run); the root's catalogue sync calls refresh() once per sign-in, which replaces the stored copy
// with any non-empty answer.

#include "core/records.h"
#include "core/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <functional>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::messaging {

using MemeCatalog = QList<core::MemeCatalogGroup>;

struct MemeCatalogStoreDeps {
    core::KvStore* storage = nullptr;
    std::function<QCoro::Task<core::Result<MemeCatalog>>()> listDefaultMemes;
};

class MemeCatalogStore : public QObject {
    Q_OBJECT
    // [{id, name, icon, custom, memes: [{id, url, image, source, cacheKey, animated}]}]
    Q_PROPERTY(QVariantList groups READ groups NOTIFY catalogChanged)
    Q_PROPERTY(bool fromRemote READ fromRemote NOTIFY catalogChanged)
    Q_PROPERTY(bool remoteTried READ remoteTried NOTIFY catalogChanged)
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY catalogChanged)
public:
    explicit MemeCatalogStore(MemeCatalogStoreDeps deps, QObject* parent = nullptr);

    const MemeCatalog& catalog() const { return m_catalog; }
    QVariantList groups() const { return m_groups; }
    bool fromRemote() const { return m_fromRemote; }
    bool remoteTried() const { return m_remoteTried; }
    bool hydrated() const { return m_hydrated; }

    // Reads the stored catalogue once; true when it was used.
    bool hydrate();
    Q_INVOKABLE void ensure();
    QCoro::Task<void> ensureLoaded();
    // One unforced fetch: a non-empty answer replaces the catalogue and its stored copy; a failure or
    // an empty answer keeps what is shown. A fetch already running is joined, not repeated.
    QCoro::Task<void> refresh();
    bool fetching() const { return m_fetching; }

Q_SIGNALS:
    void catalogChanged();

private:
    static QCoro::Task<bool> fetchDefault(QPointer<MemeCatalogStore> self);
    void replace(MemeCatalog catalog, bool fromRemote);

    MemeCatalogStoreDeps m_deps;
    MemeCatalog m_catalog;
    QVariantList m_groups;
    bool m_fromRemote = false;
    bool m_remoteTried = false;
    bool m_hydrated = false;
    bool m_fetching = false;
};

// A group or sticker as the sticker page reads it.
QVariantMap memeGroupToVariant(const core::MemeCatalogGroup& group);
QVariantMap memeToVariant(const core::MemeCatalogItem& meme);

} // namespace kiwa::messaging
