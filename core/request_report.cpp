/*
 * Turns a failed RequestOutcome into analytics properties. normalizeEndpoint strips the query and
 * collapses id-like path segments to ":id", so requests to one endpoint group together whatever
 * ids they carry. requestFailureProps builds the JSON object from the outcome and writes null for
 * each absent optional.
 */
#include "request_report.h"

#include <QStringList>

namespace kiwa::core {

namespace {

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool isUuid(QStringView s) {
    if (s.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != QLatin1Char('-') : !isHex(s[i]))
            return false;
    }
    return true;
}

bool isIdSegment(QStringView s) {
    if (s.isEmpty())
        return false;
    if (isUuid(s))
        return true;
    bool allDigits = true, allHex = true;
    for (QChar c : s) {
        // The ASCII check stops other Unicode digits that QChar::isDigit accepts from counting as
        // a decimal id.
        allDigits = allDigits && c.isDigit() && c.unicode() < 128;
        allHex = allHex && isHex(c);
    }
    // Decimal runs of any length count as ids, but all-hex text needs 16 or more characters, so
    // short words made only of a-f letters, such as "face" or "add", stay as they are.
    return allDigits || (allHex && s.size() >= 16);
}

} // namespace

QString normalizeEndpoint(const QString& path) {
    QStringView p(path);
    const qsizetype q = p.indexOf(QLatin1Char('?'));
    if (q >= 0)
        p = p.left(q);
    QString out;
    out.reserve(p.size());
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = p.indexOf(QLatin1Char('/'), start);
        // An empty segment, such as the one before a leading slash, is kept because isIdSegment
        // rejects empty text: "/a" yields "" + "/" + "a".
        const QStringView segment = p.mid(start, (slash < 0 ? p.size() : slash) - start);
        if (isIdSegment(segment))
            out += QLatin1String(":id");
        else
            out += segment;
        if (slash < 0)
            break;
        out += QLatin1Char('/');
        start = slash + 1;
    }
    return out;
}

QJsonObject requestFailureProps(const RequestOutcome& o) {
    // Turns an empty optional into a null QJsonValue and a filled one into convert's result, so
    // every key is present in the object.
    auto orNull = [](const auto& opt, auto convert) {
        return opt ? QJsonValue(convert(*opt)) : QJsonValue();
    };
    return QJsonObject{
        {QStringLiteral("endpoint"), normalizeEndpoint(o.path)},
        {QStringLiteral("method"), o.method},
        {QStringLiteral("http_status"), orNull(o.httpStatus, [](int s) { return s; })},
        {QStringLiteral("error_code"), orNull(o.errorCode, [](qint64 c) { return double(c); })},
        {QStringLiteral("error_message"), orNull(o.errorMessage, [](const QString& m) { return m; })},
        {QStringLiteral("error_kind"), orNull(o.errorKind, [](ErrorKind k) { return errorKindName(k); })},
        {QStringLiteral("duration_ms"), double(o.durationMs)},
        {QStringLiteral("outcome"), QStringLiteral("fail")},
    };
}

} // namespace kiwa::core
