/*
 * Holds the sticker catalogue the sticker page shows and turns it into the variant maps the page
 * reads. The constructor installs the preset catalogue, hydrate() swaps in the stored copy once,
 * and ensureLoaded() or refresh() ask the service through fetchDefault. replace() is the one place
 * that sets the catalogue, rebuilds the page's groups and emits catalogChanged, so every state
 * property notifies through that signal.
 */
#include "messaging/stickers/meme_catalog_store.h"

#include "core/fire_and_forget.h"
#include "core/kv_store.h"
#include "messaging/stickers/meme_catalog.h"

#include <QPointer>

namespace kiwa::messaging {

using namespace Qt::StringLiterals;

QVariantMap memeToVariant(const core::MemeCatalogItem& meme) {
    // Any source other than CUSTOM, including none, is reported as PRESET. Only custom stickers
    // get their cache key from customMemeCacheKey; the others keep the key they carry, or an empty
    // string.
    const bool custom = meme.source.value_or(QString()) == CUSTOM_MEME_SOURCE;
    return {{u"id"_s, meme.id},
            {u"url"_s, meme.url},
            {u"image"_s, memeImageSource(meme.url)},
            {u"source"_s, custom ? QString(CUSTOM_MEME_SOURCE) : QString(PRESET_MEME_SOURCE)},
            {u"cacheKey"_s,
             custom ? customMemeCacheKey(meme.id, meme.cacheKey) : meme.cacheKey.value_or(QString())},
            {u"animated"_s, meme.mediaType.value_or(QString()) == "image/gif"_L1 ||
                                meme.mediaKind.value_or(QString()) == "MOTION"_L1}};
}

QVariantMap memeGroupToVariant(const core::MemeCatalogGroup& group) {
    QVariantList memes;
    for (const core::MemeCatalogItem& meme : group.memes)
        memes.append(memeToVariant(meme));
    const QString icon = group.iconUrl.value_or(QString());
    return {{u"id"_s, group.id},
            {u"name"_s, group.name},
            {u"icon"_s, icon.isEmpty() ? QString() : memeGroupIconSource(icon)},
            {u"custom"_s, group.custom.value_or(false)},
            {u"memes"_s, memes}};
}

MemeCatalogStore::MemeCatalogStore(MemeCatalogStoreDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    replace(presetMemeCatalog(), false);
}

void MemeCatalogStore::replace(MemeCatalog catalog, bool fromRemote) {
    m_catalog = std::move(catalog);
    m_fromRemote = fromRemote;
    m_groups.clear();
    // Custom groups stay in m_catalog, so catalog() still returns them; only the page's groups
    // leave them out.
    for (const core::MemeCatalogGroup& group : m_catalog) {
        // The user's own group has its own tab, fed by the custom sticker list.
        if (!group.custom.value_or(false))
            m_groups.append(memeGroupToVariant(group));
    }
    Q_EMIT catalogChanged();
}

bool MemeCatalogStore::hydrate() {
    if (m_hydrated)
        return false;
    // Set before reading, so a missing or unparsable stored copy is never read again. The signal
    // still fires so the hydrated property updates.
    m_hydrated = true;
    std::optional<MemeCatalog> stored;
    if (m_deps.storage) {
        if (const auto text = m_deps.storage->getItemOrIgnore(MEME_CATALOG_STORAGE_KEY))
            stored = parseStoredMemeCatalog(*text);
    }
    if (!stored) {
        Q_EMIT catalogChanged();
        return false;
    }
    replace(std::move(*stored), true);
    return true;
}

void MemeCatalogStore::ensure() {
    core::fireAndForget(ensureLoaded(), u"sticker catalogue"_s);
}

QCoro::Task<void> MemeCatalogStore::ensureLoaded() {
    QPointer<MemeCatalogStore> self(this);
    const bool usedStored = hydrate();
    // A used stored copy, an earlier remote catalogue, an earlier attempt or a running fetch each
    // skip the request, so this path asks the service at most once per run.
    if (usedStored || m_fromRemote || m_remoteTried || m_fetching)
        co_return;
    m_remoteTried = true;
    co_await fetchDefault(self);
}

QCoro::Task<void> MemeCatalogStore::refresh() {
    QPointer<MemeCatalogStore> self(this);
    hydrate();
    // Unlike ensureLoaded, an earlier attempt or a remote catalogue does not stop this request;
    // only a running fetch does.
    if (m_fetching)
        co_return;
    m_remoteTried = true;
    co_await fetchDefault(self);
}

QCoro::Task<bool> MemeCatalogStore::fetchDefault(QPointer<MemeCatalogStore> self) {
    if (!self->m_deps.listDefaultMemes)
        co_return false;
    self->m_fetching = true;
    core::Result<MemeCatalog> answer = co_await self->m_deps.listDefaultMemes();
    // The store may be destroyed while the request runs; the QPointer is null then, and nothing is
    // touched.
    if (!self)
        co_return false;
    self->m_fetching = false;
    // A failure or an empty answer leaves the catalogue and the stored copy as they were, but the
    // signal still fires.
    if (!answer.ok() || answer->isEmpty()) {
        Q_EMIT self->catalogChanged();
        co_return false;
    }
    if (self->m_deps.storage)
        self->m_deps.storage->setItemOrIgnore(MEME_CATALOG_STORAGE_KEY, serializeMemeCatalog(*answer));
    self->replace(std::move(answer).value(), true);
    co_return true;
}

} // namespace kiwa::messaging
