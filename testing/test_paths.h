#pragma once

// Where the tests find the programs they start and the files they read. The paths live in one small
// generated source, not in compile definitions: a definition holding an absolute path would make
// every test source that reads it miss the compiler cache in each new checkout.

#include <QString>

namespace kiwa::testing::paths {

QString sourceDir();     // the repository
QString screenshotDir(); // <build>/screenshots
QString i18nDir();       // the interface text tables
QString fontDir();       // the npm font packages
QString artDir();        // the drawn pixel art, as the embedded table keys it under /art
QString serviceBinary(); // kiwa-service
QString kiwaBinary();    // the application
// Helper programs the crash tests kill midway.
QString outboxJournalCrashChild();
QString chatOutboxCrashChild();
QString releaseSignTool(); // kiwa-release-sign, which scripts/package.sh signs with

} // namespace kiwa::testing::paths
