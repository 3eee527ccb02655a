#pragma once

#include <QString>

namespace kiwa::shell {

inline constexpr std::size_t LOG_FILE_MAX_BYTES = 40000;
inline constexpr std::size_t LOG_FILE_KEPT = 3;

// Info-level logging to standard output and to "<product>.log" in logDir, rotated at
// LOG_FILE_MAX_BYTES. Qt's own messages are routed to the same sinks. Safe to call again (replaces).
void initLogging(const QString& logDir, const QString& productName);
void shutdownLogging();

// The text with bearer credentials masked: "Bearer <token>", JWT-shaped runs, "bearer.<token>"
// subprotocols and token-named JSON/query fields. Applied to every line before it is written.
QString redactSecrets(const QString& line);

// The full path of the active log file (empty before initLogging).
QString logFilePath();

} // namespace kiwa::shell
