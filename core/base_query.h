#pragma once

// Query parameters: the ordered name → value map of a request's query, the common parameters that ride
// on every request, and BaseQuery, the process's base query (built once at start; only `deviceId` and
// `api_tz` change later).

#include "app_config.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace kiwa::core {

class Clock;

// Name → value (string, number, boolean, null or absent=undefined), in order of first insertion.
// Null and absent values are kept here and dropped when the query is encoded.
class QueryParams {
public:
    using Entry = std::pair<QString, QJsonValue>;

    QueryParams() = default;
    QueryParams(std::initializer_list<Entry> entries);

    // Replaces the value in place, or appends the name.
    void set(const QString& name, const QJsonValue& value);
    void remove(const QString& name);
    bool contains(const QString& name) const;
    // The value, or an undefined QJsonValue when the name is absent.
    QJsonValue value(const QString& name) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    const QList<Entry>& entries() const { return m_entries; }

    // This query overlaid by `overrides` (their values win; names keep their first position).
    QueryParams merged(const QueryParams& overrides) const;

    bool operator==(const QueryParams& other) const { return m_entries == other.m_entries; }

private:
    QList<Entry> m_entries;
};

// A number as JavaScript's String(n) writes it: "0", "15", "1.5", "-2", "1e+21".
QString jsNumberToString(double value);
// A query value as text: strings unchanged, numbers as above, booleans "true"/"false".
QString queryValueToString(const QJsonValue& value);
// encodeURIComponent: UTF-8 percent-encoding of all but A–Z a–z 0–9 - _ . ! ~ * ' ( ).
QString encodeURIComponent(const QString& text);
// "name=value&…" of the entries whose value is neither null nor absent (empty when none).
QString encodeQuery(const QueryParams& query);

// channel (trimmed; "dev" when empty), version (trimmed; "0.0.0"), build (a finite number truncated to
// an integer, a string trimmed; "0"), deviceId (only when non-empty), flavor (only when non-empty),
// platform (trimmed and lower-cased; only "ios" or "android").
QueryParams buildCommonQueryParams(const QString& channel, const QString& version, const QJsonValue& build,
                                   const QString& deviceId, const QString& flavor, const QString& platform);

// Waits between attempts to learn the device id: 11 attempts in all, then it gives up.
inline constexpr std::array<qint64, 10> DEVICE_ID_RETRY_DELAYS_MS = {1000,  2000,  4000,  8000,  15000,
                                                                     30000, 30000, 30000, 30000, 30000};

// The language tag of the first preferred locale ("zh-CN"); empty when unknown (the C locale).
QString detectPreferredLanguageTag();
// The system's IANA time-zone name ("Asia/Shanghai"); empty when unknown.
QString detectTimeZone();

// Where BaseQuery learns what it cannot know at build time.
struct BaseQuerySources {
    // The analytics device id (nullopt/empty while unknown). The desktop has no analytics SDK, so
    // the product passes none and `deviceId` is never sent.
    std::function<std::optional<QString>()> deviceId;
    std::function<QString()> preferredLanguageTag = detectPreferredLanguageTag;
    std::function<QString()> timeZone = detectTimeZone;
};

// The base query merged into every request: the common parameters, api_region ("global" overseas,
// else "cn"), api_lang (read once, when known) and api_tz (when known).
class BaseQuery : public QObject {
    Q_OBJECT
public:
    using Sources = BaseQuerySources;

    BaseQuery(const AppConfig& config, MarketRegion region, Clock& clock, Sources sources = Sources(),
              QObject* parent = nullptr);

    QueryParams getBaseQuery() const { return m_query; }

    // Learns the device id: does nothing when already running or already set; otherwise asks the
    // source, and after an empty answer waits DEVICE_ID_RETRY_DELAYS_MS[i] and asks again; gives up
    // after the eleventh failed attempt. Resolves when it stored the id or gave up.
    QCoro::Task<void> initDeviceIdQueryParam();
    // Attempts made so far by initDeviceIdQueryParam.
    int deviceIdAttempts() const { return m_deviceIdAttempts; }

    // Sets api_tz to `zone`, or to a freshly detected zone when `zone` is empty; unchanged when neither
    // yields a value.
    void refreshTimezoneQueryParam(const QString& zone = QString());

private:
    Clock& m_clock;
    Sources m_sources;
    QueryParams m_query;
    bool m_deviceIdRunning = false;
    int m_deviceIdAttempts = 0;
};

} // namespace kiwa::core
