/*
 * Builds the default spdlog logger with a standard-output sink and, when possible, a rotating file
 * sink, then routes Qt's messages into it through qtMessageHandler. Every Qt message is passed
 * through redactSecrets and tagged with its category before it is written. g_logFile holds the
 * path of the file sink for logFilePath, and is cleared when that sink cannot be opened.
 * shutdownLogging puts Qt's default handler back before it flushes.
 */
#include "logging.h"

#include <QDir>
#include <QRegularExpression>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace kiwa::shell {

namespace {

// Stays empty when no file sink is active.
QString g_logFile;

spdlog::level::level_enum levelOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return spdlog::level::debug;
    case QtInfoMsg:
        return spdlog::level::info;
    case QtWarningMsg:
        return spdlog::level::warn;
    case QtCriticalMsg:
        return spdlog::level::err;
    case QtFatalMsg:
        return spdlog::level::critical;
    }
    return spdlog::level::info;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray text = redactSecrets(message).toUtf8();
    // Messages without a category are tagged "default".
    const char* category = context.category != nullptr ? context.category : "default";
    spdlog::log(levelOf(type), "[{}] {}", category, std::string_view(text.constData(), text.size()));
    // std::abort skips normal shutdown, so the logger is flushed first to get the fatal message
    // onto disk.
    if (type == QtFatalMsg) {
        spdlog::default_logger()->flush();
        std::abort();
    }
}

} // namespace

QString redactSecrets(const QString& line) {
    // The static array is built once, on the first call, and reused for every later line.
    static const QRegularExpression patterns[] = {
        // Authorization headers and WebSocket bearer subprotocols.
        QRegularExpression(QStringLiteral(R"re((?i)(bearer[ .]+)[A-Za-z0-9._~+/=-]+)re")),
        // Anything shaped like a JWT.
        QRegularExpression(QStringLiteral(R"re(eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)re")),
        // JSON fields and query parameters that carry credentials.
        QRegularExpression(QStringLiteral(
            R"re((?i)("?(?:access_?token|refresh_?token|token|password|secret)"?\s*[:=]\s*"?)[^"&\s,}]+)re")),
    };
    // For example, "Authorization: Bearer abc.def" becomes "Authorization: Bearer [redacted]", and
    // "token=xyz&a=1" becomes "token=[redacted]&a=1" because the value stops at "&".
    QString out = line;
    out.replace(patterns[0], QStringLiteral("\\1[redacted]"));
    out.replace(patterns[1], QStringLiteral("[redacted]"));
    out.replace(patterns[2], QStringLiteral("\\1[redacted]"));
    return out;
}

void initLogging(const QString& logDir, const QString& productName) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    // The file sink is added only when a directory is given and can be created; otherwise output
    // goes to standard output alone.
    if (!logDir.isEmpty() && QDir().mkpath(logDir)) {
        g_logFile = QDir(logDir).filePath(productName + QStringLiteral(".log"));
        try {
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                g_logFile.toStdString(), LOG_FILE_MAX_BYTES, LOG_FILE_KEPT));
        } catch (const spdlog::spdlog_ex& e) {
            // Written straight to stderr because the new logger is not installed yet.
            fprintf(stderr, "log file unavailable: %s\n", e.what());
            g_logFile.clear();
        }
    }
    auto logger = std::make_shared<spdlog::logger>("kiwa", sinks.begin(), sinks.end());
    logger->set_level(spdlog::level::info);
    // Every info-level line or higher is flushed at once, so the file keeps recent lines if the
    // process dies.
    logger->flush_on(spdlog::level::info);
    logger->set_pattern("%Y-%m-%d %H:%M:%S.%e %^%l%$ %v");
    spdlog::set_default_logger(logger);
    // The Qt handler is installed only after the default logger is in place, so the first routed
    // message has sinks to reach.
    qInstallMessageHandler(qtMessageHandler);
}

void shutdownLogging() {
    qInstallMessageHandler(nullptr);
    spdlog::default_logger()->flush();
}

QString logFilePath() {
    return g_logFile;
}

} // namespace kiwa::shell
