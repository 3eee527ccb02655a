#pragma once

// The built-in sticker catalogue and the rules around catalogues: which urls have a picture shipped
// with the application, how a stored catalogue is read back, and which message a failed addition
// of a custom sticker shows.
//
//   presetMemeCatalog()                       // two groups, 14 + 24 stickers
//   memeImageSource(meme.url)                 // "embedded:/art/stickers/03_laugh.png" or the url
//   getCustomMemeAddErrorMessageKey(u"prepare"_s, error)   // "chat.customMemeMotionTooLarge"

#include "core/records.h"
#include "core/result.h"

#include <QList>
#include <QString>
#include <optional>

namespace kiwa::messaging {

// Where the product's sticker files live. The preset catalogue's urls point here; the service's
// default catalogue uses the same urls, so its stickers come from the pictures shipped with us.
inline constexpr QLatin1String MEME_FILE_HOST{"https://memes.kiwa.chat"};
// The last catalogue fetched from the service.
inline constexpr QLatin1String MEME_CATALOG_STORAGE_KEY{"@kiwa/meme_catalog_v1"};
inline constexpr QLatin1String CUSTOM_MEME_SOURCE{"CUSTOM"};
inline constexpr QLatin1String PRESET_MEME_SOURCE{"PRESET"};

// The preset catalogue shipped with the application: "default-1" (ids 1-14) and "default-2" (15-38).
const QList<core::MemeCatalogGroup>& presetMemeCatalog();

bool isBundledMemeUrl(const QString& url);
// The shipped picture for a sticker or group-icon url, else the url itself.
QString memeImageSource(const QString& url);
QString memeGroupIconSource(const QString& url);

// A stored catalogue, when it parses and is not empty.
std::optional<QList<core::MemeCatalogGroup>> parseStoredMemeCatalog(const QString& stored);
QString serializeMemeCatalog(const QList<core::MemeCatalogGroup>& catalog);

// The cache key of a custom sticker: the one it carries, else "custom-meme:" + id.
QString customMemeCacheKey(qint64 memeId, const std::optional<QString>& given = std::nullopt);

// The i18n key for a failed addition at `stage` ("prepare", "create-session", "upload", "complete",
// "clone"). Only prepare, create-session and complete are read closer; everything else is the
// general message.
QString getCustomMemeAddErrorMessageKey(const QString& stage, const core::Error& error);

} // namespace kiwa::messaging
