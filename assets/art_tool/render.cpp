/*
 * Turns parsed sprites into pictures and builds the review output. renderSprite paints each layer
 * at its own resolution, enlarges it without smoothing and draws it onto a transparent canvas, in
 * layer order. visibleBounds reduces a picture to the box of its non-transparent pixels.
 * contactSheet lays shrunken pictures out in a grid, each labelled with its id by a small built-in
 * pixel font. savePng encodes in memory first and only then replaces the target file.
 */
#include "render.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kiwa::art {

namespace {

// Ids are drawn with a 5 pixel high font of our own: no system font, so the sheet is the same
// everywhere and in the same style as the pictures.
const QHash<QChar, QList<const char*>>& glyphs() {
    // Built once on first use. Every glyph is kGlyphHeight rows of '#' (ink) and '.' (blank), and
    // its width is the length of its rows. Keys are lower-case because drawLabel lowers each
    // character before the lookup.
    static const QHash<QChar, QList<const char*>> table{
        {u'0', {"###", "#.#", "#.#", "#.#", "###"}}, {u'1', {".#.", "##.", ".#.", ".#.", "###"}},
        {u'2', {"##.", "..#", ".#.", "#..", "###"}}, {u'3', {"##.", "..#", ".#.", "..#", "##."}},
        {u'4', {"#.#", "#.#", "###", "..#", "..#"}}, {u'5', {"###", "#..", "##.", "..#", "##."}},
        {u'6', {".##", "#..", "###", "#.#", "###"}}, {u'7', {"###", "..#", ".#.", ".#.", ".#."}},
        {u'8', {"###", "#.#", "###", "#.#", "###"}}, {u'9', {"###", "#.#", "###", "..#", "##."}},
        {u'a', {"...", ".##", "#.#", "#.#", ".##"}}, {u'b', {"#..", "##.", "#.#", "#.#", "##."}},
        {u'c', {"...", ".##", "#..", "#..", ".##"}}, {u'd', {"..#", ".##", "#.#", "#.#", ".##"}},
        {u'e', {"...", ".#.", "###", "#..", ".##"}}, {u'f', {".##", "#..", "##.", "#..", "#.."}},
        {u'g', {"...", ".##", "#.#", ".##", "##."}}, {u'h', {"#..", "##.", "#.#", "#.#", "#.#"}},
        {u'i', {".#.", "...", ".#.", ".#.", ".#."}}, {u'k', {"#..", "#.#", "##.", "#.#", "#.#"}},
        {u'l', {"##.", ".#.", ".#.", ".#.", "###"}}, {u'm', {"...", "##.", "###", "#.#", "#.#"}},
        {u'n', {"...", "##.", "#.#", "#.#", "#.#"}}, {u'o', {"...", ".#.", "#.#", "#.#", ".#."}},
        {u'p', {"...", "##.", "#.#", "##.", "#.."}}, {u'r', {"...", ".##", "#..", "#..", "#.."}},
        {u's', {"...", ".##", ".#.", "..#", "##."}}, {u't', {".#.", "###", ".#.", ".#.", ".##"}},
        {u'u', {"...", "#.#", "#.#", "#.#", ".##"}}, {u'w', {".....", "#...#", "#.#.#", "#.#.#", ".#.#."}},
        {u'x', {"...", "#.#", ".#.", ".#.", "#.#"}}, {u'y', {"...", "#.#", ".##", "..#", "##."}},
        {u'-', {"...", "...", "###", "...", "..."}}, {u'_', {"...", "...", "...", "...", "###"}},
    };
    return table;
}

constexpr int kGlyphHeight = 5;

// Each '#' cell becomes a `pixel` x `pixel` square, and the pen then moves on by the glyph width
// plus one blank column. With pixel 3 and a 3-wide glyph, the next character starts 12 pixels to
// the right. The width is taken from the first row, so all rows of a glyph are read as that wide.
void drawLabel(QPainter& painter, QPoint at, const QString& text, int pixel, QColor ink) {
    static const QList<const char*> unknown{"###", "###", "###", "###", "###"};
    int left = at.x();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character missing from the table, such as an upper-case letter with no lower-case
        // entry or a space, is drawn as a solid block.
        const QList<const char*> rows = glyphs().value(text.at(i).toLower(), unknown);
        const int width = int(std::strlen(rows.first()));
        for (int y = 0; y < kGlyphHeight; ++y) {
            for (int x = 0; x < width; ++x) {
                if (rows[y][x] == '#') {
                    painter.fillRect(left + x * pixel, at.y() + y * pixel, pixel, pixel, ink);
                }
            }
        }
        left += (width + 1) * pixel;
    }
}

