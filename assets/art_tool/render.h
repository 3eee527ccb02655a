#pragma once

#include "sprite.h"

#include <QImage>
#include <QList>
#include <QRect>

namespace kiwa::art {

// Draws every layer at its own resolution and scales it up by its whole factor without smoothing,
// onto a transparent canvas.
QImage renderSprite(const Sprite& sprite);

// The box of the pixels that are not fully transparent; empty for an empty picture.
QRect visibleBounds(const QImage& image);

struct SheetEntry {
    QString id;
    QImage picture;
};

// Every picture shrunk by `shrink` (nearest pixel) in a grid with its id below, for review.
QImage contactSheet(const QList<SheetEntry>& entries, int shrink, int columns);

// Writes a PNG whose bytes depend only on the pixels. Throws ArtError when it cannot.
void savePng(const QImage& image, const QString& path);

} // namespace kiwa::art
