/*
 * Serves the sticker HTTP endpoints and the MemeCatalog queries behind them. Preset stickers are
 * not stored: their ids, folders, captions and file names are computed from a fixed folder list,
 * and stickerGif paints their images on demand. Custom stickers live in custom_memes and get there
 * in three calls. upload-session records a meme_sessions row and returns a signed PUT URL. The PUT
 * checks signature, expiry, size and SHA-256 and stores the bytes in objects, and complete turns
 * the session into a custom_memes row. Clone adds a preset or an existing custom sticker to the
 * caller's list with no upload.
 */
#include "meme_api.h"

#include "common.h"
#include "database.h"
#include "media.h"
#include "router.h"
#include "service_app.h"
#include "tokens.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace kiwa::service {

namespace {
// Group id of the caller's own "Mine" group, which comes after the preset groups; those are
// numbered from 1.
const int kCustomGroupId = 99;

// The preset catalogue every client also ships: two folders on the sticker file host, ids running on
// from one folder into the next. The captions are part of the file names.
struct PresetFolder {
    const char* name;
    QList<const char*> captions;
};
const QList<PresetFolder>& presetFolders() {
    static const QList<PresetFolder> folders{
        {"default-1", {"hi", "love", "laugh", "cry", "angry", "sleepy", "wow", "ok", "thanks", "sorry", "shy", "party",
                       "think", "bye"}},
        {"default-2", {"sun", "palm", "wave", "shell", "starfish", "crab", "boat", "coconut", "fish", "lighthouse",
                       "volcano", "moon", "rainbow", "rain", "bubbles", "anchor", "treasure", "bottle", "flower",
                       "pineapple", "turtle", "whale", "umbrella", "sandcastle"}},
    };
    return folders;
}

// The folder a preset id lives in and its caption.
std::pair<QString, QString> presetPlace(qint64 id) {
    qint64 first = 1;
    for (const PresetFolder& folder : presetFolders()) {
        if (id < first + folder.captions.size())
            return {QString::fromLatin1(folder.name), QString::fromLatin1(folder.captions.at(id - first))};
        first += folder.captions.size();
    }
    return {};
}

// For id 3: kFileHost + "/default-1/03_laugh.png".
QString presetUrl(qint64 id) { return MemeCatalog::kFileHost + u'/' + presetPlace(id).first + u'/' + MemeCatalog::presetFilename(id); }

QJsonObject presetJson(qint64 id) {
    return {{u"id"_s, id},
            {u"filename"_s, MemeCatalog::presetFilename(id)},
            {u"url"_s, presetUrl(id)},
            {u"mediaKind"_s, u"STATIC_IMAGE"_s}};
}
}  // namespace

QString MemeCatalog::presetFilename(qint64 id) {
    // Pads the id to at least two digits: 3 gives "03_laugh.png" and 15 gives "15_sun.png".
    return u"%1_%2.png"_s.arg(id, 2, 10, QLatin1Char('0')).arg(presetPlace(id).second);
}

qint64 MemeCatalog::presetCount() {
    qint64 count = 0;
    // 14 + 24 = 38 with the lists above, recomputed on every call, each isPreset check included.
    for (const PresetFolder& folder : presetFolders()) count += folder.captions.size();
    return count;
}

QJsonArray MemeCatalog::defaultGroups(const QString&) const {
    QJsonArray groups;
    qint64 id = 1;
    int groupId = 1;
    // Ids are handed out in the same folder order and count that presetPlace walks, so each listed
    // id maps back to its own caption and file.
    for (const PresetFolder& folder : presetFolders()) {
        QJsonArray memes;
        for (qsizetype i = 0; i < folder.captions.size(); ++i) memes.append(presetJson(id++));
        const QString name = QString::fromLatin1(folder.name);
        groups.append(QJsonObject{{u"id"_s, groupId++},
                                  {u"name"_s, name},
                                  {u"iconUrl"_s, kFileHost + u"/groups/"_s + name + u".png"_s},
                                  {u"memes"_s, memes}});
    }
    return groups;
}

