// Uploads: the signature call and the object-storage stand-in. The signature names a form
// upload to "{base}/oss" with a policy (object key, size range, expiry) signed by the service; the form
// upload checks both, stores the file, and "{base}/oss/{objectKey}" serves it back.

#include "common.h"
#include "database.h"
#include "im_store.h"
#include "router.h"
#include "service_app.h"
#include "tokens.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace kiwa::service {

namespace {
// Returned by the signature call and required back as the OSSAccessKeyId form field; any other
// value gets 403.
const QString kAccessKeyId = u"kiwa-local"_s;
// The chosen scene becomes the first segment of the object key; a value outside this list is a
// 400.
const QStringList kScenes{u"message_image"_s, u"message_audio"_s, u"user_avatar"_s, u"user_upload"_s, u"onboarding"_s};

// Example: "../img/my photo.png" keeps "my photo.png" after the last slash and becomes
// "my_photo.png"; "..hidden" becomes "hidden" and "..." becomes "file". Names over 100 characters
// keep their last 100, so the extension survives.
QString safeFileName(const QString& raw) {
    QString name = raw.trimmed().section(u'/', -1).section(u'\\', -1);
    static const QRegularExpression unsafe(u"[^A-Za-z0-9._-]"_s);
    name.replace(unsafe, u"_"_s);
    while (name.startsWith(u'.')) name.remove(0, 1);
    if (name.size() > 100) name = name.right(100);
    return name.isEmpty() ? u"file"_s : name;
}

// A declared type wins unless it is empty or the generic octet-stream; otherwise the key's
// lowercased extension picks one, with .mp4 treated as audio.
QByteArray guessContentType(const QString& key, const QByteArray& declared) {
    if (!declared.isEmpty() && declared != "application/octet-stream") return declared;
    const QString lower = key.toLower();
    if (lower.endsWith(u".png"_s)) return "image/png";
    if (lower.endsWith(u".jpg"_s) || lower.endsWith(u".jpeg"_s)) return "image/jpeg";
    if (lower.endsWith(u".gif"_s)) return "image/gif";
    if (lower.endsWith(u".webp"_s)) return "image/webp";
    if (lower.endsWith(u".m4a"_s) || lower.endsWith(u".mp4"_s)) return "audio/mp4";
    if (lower.endsWith(u".wav"_s)) return "audio/wav";
    return "application/octet-stream";
}

// The pictures, stickers and voice messages the product uploads and shows. Anything else is handed out
// as a download: served inline from the service's own address, an HTML or SVG upload would run as a page
// of that origin.
bool servedInline(const QByteArray& mediaType) {
    // An exact byte comparison, so callers pass the lowercased type without parameters that
    // mediaTypeOf produces.
    static const QList<QByteArray> types{"image/jpeg", "image/png",   "image/gif", "image/webp",
                                         "audio/mp4",  "audio/x-m4a", "audio/aac", "audio/wav"};
    return types.contains(mediaType);
}

// Example: "Image/PNG; charset=x" yields "image/png".
QByteArray mediaTypeOf(const QString& contentType) {
    return contentType.section(u';', 0, 0).trimmed().toLower().toLatin1();
}

// Storage errors carry the same number in both status arguments, with null data.
HttpResponse storageError(int status, const QString& message) { return envelopeResponse(status, status, message, QJsonValue::Null); }
}  // namespace

