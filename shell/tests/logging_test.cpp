#include "logging.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kiwa::shell;

TEST(Logging, FileIsCappedAndRotated) {
    QTemporaryDir dir;
    initLogging(dir.path(), QStringLiteral("Kiwa"));
    const QString line = QString(200, QLatin1Char('x'));
    for (int i = 0; i < 600; ++i) {
        qInfo().noquote() << i << line;
    }
    shutdownLogging();
    const QFileInfoList files = QDir(dir.path()).entryInfoList(QDir::Files);
    ASSERT_GE(files.size(), 2) << "nothing rotated";
    for (const auto& file : files) {
        EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("Kiwa"))) << file.fileName().toStdString();
        EXPECT_LE(file.size(), qint64(LOG_FILE_MAX_BYTES)) << file.fileName().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Kiwa.log"))));
}

TEST(Logging, DebugIsBelowTheThresholdAndTokensNeverReachTheFile) {
    QTemporaryDir dir;
    initLogging(dir.path(), QStringLiteral("Kiwa"));
    qDebug() << "debug-line-should-not-appear";
    qInfo() << "Authorization: Bearer abc.def-123";
    qInfo() << R"({"accessToken":"s3cr3t-value","userNo":"42"})";
    qWarning() << "socket protocol bearer.eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2lnbmF0dXJl offered";
    shutdownLogging();
    QFile file(dir.filePath(QStringLiteral("Kiwa.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("debug-line-should-not-appear"));
    EXPECT_FALSE(text.contains("abc.def-123"));
    EXPECT_FALSE(text.contains("s3cr3t-value"));
    EXPECT_FALSE(text.contains("c2lnbmF0dXJl"));
    EXPECT_TRUE(text.contains("userNo"));
    EXPECT_TRUE(text.contains("[redacted]"));
}

TEST(Logging, RedactionKeepsOrdinaryText) {
    EXPECT_EQ(redactSecrets(QStringLiteral("opened conversation c-12 at 10:00")),
              QStringLiteral("opened conversation c-12 at 10:00"));
    EXPECT_EQ(redactSecrets(QStringLiteral("refresh_token=abc&x=1")), QStringLiteral("refresh_token=[redacted]&x=1"));
}