QJsonObject MemeCatalog::customJson(qint64 memeId, const QString& baseUrl) const {
    // Soft-deleted rows are excluded, so a deleted sticker is a 404 here. The URL is built from
    // the caller's base URL, /oss/ and the object key.
    const auto row = db_.one(u"SELECT meme_id, filename, media_kind, media_type, object_key, duration_ms, cache_key "
                             u"FROM custom_memes WHERE meme_id = ? AND deleted = 0"_s,
                             {memeId});
    if (!row) throw ApiError::biz(404, u"no such custom sticker"_s);
    QJsonObject o{{u"id"_s, row->value(0).toLongLong()},
                  {u"source"_s, u"CUSTOM"_s},
                  {u"filename"_s, row->value(1).toString()},
                  {u"mediaKind"_s, row->value(2).toString()},
                  {u"mediaType"_s, row->value(3).toString()},
                  {u"url"_s, baseUrl + u"/oss/"_s + row->value(4).toString()},
                  {u"cacheKey"_s, row->value(6).toString()}};
    // Only stickers saved with a duration carry durationMs.
    if (!row->value(5).isNull()) o.insert(u"durationMs"_s, row->value(5).toLongLong());
    return o;
}

QJsonArray MemeCatalog::allGroups(const QString& userNo, const QString& baseUrl) const {
    QJsonArray groups = defaultGroups(baseUrl);
    QJsonArray mine;
    // Newest first by meme_id, and each row is read again through customJson, one query per
    // sticker. The Mine group is appended even when it is empty.
    for (const Row& r : db_.select(u"SELECT meme_id FROM custom_memes WHERE user_no = ? AND deleted = 0 ORDER BY meme_id DESC"_s,
                                   {userNo}))
        mine.append(customJson(r.value(0).toLongLong(), baseUrl));
    groups.append(QJsonObject{{u"id"_s, kCustomGroupId}, {u"name"_s, u"Mine"_s}, {u"custom"_s, true}, {u"memes"_s, mine}});
    return groups;
}

QJsonObject MemeCatalog::resolveSticker(const QString& source, qint64 memeId, const QString& baseUrl) const {
    QJsonObject meme;
    if (source == u"PRESET"_s) {
        if (!isPreset(memeId)) throw ApiError::badRequest(u"unknown preset sticker %1"_s.arg(memeId));
        meme = presetJson(memeId);
    } else if (source == u"CUSTOM"_s) {
        // Checked first so an unknown custom id is a 400 here rather than the 404 customJson would
        // throw.
        if (!db_.one(u"SELECT 1 FROM custom_memes WHERE meme_id = ? AND deleted = 0"_s, {memeId}))
            throw ApiError::badRequest(u"unknown custom sticker %1"_s.arg(memeId));
        meme = customJson(memeId, baseUrl);
    } else {
        throw ApiError::badRequest(u"sticker.source must be PRESET or CUSTOM"_s);
    }
    QJsonObject sticker{{u"source"_s, source},
                        {u"memeId"_s, memeId},
                        {u"filename"_s, meme.value(u"filename"_s)},
                        {u"url"_s, meme.value(u"url"_s)},
                        {u"mediaKind"_s, meme.value(u"mediaKind"_s)}};
    // Presets have no mediaType or durationMs, so these keys are copied only when the resolved
    // meme has them.
    if (meme.contains(u"mediaType"_s)) sticker.insert(u"mediaType"_s, meme.value(u"mediaType"_s));
    if (meme.contains(u"durationMs"_s)) sticker.insert(u"durationMs"_s, meme.value(u"durationMs"_s));
    return sticker;
}

