#include "app_context.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace kiwa::shell;

TEST(AppContext, BuildsOnANamedThreadWithAnEightMiBStack) {
    QString threadName;
    uint stack = 0;
    int exitCode = -1;
    const auto context = buildContextOnThread(
        [&] {
            threadName = QThread::currentThread()->objectName();
            stack = QThread::currentThread()->stackSize();
            return buildAppContext(builtInEmbeddedTable());
        },
        exitCode);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(threadName, QStringLiteral("kiwa-context"));
    EXPECT_EQ(stack, 8u * 1024u * 1024u);
    EXPECT_EQ(context->productName, QStringLiteral("Kiwa"));
    EXPECT_EQ(context->version, QStringLiteral("0.3.23"));
    EXPECT_EQ(context->identifier, QStringLiteral("com.norvale.kiwa.desktop"));
    EXPECT_EQ(context->windows, QStringList{QStringLiteral("main")});
    EXPECT_GT(context->files.size(), 10);
}

TEST(AppContext, AFailedBuildExitsWith101) {
    const unsigned char junk[] = {9, 9, 9};
    const EmbeddedEntry broken[] = {{"/index.html", junk, sizeof junk, 50}};
    int exitCode = 0;
    testing::internal::CaptureStderr();
    const auto context = buildContextOnThread([&] { return buildAppContext(broken); }, exitCode);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(context.has_value());
    EXPECT_EQ(exitCode, 101);
    EXPECT_NE(err.find("/index.html is corrupt"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(AppContext, AKeyTwiceIsRefused) {
    const unsigned char empty[] = {0x3b}; // brotli for an empty file
    const EmbeddedEntry twice[] = {{"/a", empty, 1, 0}, {"/a", empty, 1, 0}};
    const auto build = buildAppContext(twice);
    EXPECT_FALSE(build.context.has_value());
    EXPECT_TRUE(build.error.contains(QStringLiteral("twice")));
}
