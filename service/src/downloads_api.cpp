// The download host: the updater's release manifest ("/downloads/latest.json") and the package files
// it names ("/downloads/files/<name>"). Releases are published by a test hook
// ("/__test/publish-release": version, notes, the package as Base64, its detached signature as the
// release tool prints it); the newest publication is the one offered.

#include "common.h"
#include "database.h"
#include "router.h"
#include "service_app.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kiwa::service {

namespace {

// Upper bound, in characters, on the release notes a publication may carry.
constexpr int kMaxNotes = 8000;
// Platform recorded when a publication names none.
const QString kDefaultPlatform = u"linux-x86_64"_s;

// Created at registration with IF NOT EXISTS rather than as a numbered migration, so user_version
// does not count it. file_name is UNIQUE because package downloads look rows up by that name.
void ensureTable(Database& db) {
    db.exec(
        u"CREATE TABLE IF NOT EXISTS releases (id INTEGER PRIMARY KEY AUTOINCREMENT, platform TEXT NOT NULL,"
        " version TEXT NOT NULL, notes TEXT NOT NULL, pub_date TEXT NOT NULL, file_name TEXT NOT NULL UNIQUE,"
        " data BLOB NOT NULL, signature TEXT NOT NULL)"_s);
}

// Raw routes hand back an HttpResponse themselves, so the not-found answer is built here as an
// envelope with status and code 404.
HttpResponse notFound(const QString& message) {
    return envelopeResponse(404, 404, message, QJsonValue::Null);
}

} // namespace

void registerDownloadsApi(Services& s) {
    Router& r = *s.router;
    ensureTable(*s.db);

    r.addRaw("GET", u"/downloads/latest.json"_s, Access::Public, [&s](RequestContext& ctx) {
        // Newest publication first, since ids only grow.
        const auto rows = s.db->select(
            u"SELECT platform, version, notes, pub_date, file_name, signature FROM releases ORDER BY id DESC"_s);
        if (rows.empty())
            return notFound(u"no release has been published"_s);
        // The newest publication names the version; each platform gets its newest package of it.
        const QString version = rows.front().value(1).toString();
        QJsonObject platforms;
        for (const auto& row : rows) {
            const QString platform = row.value(0).toString();
            // Example: publications linux 1.2, mac 1.3 and then linux 1.3 give version 1.3 with
            // linux and mac entries, and linux 1.2 is skipped. Notes and pub_date always come from
            // the newest row.
            if (row.value(1).toString() != version || platforms.contains(platform))
                continue;
            platforms.insert(platform, QJsonObject{{u"url"_s, ctx.baseUrl() + u"/downloads/files/"_s +
                                                                  row.value(4).toString()},
                                                   {u"signature"_s, row.value(5).toString()}});
        }
        const QJsonObject manifest{{u"version"_s, version},
                                   {u"notes"_s, rows.front().value(2).toString()},
                                   {u"pub_date"_s, rows.front().value(3).toString()},
                                   {u"platforms"_s, platforms}};
        HttpResponse resp;
        // Sent with no-cache so the updater revalidates the manifest each time instead of reusing
        // an older one.
        resp.body = QJsonDocument(manifest).toJson(QJsonDocument::Compact);
        resp.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
        return resp;
    });

    r.addRaw("GET", u"/downloads/files/{name}"_s, Access::Public, [&s](RequestContext& ctx) {
        // param(0) is the {name} segment, matched exactly against a stored file name.
        const auto row = s.db->one(u"SELECT data FROM releases WHERE file_name = ?"_s, {ctx.param(0)});
        if (!row)
            return notFound(u"no such package"_s);
        HttpResponse resp;
        // Each package is served as gzip, and nosniff keeps browsers from guessing another type
        // from the bytes.
        resp.contentType = "application/gzip";
        resp.body = row->value(0).toByteArray();
        resp.headers.append(qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff")));
        return resp;
    });
}

void registerDownloadsTestHooks(Services& s) {
    s.router->add(
        "POST", u"/__test/publish-release"_s, Access::Public, [&s](RequestContext& ctx) -> QJsonValue {
            // Any non-loopback peer is refused before the body is read.
            if (!ctx.req.peerIsLoopback)
                throw ApiError::forbidden(u"test hooks answer loopback peers only"_s);
            const QJsonObject body = ctx.body();
            static const QRegularExpression versionPattern(u"^\\d+(\\.\\d+){1,3}(-[0-9A-Za-z.-]+)?$"_s);
            const QString version = reqString(body, u"version"_s, 64);
            if (!versionPattern.match(version).hasMatch())
                throw ApiError::badRequest(u"version must look like 1.2.3"_s);
            const QString platform = optString(body, u"platform"_s, 64).value_or(kDefaultPlatform);
            static const QRegularExpression platformPattern(u"^[a-z0-9_-]+$"_s);
            if (!platformPattern.match(platform).hasMatch())
                throw ApiError::badRequest(u"platform is not a platform name"_s);
            const QString notes = optString(body, u"notes"_s, kMaxNotes).value_or(QString());
            const QString signature = reqString(body, u"signature"_s, 4096);
            // The Base64 text may be up to 1 << 20 = 1,048,576 characters, which decodes to at
            // most 786,432 bytes. An invalid character makes the decode fail, and an empty package
            // is refused as well.
            const auto file = QByteArray::fromBase64Encoding(reqString(body, u"file"_s, 1 << 20).toLatin1(),
                                                             QByteArray::AbortOnBase64DecodingErrors);
            if (!file || file.decoded.isEmpty())
                throw ApiError::badRequest(u"file must be the package in Base64"_s);
            // Without pubDate, the current clock time is written as ISO-8601 UTC to the second.
            const QString pubDate =
                optString(body, u"pubDate"_s, 64)
                    .value_or(QDateTime::fromMSecsSinceEpoch(s.clock.nowMs(), Qt::UTC).toString(Qt::ISODate));
            // The clock's milliseconds make each publication's name new. Example: 1.2.3 for
            // linux-x86_64 at 5000 gives "kiwa-1.2.3-linux-x86_64-5000.tar.gz".
            const QString fileName = u"kiwa-%1-%2-%3.tar.gz"_s.arg(version, platform).arg(s.clock.nowMs());
            // Republishing a version for a platform replaces its earlier package. The new row gets
            // a higher id, so it becomes the newest publication.
            s.db->exec(u"DELETE FROM releases WHERE platform = ? AND version = ?"_s, {platform, version});
            s.db->exec(
                u"INSERT INTO releases (platform, version, notes, pub_date, file_name, data, signature)"
                " VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
                {platform, version, notes, pubDate, fileName, file.decoded, signature});
            // Answers with the URL the manifest will list for this package.
            return QJsonObject{{u"url"_s, ctx.baseUrl() + u"/downloads/files/"_s + fileName}};
        });
}

} // namespace kiwa::service
