/*
 * Keeps one custom sticker list per environment and user as a compact JSON array in a key-value
 * store, under a key made of the prefix, the environment, a colon and the user number. The two
 * list helpers are pure: one moves an item to the front by id, the other drops every item with an
 * id. load, save and the insert and remove wrappers read the stored array, apply a helper and
 * write the whole list back, so each change rewrites one key. A stored value that cannot be parsed
 * or validated is deleted and read as an empty list.
 */
#include "messaging/stickers/custom_meme_list.h"

#include "core/kv_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kiwa::messaging {

using namespace Qt::StringLiterals;

// For example, environment "prod" and user "1001" give the prefix followed by "prod:1001".
QString customMemeStorageKey(const QString& environment, const QString& userNo) {
    return CUSTOM_MEME_STORAGE_PREFIX + environment + u':' + userNo;
}

CustomMemeList withCustomMemeFirst(CustomMemeList list, const core::CustomMemeCatalogItem& meme) {
    // removeIf drops every copy with the same id, so the result holds `meme` exactly once, at
    // index 0.
    list = withoutCustomMeme(std::move(list), meme.id);
    list.prepend(meme);
    return list;
}

CustomMemeList withoutCustomMeme(CustomMemeList list, qint64 memeId) {
    // An id that is not in the list leaves the list unchanged.
    list.removeIf([memeId](const core::CustomMemeCatalogItem& item) { return item.id == memeId; });
    return list;
}

namespace customMemeCatalogStore {

CustomMemeList load(core::KvStore& storage, const QString& environment, const QString& userNo) {
    const QString key = customMemeStorageKey(environment, userNo);
    const std::optional<QString> stored = storage.getItemOrIgnore(key);
    // A missing key reads as empty and leaves storage untouched; only a present but bad value is
    // removed below.
    if (!stored)
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isArray()) {
        // The schema is built once, on the first load, and reused by later calls.
        static const core::ListSchema<core::CustomMemeCatalogItem> listSchema(
            core::customMemeCatalogItemSchema);
        auto parsed = listSchema.parse(doc.array());
        if (parsed.ok())
            return std::move(parsed).value();
    }
    // Bad JSON, a non-array document and a schema failure all end here, so the next load does not
    // parse the same broken value again.
    storage.removeItemOrIgnore(key);
    return {};
}

void save(core::KvStore& storage, const QString& environment, const QString& userNo,
          const CustomMemeList& list) {
    QJsonArray array;
    for (const core::CustomMemeCatalogItem& item : list)
        array.append(item.toJson());
    storage.setItemOrIgnore(customMemeStorageKey(environment, userNo),
                            QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void clear(core::KvStore& storage, const QString& environment, const QString& userNo) {
    storage.removeItemOrIgnore(customMemeStorageKey(environment, userNo));
}

CustomMemeList insert(core::KvStore& storage, const QString& environment, const QString& userNo,
                      const core::CustomMemeCatalogItem& meme) {
    // A read-modify-write. A list that failed to load starts empty, so after the save the store
    // holds only this meme.
    CustomMemeList list = withCustomMemeFirst(load(storage, environment, userNo), meme);
    save(storage, environment, userNo, list);
    return list;
}

CustomMemeList remove(core::KvStore& storage, const QString& environment, const QString& userNo,
                      qint64 memeId) {
    // Saving happens even when memeId was absent, which rewrites the same list.
    CustomMemeList list = withoutCustomMeme(load(storage, environment, userNo), memeId);
    save(storage, environment, userNo, list);
    return list;
}

} // namespace customMemeCatalogStore

} // namespace kiwa::messaging