void registerMemeApi(Services& s) {
    // The handlers capture the Services by reference, so it has to outlive the router.
    Router& r = *s.router;
    r.add("GET", u"/api/meme/default"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue { return s.memes->defaultGroups(ctx.baseUrl()); });
    r.add("GET", u"/api/meme/catalog"_s, Access::User,
          [&s](RequestContext& ctx) -> QJsonValue { return s.memes->allGroups(ctx.userNo, ctx.baseUrl()); });

    r.addRaw("GET", u"/static/memes/{file}"_s, Access::Public, [](RequestContext& ctx) {
        static QHash<QString, QByteArray> cache;
        const QString file = ctx.param(0);
        // Compares the requested name against every preset filename; a name not in the catalogue
        // falls through to the 404 below.
        for (qint64 id = 1; id <= MemeCatalog::presetCount(); ++id) {
            if (MemeCatalog::presetFilename(id) != file) continue;
            // Each image is painted on first request and kept in the static cache for the life of
            // the process. The variant is id * 3 + id / 8: id 3 gives 9, which stickerGif reduces
            // to 1, and id 15 gives 46, reduced to 6. Clone uses the same formula, and the body is
            // a GIF whatever the .png name says.
            if (!cache.contains(file)) cache.insert(file, stickerGif(int(id) * 3 + int(id / 8)));
            HttpResponse resp;
            resp.contentType = "image/gif";
            resp.body = cache.value(file);
            return resp;
        }
        return envelopeResponse(404, 404, u"no such sticker image"_s, QJsonValue::Null);
    });

    r.add("POST", u"/api/meme/custom/upload-session"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QJsonObject body = ctx.body();
        const QString requestId = reqString(body, u"clientRequestId"_s, 128);
        const QString kind = reqString(body, u"mediaKind"_s, 32);
        if (kind != u"STATIC_IMAGE"_s && kind != u"MOTION"_s) throw ApiError::badRequest(u"mediaKind must be STATIC_IMAGE or MOTION"_s);
        const QJsonObject media = reqObject(body, u"media"_s);
        const QString contentType = reqString(media, u"contentType"_s, 32);
        if (contentType != u"image/webp"_s && contentType != u"image/gif"_s)
            throw ApiError::badRequest(u"media.contentType must be image/webp or image/gif"_s);
        const qint64 size = reqInt(media, u"size"_s, 1, s.config.limits.maxUploadBytes);
        const QString sha = reqString(media, u"sha256"_s, 64);
        // Lower case only, because the PUT handler compares the stored value with the lower-case
        // hex digest of the uploaded body.
        static const QRegularExpression hex(u"^[0-9a-f]{64}$"_s);
        if (!hex.match(sha).hasMatch()) throw ApiError::badRequest(u"media.sha256 must be 64 lower-case hexadecimal digits"_s);
        const qint64 width = reqInt(media, u"width"_s, 1, 512);
        const qint64 height = reqInt(media, u"height"_s, 1, 512);
        // Range-checked only; the frame count and rate are not stored.
        optInt(media, u"frameCount"_s, 1, 100000);
        optInt(media, u"frameRate"_s, 1, 1000);
        const auto duration = optInt(media, u"durationMs"_s, 1, 600000);
        return s.inTransaction([&] {
            QString sessionId;
            // A repeat with the same clientRequestId reuses the caller's existing session instead
            // of creating a second one.
            if (auto existing = s.db->one(u"SELECT session_id FROM meme_sessions WHERE user_no = ? AND client_request_id = ?"_s,
                                          {ctx.userNo, requestId})) {
                sessionId = existing->value(0).toString();
            } else {
                sessionId = newUuid();
                // The object key is memes/custom/<userNo>/<sessionId> plus .gif or .webp. The
                // row's expires_at is set one hour ahead only when the session is first created.
                const QString ext = contentType == u"image/gif"_s ? u"gif"_s : u"webp"_s;
                s.db->exec(u"INSERT INTO meme_sessions (session_id, user_no, client_request_id, media_kind, content_type, size, "
                           u"sha256, width, height, duration_ms, object_key, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                           {sessionId, ctx.userNo, requestId, kind, contentType, size, sha, width, height,
                            duration ? QVariant(*duration) : QVariant(),
                            u"memes/custom/%1/%2.%3"_s.arg(ctx.userNo, sessionId, ext), s.clock.nowS() + 3600});
            }
            // Expiry and signature are computed afresh on every call, so a repeated request gets a
            // new hour-long URL for the same session.
            const qint64 expires = s.clock.nowS() + 3600;
            // Signs "<sessionId>:<expires>" under the "meme-put" purpose; the PUT handler rebuilds
            // the same string from its URL to check it.
            const QByteArray sig = base64Url(s.tokens->sign("meme-put", (sessionId + u':' + QString::number(expires)).toUtf8()));
            const QString url = u"%1/upload/meme/%2?expires=%3&sig=%4"_s.arg(ctx.baseUrl(), sessionId).arg(expires).arg(
                QString::fromLatin1(sig));
            return QJsonObject{{u"sessionId"_s, sessionId},
                               {u"signatures"_s,
                                QJsonObject{{u"media"_s, QJsonObject{{u"url"_s, url},
                                                                     {u"method"_s, u"PUT"_s},
                                                                     {u"headers"_s, QJsonObject{{u"Content-Type"_s, contentType}}}}}}},
                               {u"expiresAt"_s, isoTime(expires * 1000)}};
        });
    });

    // Needs no login: the signed URL carries the authority, and the owner comes from the session
    // row.
    r.addRaw("PUT", u"/upload/meme/{sessionId}"_s, Access::Public, [&s](RequestContext& ctx) {
        const QString sessionId = ctx.param(0);
        const QString expires = ctx.req.queryValue(u"expires"_s);
        const auto sig = fromBase64Url(ctx.req.queryValue(u"sig"_s).toLatin1());
        // The signature is checked before the expiry, so an edited expires value fails as a
        // signature mismatch; a missing or undecodable sig fails here too.
        if (!sig || !TokenService::constantTimeEquals(*sig, s.tokens->sign("meme-put", (sessionId + u':' + expires).toUtf8())))
            return envelopeResponse(403, 403, u"signature does not match"_s, QJsonValue::Null);
        if (expires.toLongLong() < s.clock.nowS()) return envelopeResponse(403, 403, u"upload URL has expired"_s, QJsonValue::Null);
        const auto row = s.db->one(u"SELECT user_no, content_type, size, sha256, object_key FROM meme_sessions WHERE session_id = ?"_s,
                                   {sessionId});
        if (!row) return envelopeResponse(404, 404, u"no such upload session"_s, QJsonValue::Null);
        const QByteArray& data = ctx.req.body;
        // The body must match the session's declared size and then its SHA-256; the cheap size
        // test runs first.
        if (data.size() != row->value(2).toLongLong())
            return envelopeResponse(400, 400, u"size does not match the session"_s, QJsonValue::Null);
        if (QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()) != row->value(3).toString())
            return envelopeResponse(400, 400, u"sha256 does not match the session"_s, QJsonValue::Null);
        // INSERT OR REPLACE lets a later PUT for the same session overwrite the stored bytes.
        s.db->exec(u"INSERT OR REPLACE INTO objects (object_key, user_no, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)"_s,
                   {row->value(4), row->value(0), row->value(1), data, s.clock.nowMs()});
        HttpResponse ok;
        ok.contentType.clear();
        return ok;
    });

    r.add("POST", u"/api/meme/custom/complete"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QString sessionId = reqString(ctx.body(), u"sessionId"_s, 64);
        return s.inTransaction([&] {
            // Filtered by user_no, so only the session's owner can complete it.
            const auto row = s.db->one(u"SELECT media_kind, content_type, object_key, duration_ms, sha256, meme_id FROM meme_sessions "
                                       u"WHERE session_id = ? AND user_no = ?"_s,
                                       {sessionId, ctx.userNo});
            if (!row) throw ApiError::biz(404, u"no such upload session"_s);
            // A session already completed returns its sticker again, so repeating complete creates
            // no second row.
            if (!row->value(5).isNull()) return s.memes->customJson(row->value(5).toLongLong(), ctx.baseUrl());
            // The PUT must already have stored the bytes under the session's object key.
            if (!s.db->one(u"SELECT 1 FROM objects WHERE object_key = ?"_s, {row->value(2)}))
                throw ApiError::biz(400, u"the file has not been uploaded yet"_s);
            const QString ext = row->value(1).toString() == u"image/gif"_s ? u"gif"_s : u"webp"_s;
            // The filename takes the first eight characters of the session id; the cache key is
            // the first 16 hex digits of the uploaded file's SHA-256.
            s.db->exec(u"INSERT INTO custom_memes (user_no, filename, media_kind, media_type, object_key, duration_ms, cache_key, created_at) "
                       u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                       {ctx.userNo, u"custom-%1.%2"_s.arg(sessionId.left(8), ext), row->value(0), row->value(1), row->value(2),
                        row->value(3), row->value(4).toString().left(16), s.clock.nowMs()});
            const qint64 memeId = s.db->lastInsertId();
            // Linking the session to the new sticker inside the same transaction is what lets the
            // meme_id check above return it next time.
            s.db->exec(u"UPDATE meme_sessions SET meme_id = ? WHERE session_id = ?"_s, {memeId, sessionId});
            return s.memes->customJson(memeId, ctx.baseUrl());
        });
    });

    r.add("POST", u"/api/meme/custom/{memeId}/delete"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        bool ok = false;
        const qint64 id = ctx.param(0).toLongLong(&ok);
        if (!ok) throw ApiError::badRequest(u"memeId must be a number"_s);
        // exec returns the number of rows changed. Anything but 1 means the sticker is missing,
        // belongs to another user or is already deleted, and all three are reported as 404.
        // Deletion only sets the flag.
        if (s.db->exec(u"UPDATE custom_memes SET deleted = 1 WHERE meme_id = ? AND user_no = ? AND deleted = 0"_s, {id, ctx.userNo}) != 1)
            throw ApiError::biz(404, u"no such custom sticker"_s);
        return QJsonValue::Null;
    });

    r.add("POST", u"/api/meme/custom/clone"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const qint64 source = reqInt(ctx.body(), u"sourceMemeId"_s, 1, std::numeric_limits<qint32>::max());
        return s.inTransaction([&] {
            QString objectKey, mediaKind = u"STATIC_IMAGE"_s, mediaType = u"image/gif"_s;
            QVariant duration;
            // Preset ids and custom meme_ids share one number range; any id from 1 to
            // presetCount() is taken as a preset.
            if (MemeCatalog::isPreset(source)) {
                objectKey = u"memes/preset/%1"_s.arg(MemeCatalog::presetFilename(source));
                // The preset image is stored once under a shared key with no owner; INSERT OR
                // IGNORE leaves an existing copy untouched.
                s.db->exec(u"INSERT OR IGNORE INTO objects (object_key, user_no, content_type, data, created_at) VALUES (?, NULL, ?, ?, ?)"_s,
                           {objectKey, mediaType, stickerGif(int(source) * 3 + int(source / 8)), s.clock.nowMs()});
            } else {
                const auto row = s.db->one(u"SELECT object_key, media_kind, media_type, duration_ms FROM custom_memes "
                                           u"WHERE meme_id = ? AND deleted = 0"_s,
                                           {source});
                if (!row) throw ApiError::biz(404, u"no such sticker"_s);
                objectKey = row->value(0).toString();
                mediaKind = row->value(1).toString();
                mediaType = row->value(2).toString();
                duration = row->value(3);
            }
            // If the caller already has a live sticker with this object key, that one is returned
            // instead of adding a duplicate.
            if (auto existing = s.db->one(u"SELECT meme_id FROM custom_memes WHERE user_no = ? AND object_key = ? AND deleted = 0"_s,
                                          {ctx.userNo, objectKey}))
                return s.memes->customJson(existing->value(0).toLongLong(), ctx.baseUrl());
            // The filename is the key's last path segment, such as "03_laugh.png" for a preset.
            // The cache key is the first 16 hex digits of the SHA-256 of the object key, not of
            // the file.
            s.db->exec(u"INSERT INTO custom_memes (user_no, filename, media_kind, media_type, object_key, duration_ms, cache_key, created_at) "
                       u"VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
                       {ctx.userNo, objectKey.section(u'/', -1), mediaKind, mediaType, objectKey, duration,
                        QString::fromLatin1(QCryptographicHash::hash(objectKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)),
                        s.clock.nowMs()});
            return s.memes->customJson(s.db->lastInsertId(), ctx.baseUrl());
        });
    });
}

}  // namespace kiwa::service
