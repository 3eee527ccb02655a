/*
 * Holds the ordered query parameters of requests and the base query attached to them. QueryParams
 * is a list of name/value pairs in which each name appears once. jsNumberToString and
 * queryValueToString turn values into text the way JavaScript would, and encodeQuery
 * percent-encodes them into "name=value&…". BaseQuery builds its query once in the constructor
 * from the config, the region and the language and time-zone sources. After that only
 * initDeviceIdQueryParam, which polls the device-id source on the Clock with growing delays, and
 * refreshTimezoneQueryParam change it.
 */
#include "base_query.h"

#include "clock.h"
#include "core_log.h"

#include <QLocale>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <cmath>

namespace kiwa::core {

// Going through set means a repeated name collapses into one entry: {{"a",1},{"a",2}} keeps a at
// its first position with value 2.
QueryParams::QueryParams(std::initializer_list<Entry> entries) {
    for (const auto& e : entries)
        set(e.first, e.second);
}

// Linear scan; the one-entry-per-name rule holds only because every insertion goes through here.
void QueryParams::set(const QString& name, const QJsonValue& value) {
    for (auto& e : m_entries) {
        if (e.first == name) {
            e.second = value;
            return;
        }
    }
    m_entries.append({name, value});
}

void QueryParams::remove(const QString& name) {
    m_entries.removeIf([&](const Entry& e) { return e.first == name; });
}

bool QueryParams::contains(const QString& name) const {
    for (const auto& e : m_entries)
        if (e.first == name)
            return true;
    return false;
}

QJsonValue QueryParams::value(const QString& name) const {
    for (const auto& e : m_entries)
        if (e.first == name)
            return e.second;
    // Undefined rather than null, so a caller can tell an absent name from one stored as null;
    // encodeQuery drops both.
    return QJsonValue(QJsonValue::Undefined);
}

// Existing names keep their place and take the override's value; names new to this query are
// appended in the overrides' order.
QueryParams QueryParams::merged(const QueryParams& overrides) const {
    QueryParams out = *this;
    for (const auto& e : overrides.m_entries)
        out.set(e.first, e.second);
    return out;
}

QString jsNumberToString(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Also catches -0, which JavaScript likewise prints as "0".
    if (value == 0)
        return QStringLiteral("0");
    // Whole numbers below 1e21 print without a fraction or exponent: 15.0 → "15".
    if (std::trunc(value) == value && std::abs(value) < 1e21) {
        if (std::abs(value) < 9.2e18)
            return QString::number(qint64(value));
        // Beyond about 9.2e18 the qint64 cast would overflow, so the digits come from fixed
        // notation instead.
        return QString::number(value, 'f', 0);
    }
    const double a = std::abs(value);
    // From 1e-6 up to 1e21 JavaScript prints plain decimals with the shortest round-tripping
    // digits: 1.5 → "1.5", 0.000001 → "0.000001".
    if (a >= 1e-6 && a < 1e21)
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Exponent form as JavaScript writes it: "1e+21", "1.5e-7".
    QString s = QString::number(value, 'e', QLocale::FloatingPointShortest);
    // Qt pads the exponent to two digits, JavaScript does not: 1.5e-7 gives "1.5e-07", split into
    // mantissa "1.5", sign '-' and "07".
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 1);
    const QChar sign = exponent[0];
    exponent = exponent.mid(1);
    // Leading zeros are stripped while keeping at least one digit, so "07" becomes "7" and the
    // result is "1.5e-7".
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
        exponent.remove(0, 1);
    return mantissa + QLatin1Char('e') + sign + exponent;
}

