#pragma once

// Sprite definitions kept as text: a header (canvas, pixel scale, placement, an optional base sprite),
// a palette of letters and rows of letters, one letter a pixel at the sprite's own resolution.

#include <QHash>
#include <QPoint>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace kiwa::art {

// A fault in a sprite text, with the file and line it was found on: the build prints it as is.
class ArtError : public std::runtime_error {
public:
    ArtError(const QString& file, int line, const QString& message);
};

using Palette = QHash<QChar, QRgb>;

// The letter that paints nothing.
inline constexpr char16_t kClearLetter = u'.';

// One block of rows, drawn at `at` (canvas pixels) with every letter a square of `scale` pixels.
struct Layer {
    QPoint at;
    int scale = 1;
    QStringList rows;
};

struct Sprite {
    QSize canvas;
    Palette palette;
    QList<Layer> layers; // bottom first: a sprite that extends another paints over the base's layers
};

// Reads "L #rrggbb" lines (the shared palette every sprite starts from).
Palette readPalette(const QString& path);

// Reads a sprite text; `shared` is the palette its letters extend. Throws ArtError.
Sprite readSprite(const QString& path, const Palette& shared);

} // namespace kiwa::art
