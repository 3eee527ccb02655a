#pragma once

// The user's own stickers as stored on this machine, one list per environment and user under
// "@kiwa/custom_meme_catalog_v1:<environment>:<user number>". Storage failures are ignored: the list
// is a copy of what the service holds.

#include "core/records.h"

#include <QList>
#include <QString>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::messaging {

using CustomMemeList = QList<core::CustomMemeCatalogItem>;

inline constexpr QLatin1String CUSTOM_MEME_STORAGE_PREFIX{"@kiwa/custom_meme_catalog_v1:"};

QString customMemeStorageKey(const QString& environment, const QString& userNo);

// Puts `meme` first, dropping an older copy with the same id.
CustomMemeList withCustomMemeFirst(CustomMemeList list, const core::CustomMemeCatalogItem& meme);
CustomMemeList withoutCustomMeme(CustomMemeList list, qint64 memeId);

namespace customMemeCatalogStore {
// A stored list that fails validation is deleted and read as absent (an empty list).
CustomMemeList load(core::KvStore& storage, const QString& environment, const QString& userNo);
void save(core::KvStore& storage, const QString& environment, const QString& userNo,
          const CustomMemeList& list);
void clear(core::KvStore& storage, const QString& environment, const QString& userNo);
CustomMemeList insert(core::KvStore& storage, const QString& environment, const QString& userNo,
                      const core::CustomMemeCatalogItem& meme);
CustomMemeList remove(core::KvStore& storage, const QString& environment, const QString& userNo,
                      qint64 memeId);
} // namespace customMemeCatalogStore

} // namespace kiwa::messaging
