#pragma once

// Whether a server-driven launch popup may show, from its frequency and when it was last seen.
// The desktop's launch-popup host shows none, but the rule and its stored record are kept so that
// a build which does show them behaves as the phones do.

#include "local_storage_access.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

namespace kiwa::frame {

inline constexpr QLatin1String DEFAULT_POPUP_ID{"upgrade_popup"};
inline constexpr QLatin1String LAUNCH_POPUP_SEEN_STORAGE_KEY{"@kiwa/launch_popup_seen_v1"};

// Popup id → epoch milliseconds it was last seen.
using PopupSeenMap = QHash<QString, qint64>;

// The popup's `id`, or DEFAULT_POPUP_ID when it has none.
QString popupIdOf(const QJsonObject& popup);
// `forceAppear` → yes; "once" → never seen; "cooldown" → never seen or `hours` passed; else yes.
bool shouldShowByFrequency(const QJsonObject& popup, const PopupSeenMap& seen, qint64 nowMs);
// Entries that are not numbers are dropped; unreadable data counts as empty.
PopupSeenMap loadPopupSeen(const StorageAccess& storage);
// False when the record could not be written.
bool persistPopupShown(const StorageAccess& storage, const QString& id, qint64 atMs);

} // namespace kiwa::frame
