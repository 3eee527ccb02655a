#pragma once

// Server timestamps. The service writes ISO-8601 texts; a date-time without a zone designator
// ("2025-03-01T08:00", with optional seconds and fraction) is local to the service and read at the
// configured offset: "+08:00" in the cn region, "Z" overseas (the composition root configures it at
// start; it starts as "+08:00"). Texts with a zone, date-only texts (UTC) and other forms are parsed as
// they are. Thread-safe.

#include <QDateTime>
#include <QString>
#include <QStringView>

namespace kiwa::core {

// Sets the offset appended to naive timestamps: "Z" or "+HH:MM"/"-HH:MM". Other texts are ignored
// (returns false).
bool configureNaiveTimestampOffset(const QString& offset);
QString naiveTimestampOffset();

// The text with the offset appended when it is a naive date-time; otherwise unchanged.
QString normalizeServerTimestamp(const QString& text);

// Epoch milliseconds, or NaN for an empty/absent (null) text or one that does not parse.
double parseServerTimestampMs(const QString& text);

// The instant as a UTC QDateTime; invalid when parseServerTimestampMs gives NaN.
QDateTime parseServerDate(const QString& text);

// ISO-8601 parsing as the JavaScript Date does for its ISO format: date-only forms are UTC, date-times
// without a zone are local time, fractions are cut to milliseconds. NaN when the text is not such a
// form or the instant lies outside ±8.64e15 ms. (Also accepts a space instead of "T".)
double parseIsoTimestampMs(QStringView text);

// The ISO text of an instant in UTC with milliseconds and "Z" ("2023-11-14T22:13:20.000Z"; years
// outside 0..9999 as ±YYYYYY). Empty when outside ±8.64e15 ms.
QString formatIsoTimestampMs(qint64 epochMs);

} // namespace kiwa::core
