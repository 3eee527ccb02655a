#include "common.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>

namespace kiwa::service {

namespace {
ApiError fieldError(const QString& key, const QString& what) {
    return ApiError::badRequest(u"field '%1' %2"_s.arg(key, what));
}
}  // namespace

// A whitespace-only string counts as missing, but a valid value is returned untrimmed.
QString reqString(const QJsonObject& o, const QString& key, int maxLen) {
    auto v = optString(o, key, maxLen);
    if (!v || v->trimmed().isEmpty()) throw fieldError(key, u"is required and must be a non-empty string"_s);
    return *v;
}

std::optional<QString> optString(const QJsonObject& o, const QString& key, int maxLen) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw fieldError(key, u"must be a string"_s);
    const QString s = v.toString();
    if (s.size() > maxLen) throw fieldError(key, u"is longer than %1 characters"_s.arg(maxLen));
    return s;
}

// JSON numbers arrive as doubles, so 3.0 is taken as 3 and 3.5 is refused. Both bounds are
// inclusive.
std::optional<qint64> optInt(const QJsonObject& o, const QString& key, qint64 min, qint64 max) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) throw fieldError(key, u"must be a number"_s);
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d) throw fieldError(key, u"must be an integer"_s);
    if (d < double(min) || d > double(max))
        throw fieldError(key, u"must lie between %1 and %2"_s.arg(min).arg(max));
    return qint64(d);
}

qint64 reqInt(const QJsonObject& o, const QString& key, qint64 min, qint64 max) {
    auto v = optInt(o, key, min, max);
    if (!v) throw fieldError(key, u"is required"_s);
    return *v;
}

// Numeric strings are also accepted, so " 2.5 " gives 2.5. The value must be above `minExclusive`
// and at most 1e12.
std::optional<double> optNumber(const QJsonObject& o, const QString& key, double minExclusive) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok) throw fieldError(key, u"must be a number"_s);
    } else {
        throw fieldError(key, u"must be a number"_s);
    }
    if (!std::isfinite(d) || d <= minExclusive || d > 1e12) throw fieldError(key, u"is out of range"_s);
    return d;
}

std::optional<bool> optBool(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isBool()) throw fieldError(key, u"must be a boolean"_s);
    return v.toBool();
}

// A missing field, null and a non-object value all get the same message.
QJsonObject reqObject(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isObject()) throw fieldError(key, u"is required and must be an object"_s);
    return v.toObject();
}

QJsonArray reqArray(const QJsonObject& o, const QString& key, int maxItems) {
    const QJsonValue v = o.value(key);
    if (!v.isArray()) throw fieldError(key, u"is required and must be a list"_s);
    const QJsonArray a = v.toArray();
    if (a.size() > maxItems) throw fieldError(key, u"holds more than %1 items"_s.arg(maxItems));
    return a;
}

// Only an empty `raw` counts as absent. "abc" or a value outside the inclusive bounds answers 400.
std::optional<qint64> queryInt(const QString& raw, const QString& name, qint64 min, qint64 max) {
    if (raw.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 v = raw.toLongLong(&ok);
    if (!ok || v < min || v > max)
        throw ApiError::badRequest(u"query parameter '%1' must be an integer between %2 and %3"_s.arg(name).arg(min).arg(max));
    return v;
}

QString isoTime(qint64 epochMs) {
    // The time is always in UTC with milliseconds, so 0 gives "1970-01-01T00:00:00.000Z".
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    // `bounded(256)` gives 0 to 255, so each byte is uniform over all values.
    for (int i = 0; i < count; ++i) out[i] = char(gen->bounded(256));
    return out;
}

QByteArray base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromBase64Url(const QByteArray& text) {
    // Any invalid character gives nullopt rather than a partial decode.
    auto r = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return std::nullopt;
    return r.decoded;
}

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
} // namespace

QJsonDocument parseJson(const QByteArray& utf8, QJsonParseError* error) {
    const QByteArray& bom = kUtf8Bom;
    // A mark before the document is a byte-order mark and may be ignored; any other can only stand inside
    // a string (it is not JSON whitespace), where its escape means the same character.
    const QByteArray body = utf8.startsWith(bom) ? utf8.mid(bom.size()) : utf8;
    // Without any mark inside the body, the text parses as given.
    if (!body.contains(bom))
        return QJsonDocument::fromJson(body, error);
    return QJsonDocument::fromJson(QByteArray(body).replace(bom, "\\ufeff"), error);
}

QByteArray compactJson(const QJsonDocument& doc) {
    // Written raw, the mark survives only until a reader decodes the string with QString::fromUtf8.
    return doc.toJson(QJsonDocument::Compact).replace(kUtf8Bom, "\\ufeff");
}

QString jsonText(const QJsonObject& o) {
    return QString::fromUtf8(compactJson(QJsonDocument(o)));
}
QString jsonText(const QJsonArray& a) {
    return QString::fromUtf8(compactJson(QJsonDocument(a)));
}

int nicknameWeight(const QString& text) {
    int w = 0;
    // Counts per code point, so a surrogate pair weighs 2, the same as any other non-ASCII
    // character. "ab" weighs 2, and two non-ASCII letters weigh 4.
    for (char32_t cp : text.toUcs4()) w += cp <= 127 ? 1 : 2;
    return w;
}

QString normalizeEmail(const QString& raw) {
    const QString e = raw.trimmed().toLower();
    static const QRegularExpression re(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s);
    // Needs exactly one '@' and a dot after it, with no whitespace. Anything else, or more than
    // 254 characters, gives an empty string.
    return re.match(e).hasMatch() && e.size() <= 254 ? e : QString();
}

}  // namespace kiwa::service
