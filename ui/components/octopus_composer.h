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
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <list>
#include <optional>

namespace kiwa::components {

class OctopusComposer {
public:
    using LayerReader = std::function<std::optional<QByteArray>(const QString& path)>;

    static constexpr int DEFAULT_CAPACITY = 256;
    static constexpr qsizetype DEFAULT_LAYER_BUDGET_BYTES = 24 * 1024 * 1024;

    static OctopusComposer& shared();

    // Replaces where pictures come from and forgets everything composed from the old ones.
    void setLayerReader(LayerReader reader);
    bool hasLayerReader() const { return bool(m_reader); }
    // The raw bytes of an embedded file ("/art/avatars/..."), for pictures that are not layers.
    std::optional<QByteArray> readFile(const QString& path) const;

    // Whether a part's picture is decoded already (then drawing it needs no reading).
    bool hasLayer(const QString& partId) const;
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
    };
    struct Figure {
        QString key;
        QImage image;
    };

    const Layer* layer(const QString& partId);
    void trimLayers();
    QImage draw(const QStringList& layers, int width, qreal devicePixelRatio);

    LayerReader m_reader;
    QHash<QString, Layer> m_layers;
    QStringList m_layerUse; // least recently used first
    qsizetype m_layerBytes = 0;
    qsizetype m_layerBudget = DEFAULT_LAYER_BUDGET_BYTES;

    std::list<Figure> m_figureUse; // most recently used first
    QHash<QString, std::list<Figure>::iterator> m_figures;
    int m_capacity = DEFAULT_CAPACITY;
    int m_compositions = 0;
};

} // namespace kiwa::components
