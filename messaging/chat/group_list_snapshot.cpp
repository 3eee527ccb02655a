/*
 * Reads and writes the group list as a versioned JSON file whose path is derived from the user's
 * message cache path. Loading gives nullopt for a missing, unparsable or wrong-version file and
 * skips single bad entries. Saving goes through QSaveFile, so a failed write leaves the old file
 * in place.
 */
#include "group_list_snapshot.h"

#include "core_log.h"
#include "messaging/cache/message_cache_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kiwa::messaging {

namespace {
constexpr int SNAPSHOT_VERSION = 1;
}

QString groupListSnapshotPath(const QString& userNo, const QString& folder) {
    QString path = MessageCacheDb::pathForUser(userNo, folder);
    const QLatin1String suffix(".sqlite");
    // E.g. a cache path ending "messages_x.sqlite" becomes "messages_x.groups.json"; a path
    // without the suffix just gets ".groups.json" appended.
    if (path.endsWith(suffix))
        path.chop(suffix.size());
    return path + QStringLiteral(".groups.json");
}

std::optional<QList<ConversationGroup>> loadGroupListSnapshot(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = doc.object();
    if (error.error != QJsonParseError::NoError ||
        root.value(QStringLiteral("version")).toInt() != SNAPSHOT_VERSION) {
        qCWarning(core::lcStorage).noquote() << "group list snapshot unreadable:" << path;
        return std::nullopt;
    }
    QList<ConversationGroup> groups;
    for (const QJsonValue& value : root.value(QStringLiteral("groups")).toArray()) {
        core::Result<ConversationGroup> group = groupSummarySchema.parse(value);
        // One broken entry does not cost the others.
        if (group.ok())
            groups.append(*group);
    }
    return groups;
}

bool saveGroupListSnapshot(const QString& path, const QList<ConversationGroup>& groups) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QJsonArray entries;
    for (const ConversationGroup& group : groups)
        entries.append(group.toJson());
    const QJsonObject root{{QStringLiteral("version"), SNAPSHOT_VERSION},
                           {QStringLiteral("groups"), entries}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(core::lcStorage).noquote() << "group list snapshot not written:" << path;
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    // Nothing replaces the file until commit succeeds, and its result is what the caller gets.
    return file.commit();
}

bool removeGroupListSnapshot(const QString& path) {
    // An absent file counts as removed.
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace kiwa::messaging
