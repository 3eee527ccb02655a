// Replays the fuzz corpus (core/fuzz/corpus, plus the hand-written seeds) through the fuzz entry point,
// compiled here with the normal compiler: every input that once found new code paths keeps passing.

#include "test_paths.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzCorpus, EveryInputReplaysCleanly) {
    int replayed = 0;
    for (const char* folder : {"corpus", "seeds"}) {
        const QDir dir(kiwa::testing::paths::sourceDir() + QStringLiteral("/core/fuzz/") +
                       QLatin1String(folder));
        ASSERT_TRUE(dir.exists()) << qPrintable(dir.path());
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                             size_t(bytes.size())),
                      0)
                << qPrintable(name);
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 10);
}
