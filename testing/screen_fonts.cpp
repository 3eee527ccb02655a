/*
 * Loads the Latin-subset woff files of two font families from the font directory into the
 * application font database, once per process, warning about each file that fails to load.
 */
#include "screen_fonts.h"

#include "test_paths.h"

#include <QDir>
#include <QFontDatabase>
#include <QStringList>

namespace kiwa::testing {

void registerScreenFonts() {
    // The flag is set before any file is tried, so a second call returns at once even when some
    // files failed the first time.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const QString& family : {QStringLiteral("silkscreen"), QStringLiteral("dm-mono")}) {
        const QDir dir(paths::fontDir() + QLatin1Char('/') + family + QStringLiteral("/files"));
        // A digit must follow "latin-", so a name like "x-latin-400-normal.woff" matches while
        // "x-latin-ext-400-normal.woff" does not.
        for (const QString& file : dir.entryList({QStringLiteral("*-latin-[0-9]*.woff")})) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
            // A negative id means the file was refused; with KIWA_DEBUG_FONTS set, the families
            // each loaded file supplied are printed instead.
            if (id < 0)
                qWarning("font not loaded: %s", qPrintable(file));
            else if (qEnvironmentVariableIsSet("KIWA_DEBUG_FONTS"))
                qWarning("font %s",
                         qPrintable(QFontDatabase::applicationFontFamilies(id).join(QLatin1Char(','))));
        }
    }
}

} // namespace kiwa::testing
