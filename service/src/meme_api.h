#pragma once
// Stickers: the preset catalogue, each user's custom group, and the resolution of a
// sticker send ({source, memeId}) into the full payload.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kiwa::service {

class Database;

class MemeCatalog {
public:
    explicit MemeCatalog(Database& db) : db_(db) {}

    QJsonArray defaultGroups(const QString& baseUrl) const;
    QJsonArray allGroups(const QString& userNo, const QString& baseUrl) const;
    // The sticker payload for a send; throws 400 for an unknown sticker.
    QJsonObject resolveSticker(const QString& source, qint64 memeId, const QString& baseUrl) const;
    QJsonObject customJson(qint64 memeId, const QString& baseUrl) const;

    // Where the preset stickers' files live (the clients ship the same pictures and show their own).
    static inline const QString kFileHost = QStringLiteral("https://memes.kiwa.chat");
    static qint64 presetCount();
    static bool isPreset(qint64 id) { return id >= 1 && id <= presetCount(); }
    // "03_laugh.png"
    static QString presetFilename(qint64 id);

private:
    Database& db_;
};

}  // namespace kiwa::service
