/*
 * Composes costume figures from per-part layer pictures and keeps two least-recently-used caches:
 * decoded layers, bounded by total bytes, and composed figures, bounded by entry count. A layer is
 * decoded in place when a draw needs it, or on a pool thread through `requestLayer`. In the second
 * case the result returns to the GUI thread as a queued call on `m_notifier`, and an epoch counter
 * lets `setLayerReader` discard decodes begun under the old reader. Layers are cropped to their
 * visible box and, when on the 10-pixel grid, shrunk to one pixel a block; drawing scales them
 * back with nearest-neighbour.
 */
#include "octopus_composer.h"

#include "costume_catalog.h"
#include "costume_value.h"

#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kiwa::components {

namespace {

// The box of a picture's visible pixels; empty for a fully transparent one.
QRect visibleBox(const QImage& image) {
    // Left and top start past the image and right and bottom at -1, so a fully transparent image
    // leaves right at -1 and yields the empty QRect.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            // Rows are scanned top to bottom, so the last row with a visible pixel is simply the
            // current y.
            bottom = y;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The costume art's pixel size on its canvas.
constexpr int ART_GRID = 10;

int devicePixels(int logical, qreal devicePixelRatio) {
    // Rounds to the nearest device pixel, never below 1: 26 px at ratio 1.5 gives 39, and 0 px
    // gives 1.
    return std::max(1, int(std::lround(logical * devicePixelRatio)));
}

} // namespace

OctopusComposer& OctopusComposer::shared() {
    static OctopusComposer composer;
    return composer;
}

void OctopusComposer::setLayerReader(LayerReader reader) {
    m_reader = std::move(reader);
    // The new epoch makes `layerDecoded` drop results from decodes started with the old reader;
    // their waiting callbacks still run.
    ++m_epoch;
    m_layers.clear();
    m_pictures.clear();
    m_layerUse.clear();
    m_layerBytes = 0;
    clear();
}

std::optional<QByteArray> OctopusComposer::readFile(const QString& path) const {
    return m_reader ? m_reader(path) : std::nullopt;
}

QImage OctopusComposer::picture(const QString& path) {
    const auto it = m_pictures.constFind(path);
    if (it != m_pictures.constEnd())
        return *it;
    QImage image;
    if (const std::optional<QByteArray> bytes = readFile(path))
        image.loadFromData(*bytes, "PNG");
    // Failed reads are not cached, so a missing picture is read again on every call.
    if (!image.isNull())
        m_pictures.insert(path, image);
    return image;
}

bool OctopusComposer::hasLayer(const QString& partId) const {
    return m_layers.contains(partId);
}

bool OctopusComposer::loadLayer(const QString& partId) {
    const Layer* found = layer(partId);
    // A failed decode is still kept, as a null layer, so a missing part is not read again until it
    // is trimmed or the reader changes.
    return found && !found->pixels.isNull();
}

OctopusComposer::Layer OctopusComposer::decodeLayer(const LayerReader& reader, const QString& partId) {
    Layer loaded;
    const auto bytes = reader && costume::isKnownCostumePart(partId)
                           ? reader(costume::costumePartPicturePath(partId))
                           : std::nullopt;
    if (!bytes)
        return loaded;
    const QImage decoded =
        QImage::fromData(*bytes, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect box = visibleBox(decoded);
    if (box.isEmpty())
        return loaded;
    loaded.pixels = decoded.copy(box);
    loaded.offset = box.topLeft();
    // The art is drawn in blocks of ART_GRID canvas pixels: kept at one pixel a block it is a
    // hundredth of the memory and nothing is lost, which the round trip checks.
    const bool aligned = box.x() % ART_GRID == 0 && box.y() % ART_GRID == 0 && box.width() % ART_GRID == 0 &&
                         box.height() % ART_GRID == 0;
    if (aligned) {
        const QImage blocks = loaded.pixels.scaled(box.width() / ART_GRID, box.height() / ART_GRID,
                                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Scaling the blocks back up and comparing them with the crop confirms that each 10 × 10
        // block was one colour; otherwise the full-size crop is kept.
        if (blocks.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation) == loaded.pixels) {
            loaded.pixels = blocks;
            loaded.grid = ART_GRID;
        }
    }
    return loaded;
}

const OctopusComposer::Layer* OctopusComposer::layer(const QString& partId) {
    if (const auto it = m_layers.find(partId); it != m_layers.end()) {
        m_layerUse.removeOne(partId);
        m_layerUse.append(partId);
        return &*it;
    }
    return keepLayer(partId, decodeLayer(m_reader, partId));
}

const OctopusComposer::Layer* OctopusComposer::keepLayer(const QString& partId, Layer loaded) {
    m_layerBytes += loaded.pixels.sizeInBytes();
    m_layers.insert(partId, loaded);
    m_layerUse.append(partId);
    trimLayers();
    // Looked up again after `trimLayers`, which never removes the newest entry.
    return &m_layers[partId];
}

bool OctopusComposer::requestLayer(const QString& partId, QObject* context, std::function<void()> settled) {
    // Null layers count as present, so a part already known to fail answers true at once.
    if (m_layers.contains(partId))
        return true;
    auto& waiting = m_pending[partId];
    waiting.append({QPointer<QObject>(context), std::move(settled)});
    // Only the first request for a part starts a decode; later requests just join its waiting
    // list.
    if (waiting.size() > 1)
        return false;
    // The reader is copied: the embedded table and the brotli decoder are read-only and stateless.
    QThreadPool::globalInstance()->start(
        [this, reader = m_reader, partId, epoch = m_epoch, notifier = QPointer<QObject>(m_notifier.get())] {
            const Layer loaded = decodeLayer(reader, partId);
            if (notifier) {
                QMetaObject::invokeMethod(
                    notifier, [this, epoch, partId, loaded] { layerDecoded(epoch, partId, loaded); },
                    Qt::QueuedConnection);
            }
        });
    return false;
}

void OctopusComposer::layerDecoded(int epoch, const QString& partId, const Layer& loaded) {
    // A stale epoch, or a layer that a draw has decoded meanwhile, leaves the cache untouched.
    if (epoch == m_epoch && !m_layers.contains(partId))
        keepLayer(partId, loaded);
    const auto waiting = m_pending.take(partId);
    // Callbacks whose context object has been destroyed are skipped.
    for (const auto& [context, settled] : waiting) {
        if (context)
            settled();
    }
}

void OctopusComposer::trimLayers() {
    // The newest layer always stays, however large.
    while (m_layerBytes > m_layerBudget && m_layerUse.size() > 1) {
        const QString oldest = m_layerUse.takeFirst();
        m_layerBytes -= m_layers.value(oldest).pixels.sizeInBytes();
        m_layers.remove(oldest);
    }
}

QImage OctopusComposer::compose(const QStringList& layers, int width, qreal devicePixelRatio) {
    // Layers "a,b" at width 48 and ratio 2 give the key "a,b|48|2"; the ratio is kept to four
    // significant digits.
    const QString key =
        layers.join(u',') + u'|' + QString::number(width) + u'|' + QString::number(devicePixelRatio, 'g', 4);
    if (const auto it = m_figures.find(key); it != m_figures.end()) {
        // `splice` moves the hit to the front without copying and leaves the iterator stored in
        // `m_figures` valid.
        m_figureUse.splice(m_figureUse.begin(), m_figureUse, *it);
        return (*it)->image;
    }
    QImage image = draw(layers, width, devicePixelRatio);
    ++m_compositions;
    m_figureUse.push_front(Figure{key, image});
    m_figures.insert(key, m_figureUse.begin());
    // Evicts from the back, the least recently used end, until the count fits the capacity.
    while (int(m_figureUse.size()) > m_capacity) {
        m_figures.remove(m_figureUse.back().key);
        m_figureUse.pop_back();
    }
    return image;
}

QImage OctopusComposer::composeValue(const QString& value, int width, qreal devicePixelRatio) {
    const costume::Costume figure = costume::decodeCostume(value).value_or(costume::defaultCostume());
    return compose(figure.layers(), width, devicePixelRatio);
}

QImage OctopusComposer::draw(const QStringList& layers, int width, qreal devicePixelRatio) {
    const int pixelWidth = devicePixels(width, devicePixelRatio);
    const int pixelHeight = int(std::lround(pixelWidth * costume::CANVAS_RATIO));
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // These factors map canvas coordinates to device pixels; each layer's offset and its
    // grid-expanded size are multiplied by them.
    const double sx = double(pixelWidth) / costume::COSTUME_CANVAS_WIDTH;
    const double sy = double(pixelHeight) / costume::COSTUME_CANVAS_HEIGHT;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QString& partId : layers) {
        // `layer()` decodes synchronously on a cache miss, so a draw may read and decode files.
        const Layer* part = layer(partId);
        if (!part || part->pixels.isNull())
            continue;
        const QRectF target(part->offset.x() * sx, part->offset.y() * sy,
                            part->pixels.width() * part->grid * sx, part->pixels.height() * part->grid * sy);
        painter.drawImage(target, part->pixels);
    }
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage OctopusComposer::partThumb(const QString& partId, int side, qreal devicePixelRatio) {
    const int pixelSide = devicePixels(side, devicePixelRatio);
    QImage image(pixelSide, pixelSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Unknown parts skip `layer()`, so they are never decoded or cached, and the square stays
    // transparent.
    const Layer* part = costume::isKnownCostumePart(partId) ? layer(partId) : nullptr;
    if (part && !part->pixels.isNull()) {
        const costume::PartBounds bounds{double(part->offset.x()), double(part->offset.y()),
                                         double(part->pixels.width() * part->grid),
                                         double(part->pixels.height() * part->grid)};
        const costume::PartBounds canvas = costume::partThumbPlacement(bounds, pixelSide);
        // The placement is of the whole canvas; the crop is the bounds' share of it.
        const double scale = canvas.width / costume::COSTUME_CANVAS_WIDTH;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF(canvas.x + bounds.x * scale, canvas.y + bounds.y * scale,
                                 bounds.width * scale, bounds.height * scale),
                          part->pixels);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void OctopusComposer::setCapacity(int entries) {
    // Clamped to at least one entry, and the cache is trimmed to the new size at once.
    m_capacity = std::max(1, entries);
    while (int(m_figureUse.size()) > m_capacity) {
        m_figures.remove(m_figureUse.back().key);
        m_figureUse.pop_back();
    }
}

void OctopusComposer::clear() {
    m_figures.clear();
    m_figureUse.clear();
    // Clears only the figure cache and its counter; decoded layers and pictures stay.
    m_compositions = 0;
}

} // namespace kiwa::components