QString queryValueToString(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return jsNumberToString(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        return QStringLiteral("undefined");
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    // Arrays and objects print as JavaScript's default object text.
    return QStringLiteral("[object Object]");
}

QString encodeURIComponent(const QString& text) {
    // toPercentEncoding already leaves A–Z a–z 0–9 - . _ ~ as they are and encodes other
    // characters as UTF-8; the extra list also leaves ! * ' ( ) unencoded. The output is pure
    // ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString encodeQuery(const QueryParams& query) {
    QString out;
    for (const auto& [name, value] : query.entries()) {
        // The skip comes before the separator is added, so no stray '&' appears: {a:1, b:null,
        // c:"x y"} → "a=1&c=x%20y".
        if (value.isNull() || value.isUndefined())
            continue;
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += encodeURIComponent(name) + QLatin1Char('=') + encodeURIComponent(queryValueToString(value));
    }
    return out;
}

// The order of the set calls fixes the order of the parameters in the encoded query.
QueryParams buildCommonQueryParams(const QString& channel, const QString& version, const QJsonValue& build,
                                   const QString& deviceId, const QString& flavor, const QString& platform) {
    QueryParams q;
    const QString ch = channel.trimmed();
    q.set(QStringLiteral("channel"), ch.isEmpty() ? QStringLiteral("dev") : ch);
    const QString ver = version.trimmed();
    q.set(QStringLiteral("version"), ver.isEmpty() ? QStringLiteral("0.0.0") : ver);
    QString b;
    // 12.7 gives "12". NaN, infinities, booleans and other types leave b empty and fall back to
    // "0".
    if (build.isDouble() && std::isfinite(build.toDouble()))
        b = jsNumberToString(std::trunc(build.toDouble()));
    else if (build.isString())
        b = build.toString().trimmed();
    q.set(QStringLiteral("build"), b.isEmpty() ? QStringLiteral("0") : b);
    if (!deviceId.trimmed().isEmpty())
        q.set(QStringLiteral("deviceId"), deviceId.trimmed());
    if (!flavor.trimmed().isEmpty())
        q.set(QStringLiteral("flavor"), flavor.trimmed());
    const QString p = platform.trimmed().toLower();
    // "IOS " becomes "ios"; any other platform, such as "web", leaves the parameter out.
    if (p == QLatin1String("ios") || p == QLatin1String("android"))
        q.set(QStringLiteral("platform"), p);
    return q;
}

QString detectPreferredLanguageTag() {
    const QStringList langs = QLocale::system().uiLanguages();
    const QString first = langs.value(0);
    // An empty list yields an empty first entry; the C and POSIX locales are treated as unknown.
    if (first.isEmpty() || first == QLatin1String("C") || first == QLatin1String("POSIX"))
        return {};
    return first;
}

QString detectTimeZone() {
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

BaseQuery::BaseQuery(const AppConfig& config, MarketRegion region, Clock& clock, Sources sources,
                     QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_sources(std::move(sources)) {
    // deviceId and flavor are passed empty, so neither is set here; deviceId is added later by
    // initDeviceIdQueryParam.
    m_query = buildCommonQueryParams(config.channel, config.version, config.buildNumber, QString(), QString(),
                                     config.platform);
    m_query.set(QStringLiteral("api_region"),
                region == MarketRegion::Overseas ? QStringLiteral("global") : QStringLiteral("cn"));
    // Any source function may be empty; each one is checked before it is called.
    const QString lang = m_sources.preferredLanguageTag ? m_sources.preferredLanguageTag() : QString();
    if (!lang.isEmpty())
        m_query.set(QStringLiteral("api_lang"), lang);
    const QString tz = m_sources.timeZone ? m_sources.timeZone() : QString();
    if (!tz.isEmpty())
        m_query.set(QStringLiteral("api_tz"), tz);
}

QCoro::Task<void> BaseQuery::initDeviceIdQueryParam() {
    // A second call while one is polling, or after the id is known, returns at once.
    if (m_deviceIdRunning || m_query.contains(QStringLiteral("deviceId")))
        co_return;
    m_deviceIdRunning = true;
    // The object may be destroyed while the coroutine sleeps; the QPointer turns null then, and
    // the loop stops without touching members.
    QPointer<BaseQuery> self(this);
    for (std::size_t attempt = 0;; ++attempt) {
        ++m_deviceIdAttempts;
        std::optional<QString> id;
        if (m_sources.deviceId)
            id = m_sources.deviceId();
        if (id && !id->trimmed().isEmpty()) {
            m_query.set(QStringLiteral("deviceId"), id->trimmed());
            break;
        }
        // With ten delays, attempts 0 through 9 each sleep; attempt 10 is the eleventh and last
        // try, after which the parameter is never sent.
        if (attempt >= DEVICE_ID_RETRY_DELAYS_MS.size()) {
            qCInfo(lcHttp) << "device id unknown after" << m_deviceIdAttempts << "attempts; not sent";
            break;
        }
        co_await m_clock.sleep(DEVICE_ID_RETRY_DELAYS_MS[attempt]);
        if (!self)
            co_return;
    }
    // Reached only after a break, so a later call can start polling again if deviceId is not set.
    m_deviceIdRunning = false;
}

void BaseQuery::refreshTimezoneQueryParam(const QString& zone) {
    QString tz = zone.trimmed();
    // When the zone is empty and the source returns nothing, the existing api_tz is kept.
    if (tz.isEmpty() && m_sources.timeZone)
        tz = m_sources.timeZone();
    if (!tz.isEmpty())
        m_query.set(QStringLiteral("api_tz"), tz);
}

} // namespace kiwa::core
