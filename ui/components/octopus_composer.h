#pragma once

// Stacks a costume's layers into one picture. The part pictures are 600 × 700 canvases that are
// mostly transparent, so each is decoded once and kept cropped to its visible box; a composed
// octopus is then kept per (costume, width, device pixel ratio), so a conversation list that shows
// the same outfit in a hundred rows composes it once. Both caches are bounded, least recently used
// first out. Pixel art stays sharp: every scaling is nearest-neighbour.
//
// One composer serves the whole process (the QML items and the C++ that draws notification icons);
// it lives on the GUI thread. The pictures come from a reader the application installs (the embedded
// table); without one every layer fails and the figure is empty rather than broken.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace kiwa::components {

class OctopusComposer {
public:
    using LayerReader = std::function<std::optional<QByteArray>(const QString& path)>;

    static constexpr int DEFAULT_CAPACITY = 256;
    static constexpr qsizetype DEFAULT_LAYER_BUDGET_BYTES = 8 * 1024 * 1024;

    static OctopusComposer& shared();

    // Replaces where pictures come from and forgets everything composed from the old ones.
    void setLayerReader(LayerReader reader);
    bool hasLayerReader() const { return bool(m_reader); }
    // The raw bytes of an embedded file ("/art/avatars/..."), for pictures that are not layers.
    std::optional<QByteArray> readFile(const QString& path) const;
    // A whole picture ("/art/avatars/...") decoded once and kept; null when it is missing.
    QImage picture(const QString& path);

    // Whether a part's picture is decoded already (then drawing it needs no reading).
    bool hasLayer(const QString& partId) const;
    // Has a part's picture decoded on a worker thread (the GUI thread only keeps scrolling) and calls
    // `settled` on the GUI thread once it has loaded or failed, unless `context` is gone by then.
    // Returns true, calling nothing, when the picture is decoded already.
    bool requestLayer(const QString& partId, QObject* context, std::function<void()> settled);
    // Decodes (once) a part's picture; false when it is missing or unreadable.
    bool loadLayer(const QString& partId);

    // The layers (bottom first) stacked at `width` logical px (height width × 7/6) for a screen of
    // `devicePixelRatio`; the image carries that ratio. Missing layers are left out.
    QImage compose(const QStringList& layers, int width, qreal devicePixelRatio);
    // A costume value (anything else draws the default costume).
    QImage composeValue(const QString& value, int width, qreal devicePixelRatio);

    // A part's picture placed in a square thumbnail of `side` px so its visible box fills 78 %.
    QImage partThumb(const QString& partId, int side, qreal devicePixelRatio);

    void setCapacity(int entries);
    int capacity() const { return m_capacity; }
    int cachedFigures() const { return int(m_figures.size()); }
    // How many figures were actually drawn (not served from the cache) since the last reset.
    int compositions() const { return m_compositions; }
    void clear();

private:
    struct Layer {
        QImage pixels; // cropped to the visible box; null when the picture failed
        QPoint offset; // where the crop sits on the 600 × 700 canvas
        int grid = 1;  // canvas pixels per stored pixel (the art's own pixel size when it is kept)
    };
    struct Figure {
        QString key;
        QImage image;
    };

    static Layer decodeLayer(const LayerReader& reader, const QString& partId);
    const Layer* layer(const QString& partId);
    const Layer* keepLayer(const QString& partId, Layer loaded);
    void layerDecoded(int epoch, const QString& partId, const Layer& loaded);
    void trimLayers();
    QImage draw(const QStringList& layers, int width, qreal devicePixelRatio);

    LayerReader m_reader;
    int m_epoch = 0; // a new reader makes decodes in flight stale
    std::unique_ptr<QObject> m_notifier = std::make_unique<QObject>();
    QHash<QString, QList<std::pair<QPointer<QObject>, std::function<void()>>>> m_pending;
    QHash<QString, Layer> m_layers;
    QHash<QString, QImage> m_pictures; // a few dozen at most
    QStringList m_layerUse;            // least recently used first
    qsizetype m_layerBytes = 0;
    qsizetype m_layerBudget = DEFAULT_LAYER_BUDGET_BYTES;

    std::list<Figure> m_figureUse; // most recently used first
    QHash<QString, std::list<Figure>::iterator> m_figures;
    int m_capacity = DEFAULT_CAPACITY;
    int m_compositions = 0;
};

} // namespace kiwa::components