// Builds the layer at one pixel per letter, with clear letters left transparent. It needs at least
// one row, and it reads the row width from the first row. checkRows has already ensured that every
// row is that wide and every letter is in the palette.
QImage renderLayer(const Layer& layer, const Palette& palette) {
    QImage small(int(layer.rows.first().size()), int(layer.rows.size()), QImage::Format_ARGB32);
    small.fill(Qt::transparent);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QChar letter = layer.rows[y].at(x);
            if (letter != kClearLetter) {
                small.setPixel(x, y, palette.value(letter));
            }
        }
    }
    // FastTransformation is nearest-pixel scaling, so each letter becomes an exact scale x scale
    // square: 5 x 4 rows at scale 3 give 15 x 12 pixels, with no blended edges.
    return small.scaled(small.size() * layer.scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

// The canvas starts fully transparent and layers are drawn in list order, so a later layer covers
// an earlier one. All layers are coloured from the sprite's single final palette.
QImage renderSprite(const Sprite& sprite) {
    QImage canvas(sprite.canvas, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const Layer& layer : sprite.layers) {
        painter.drawImage(layer.at, renderLayer(layer, sprite.palette));
    }
    return canvas;
}

// Converting to ARGB32 lets every scanline be read as QRgb, whatever format the picture was loaded
// in.
QRect visibleBounds(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int left = argb.width();
    int right = -1;
    int top = argb.height();
    int bottom = -1;
    // The bounds start inverted, with left at the width and right at -1, so the first visible
    // pixel sets all four.
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // No visible pixel leaves right at -1 and gives an invalid QRect. The two-corner QRect is
    // inclusive, so visible columns 8 through 16 give x 8 and width 9.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage contactSheet(const QList<SheetEntry>& entries, int shrink, int columns) {
    constexpr int kGap = 8;
    constexpr int kLabelPixel = 3;
    constexpr int kLabelHeight = kGlyphHeight * kLabelPixel + kGap;
    // The cell is sized by the largest shrunken picture, so every thumb gets the same slot.
    // Starting from 1 x 1 keeps the size valid when there are no entries.
    QSize thumb(1, 1);
    for (const SheetEntry& entry : entries) {
        thumb = thumb.expandedTo(entry.picture.size() / shrink);
    }
    // Rounds up: 9 entries in 8 columns need 2 rows. max(rows, 1) below still gives a one-row
    // sheet for an empty list.
    const int rows = (int(entries.size()) + columns - 1) / columns;
    const QSize cell(thumb.width() + kGap, thumb.height() + kLabelHeight + kGap);
    QImage sheet(columns * cell.width() + kGap, std::max(rows, 1) * cell.height() + kGap,
                 QImage::Format_ARGB32);
    sheet.fill(QColor(0x2a, 0x21, 0x40));
    QPainter painter(&sheet);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Entries fill the grid row by row. Each cell is the thumb plus a gap, with room below for
        // a label 3 x 5 = 15 pixels high plus a gap. The extra kGap on the sheet size adds a
        // margin on the far edges.
        const QPoint corner(kGap + int(i % columns) * cell.width(), kGap + int(i / columns) * cell.height());
        // Each picture sits on a light backing the size of the largest thumb, so pictures of
        // different sizes keep a common frame.
        painter.fillRect(QRect(corner, thumb), QColor(0xee, 0xec, 0xf6));
        const QImage& picture = entries[i].picture;
        painter.drawImage(
            corner, picture.scaled(picture.size() / shrink, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        drawLabel(painter, corner + QPoint(0, thumb.height() + kGap / 2), entries[i].id, kLabelPixel,
                  QColor(0xff, 0xff, 0xff));
    }
    return sheet;
}

void savePng(const QImage& image, const QString& path) {
    // Written whole or not at all: a build stopped midway leaves no half picture newer than its source.
    QBuffer buffer;
    // Encoding into memory first means an encoder failure throws before the target file is opened.
    // Only complete bytes are then handed to QSaveFile, which replaces the file on commit, and a
    // short write counts as a failure.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        throw ArtError(path, 0, u"cannot encode: %1"_s.arg(writer.errorString()));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.data().size() ||
        !file.commit()) {
        throw ArtError(path, 0, u"cannot write: %1"_s.arg(file.errorString()));
    }
}

} // namespace kiwa::art