void registerUploadApi(Services& s) {
    Router& r = *s.router;
    // The policy issued here is all the public form upload below has to go on: object key, size
    // range, expiry and owner travel inside the signed text.
    r.add("GET", u"/api/attachment/oss/signature"_s, Access::User, [&s](RequestContext& ctx) -> QJsonValue {
        const QString scene = ctx.req.queryValue(u"scene"_s).trimmed();
        if (!kScenes.contains(scene)) throw ApiError::badRequest(u"scene must be one of %1"_s.arg(kScenes.join(u", "_s)));
        const QString fileName = ctx.req.queryValue(u"fileName"_s).trimmed();
        if (fileName.isEmpty() || fileName.size() > 255) throw ApiError::badRequest(u"fileName is required (at most 255 characters)"_s);
        const QString conversationId = ctx.req.queryValue(u"conversationId"_s).trimmed();
        // Checked only when a conversation is named; the id enters neither the key nor the policy.
        if (!conversationId.isEmpty()) s.im->requireMember(conversationId, ctx.userNo);
        // Example: scene user_avatar, user 10000001 and file "me.png" give
        // user_avatar/10000001/<uuid without dashes>/me.png; the random segment keeps repeat
        // uploads of one name apart.
        const QString objectKey = u"%1/%2/%3/%4"_s.arg(scene, ctx.userNo, newUuid().remove(u'-'), safeFileName(fileName));
        // Expires 15 minutes (900000 ms) after issue, allows 1 to maxUploadBytes bytes, and
        // carries userNo because the form upload has no signed-in user.
        const QJsonObject policy{{u"expiration"_s, isoTime(s.clock.nowMs() + 15 * 60 * 1000)},
                                 {u"conditions"_s, QJsonArray{QJsonObject{{u"key"_s, objectKey}},
                                                              QJsonArray{u"content-length-range"_s, 1,
                                                                         double(s.config.limits.maxUploadBytes)}}},
                                 {u"userNo"_s, ctx.userNo}};
        const QByteArray policyB64 = QJsonDocument(policy).toJson(QJsonDocument::Compact).toBase64();
        // The signature covers the base64 text rather than the decoded JSON, so the upload must
        // re-sign the exact policy bytes it receives.
        const QByteArray signature = s.tokens->sign("oss-policy", policyB64).toBase64();
        const QString host = ctx.baseUrl() + u"/oss"_s;
        return QJsonObject{{u"host"_s, host},
                           {u"objectKey"_s, objectKey},
                           {u"policy"_s, QString::fromLatin1(policyB64)},
                           {u"signature"_s, QString::fromLatin1(signature)},
                           {u"accessKeyId"_s, kAccessKeyId},
                           {u"signUrl"_s, host + u'/' + objectKey}};
    });

    // Access::Public: the policy signature is checked before any policy field is read.
    r.addRaw("POST", u"/oss"_s, Access::Public, [&s](RequestContext& ctx) {
        const auto parts = parseMultipart(ctx.req.body, ctx.req.header("content-type"));
        if (!parts) return storageError(400, u"expected a multipart/form-data body"_s);
        QHash<QString, FormPart> fields;
        // When a field name repeats, the last part with that name wins.
        for (const FormPart& p : *parts) fields.insert(p.name, p);
        for (const QString& name : {u"key"_s, u"policy"_s, u"OSSAccessKeyId"_s, u"signature"_s, u"file"_s})
            if (!fields.contains(name)) return storageError(400, u"form field '%1' is missing"_s.arg(name));
        if (QString::fromUtf8(fields[u"OSSAccessKeyId"_s].data) != kAccessKeyId) return storageError(403, u"unknown access key"_s);
        const QByteArray policyB64 = fields[u"policy"_s].data.trimmed();
        // The trimmed policy text is re-signed as received and compared in constant time with the
        // decoded signature.
        const QByteArray signature = QByteArray::fromBase64(fields[u"signature"_s].data.trimmed());
        if (!TokenService::constantTimeEquals(signature, s.tokens->sign("oss-policy", policyB64)))
            return storageError(403, u"signature does not match the policy"_s);
        const QJsonObject policy = QJsonDocument::fromJson(QByteArray::fromBase64(policyB64)).object();
        const QDateTime expiry = QDateTime::fromString(policy.value(u"expiration"_s).toString(), Qt::ISODateWithMs);
        // A missing or unparsable expiration counts as expired; an expiration equal to now still
        // passes.
        if (!expiry.isValid() || expiry.toMSecsSinceEpoch() < s.clock.nowMs()) return storageError(403, u"policy has expired"_s);
        QString allowedKey;
        qint64 minSize = 1, maxSize = s.config.limits.maxUploadBytes;
        // The last key object and last content-length-range array win. Without a range the
        // defaults 1 and maxUploadBytes apply; without a key allowedKey stays empty and the key
        // check below refuses every upload.
        for (const QJsonValue& c : policy.value(u"conditions"_s).toArray()) {
            if (c.isObject() && c.toObject().contains(u"key"_s)) allowedKey = c.toObject().value(u"key"_s).toString();
            if (c.isArray() && c.toArray().at(0).toString() == u"content-length-range"_s) {
                minSize = qint64(c.toArray().at(1).toDouble());
                maxSize = qint64(c.toArray().at(2).toDouble());
            }
        }
        const QString key = QString::fromUtf8(fields[u"key"_s].data);
        if (key.isEmpty() || key != allowedKey) return storageError(403, u"key is not the one the policy allows"_s);
        const FormPart& file = fields[u"file"_s];
        // With the issued range, a 0-byte file is a 400, as is one a byte over maxUploadBytes.
        if (file.data.size() < minSize || file.data.size() > maxSize)
            return storageError(400, u"file size is outside the allowed range"_s);
        // INSERT OR REPLACE lets a second upload to the same key overwrite the first; the owner
        // recorded is the policy's userNo.
        s.db->exec(u"INSERT OR REPLACE INTO objects (object_key, user_no, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)"_s,
                   {key, policy.value(u"userNo"_s).toString(), QString::fromLatin1(guessContentType(key, file.contentType)),
                    file.data, s.clock.nowMs()});
        HttpResponse ok;
        // An absent field reads as an empty part, which converts to 0 and gives 200; only 201 and
        // 204 are passed through.
        const int status = QString::fromUtf8(fields.value(u"success_action_status"_s).data).toInt();
        ok.status = (status == 201 || status == 204) ? status : 200;
        // The answer has no body, so no content type is sent.
        ok.contentType.clear();
        return ok;
    });

    r.addRaw("GET", u"/oss/{*}"_s, Access::Public, [&s](RequestContext& ctx) {
        // param(0) is the whole rest of the path, slashes included, which is the object key.
        const auto row = s.db->one(u"SELECT content_type, data FROM objects WHERE object_key = ?"_s, {ctx.param(0)});
        if (!row) return storageError(404, u"no such object"_s);
        HttpResponse resp;
        resp.body = row->value(1).toByteArray();
        // These two headers go on every object, inline or not.
        resp.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
        resp.headers.append(
            qMakePair(QByteArray("Content-Security-Policy"), QByteArray("default-src 'none'; sandbox")));
        const QByteArray type = mediaTypeOf(row->value(0).toString());
        if (servedInline(type)) {
            resp.contentType = type;
        } else {
            // Types outside the inline list, such as HTML or SVG, go out as a download named after
            // the key's last segment, passed through safeFileName again so no quote can end the
            // filename value.
            resp.contentType = "application/octet-stream";
            const QString name = safeFileName(ctx.param(0).section(u'/', -1));
            resp.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                          "attachment; filename=\"" + name.toLatin1() + '"'));
        }
        return resp;
    });
}

}  // namespace kiwa::service
