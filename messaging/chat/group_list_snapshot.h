#pragma once

// The signed-in user's last group list on disk, next to their message cache, so a start without a
// network shows the conversation list as it was. Written whole (atomically) whenever the list
// changes; a file that cannot be read or parsed reads as no list: the service holds the truth.

#include "messaging/conversations/conversation_group.h"

#include <QList>
#include <QString>
#include <optional>

namespace kiwa::messaging {

// "<cache folder>/messages_<user>.groups.json" (the cache folder's default when `folder` is empty).
QString groupListSnapshotPath(const QString& userNo, const QString& folder = QString());
std::optional<QList<ConversationGroup>> loadGroupListSnapshot(const QString& path);
bool saveGroupListSnapshot(const QString& path, const QList<ConversationGroup>& groups);
// True when no file is left.
bool removeGroupListSnapshot(const QString& path);

} // namespace kiwa::messaging
