/*
 * Implements the non-template parts of the schema language: the dotted issue path, JSON type names
 * and messages, and the scalar readers that the codecs in schema.h call. Each reader returns true
 * with out written, or false with only issue.message set. The callers add path segments as the
 * failure travels up. Rule checks run in a fixed order, so the first one violated decides the
 * message.
 */
#include "schema.h"

#include "server_time.h"

#include <cmath>
#include <cstring>

namespace kiwa::core {

QString SchemaIssue::pathText() const {
    QString out;
    // The path is stored innermost first and read backwards: ["conversationSeq", "3", "items"]
    // gives "items.3.conversationSeq".
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (!out.isEmpty())
            out += QLatin1Char('.');
        out += path[i];
    }
    return out;
}

Error SchemaIssue::toError() const {
    return Error::validation(message, pathText());
}

namespace schema_detail {

QString typeName(QJsonValue::Type t) {
    switch (t) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

bool fail(SchemaIssue& issue, QString message) {
    issue.message = std::move(message);
    return false;
}

bool expected(SchemaIssue& issue, const char* type, QJsonValue::Type got) {
    return fail(issue, QStringLiteral("Expected %1, received %2").arg(QLatin1String(type), typeName(got)));
}

namespace {

bool inOneOf(const QString& value, const char* oneOf) {
    const char* p = oneOf;
    while (true) {
        // Scans the '|'-separated list in place. For "A|B" the first pass compares "A" and the
        // second compares "B". A list with no bar is compared whole.
        const char* bar = std::strchr(p, '|');
        const qsizetype len = bar ? bar - p : qsizetype(std::strlen(p));
        if (value == QLatin1String(p, len))
            return true;
        if (!bar)
            return false;
        p = bar + 1;
    }
}

bool checkNumber(double d, const Rule& rule, SchemaIssue& issue) {
    if (rule.integer && std::trunc(d) != d)
        return fail(issue, QStringLiteral("Expected integer, received float"));
    // The negated comparisons make a NaN fail every bound that is set.
    if (rule.gt && !(d > *rule.gt))
        return fail(issue, QStringLiteral("Number must be greater than %1").arg(*rule.gt));
    if (rule.ge && !(d >= *rule.ge))
        return fail(issue, QStringLiteral("Number must be greater than or equal to %1").arg(*rule.ge));
    if (rule.le && !(d <= *rule.le))
        return fail(issue, QStringLiteral("Number must be less than or equal to %1").arg(*rule.le));
    return true;
}

} // namespace

bool readString(JsonRef v, QString& out, const Rule& rule, SchemaIssue& issue) {
    if (rule.epochSeconds && v.isDouble()) {
        // Seconds become whole milliseconds by truncation: 1.5 gives 1500.
        const double ms = std::trunc(v.toDouble() * 1000.0);
        const QString iso =
            std::isfinite(ms) && std::abs(ms) <= 8.64e15 ? formatIsoTimestampMs(qint64(ms)) : QString();
        if (iso.isEmpty())
            return fail(issue, QStringLiteral("Invalid epoch timestamp"));
        out = iso;
        return true;
    }
    if (!v.isString())
        return expected(issue, "string", v.type());
    out = v.toString();
    if (rule.nonEmpty) {
        // The trimmed text replaces the original, so the later length checks count it: "  ab "
        // passes maxLength 2.
        out = out.trimmed();
        if (out.isEmpty())
            return fail(issue, QStringLiteral("String must contain at least 1 character(s)"));
    }
    if (rule.maxLength >= 0 && out.size() > rule.maxLength)
        return fail(issue, QStringLiteral("String must contain at most %1 character(s)").arg(rule.maxLength));
    if (rule.exactLength >= 0 && out.size() != rule.exactLength)
        return fail(issue,
                    QStringLiteral("String must contain exactly %1 character(s)").arg(rule.exactLength));
    if (rule.lowerHex) {
        for (QChar c : out) {
            const char16_t u = c.unicode();
            // Upper-case digits are rejected: "0aF" fails at F.
            if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
                return fail(issue, QStringLiteral("Invalid hexadecimal text"));
        }
    }
    if (rule.oneOf && !inOneOf(out, rule.oneOf))
        return fail(
            issue,
            QStringLiteral("Invalid enum value. Expected %1, received '%2'")
                .arg(QString::fromLatin1(rule.oneOf).replace(QLatin1Char('|'), QLatin1String(" | ")), out));
    return true;
}

bool readNumber(JsonRef v, double& out, const Rule& rule, SchemaIssue& issue) {
    if (v.isDouble()) {
        out = v.toDouble();
    } else if (rule.numericText && v.isString() && !v.toString().trimmed().isEmpty()) {
        bool ok = false;
        out = v.toString().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(out))
            return fail(issue, QStringLiteral("Expected number, received nan"));
    } else {
        return expected(issue, "number", v.type());
    }
    return checkNumber(out, rule, issue);
}

bool readInteger(JsonRef v, qint64& out, const Rule& rule, SchemaIssue& issue) {
    double d = 0;
    Rule r = rule;
    // Forces integer on a copy, so readNumber rejects fractions before the magnitude check.
    r.integer = true;
    if (!readNumber(v, d, r, issue))
        return false;
    // Beyond this bound a double no longer holds every integer exactly, so the qint64 cast could
    // carry a rounded value.
    if (std::abs(d) > 9007199254740991.0)
        return fail(issue, QStringLiteral("Number must be a safe integer"));
    out = qint64(d);
    return true;
}

bool readBool(JsonRef v, bool& out, SchemaIssue& issue) {
    if (!v.isBool())
        return expected(issue, "boolean", v.type());
    out = v.toBool();
    return true;
}

} // namespace schema_detail

} // namespace kiwa::core
