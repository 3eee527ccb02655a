#pragma once

// The drawn pixel art of this build, read by its embedded key ("/art/costume/c01.png") as the
// application's embedded table serves it, and an outfit the tests dress the octopus in.

#include "test_paths.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

namespace kiwa::testing {

inline std::optional<QByteArray> drawnArt(const QString& key) {
    QFile file(paths::artDir() + key.mid(4));
    if (!key.startsWith(QStringLiteral("/art/")) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The "Berry Cream" preset: body, face, held cupcake and hat.
inline const QString CUPCAKE_COSTUME =
    QStringLiteral(R"({"type":"octo","body":"c01","expression":"w13","hat":"h19","held":"t01"})");

} // namespace kiwa::testing
