#include "composed_octopus.h"

#include "costume_catalog.h"
#include "octopus_composer.h"

#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <cmath>

namespace kiwa::components {

ComposedOctopus::ComposedOctopus(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_layers(core::Clock::system()) {
    // Pixel art: drawn at its exact pixel size, never filtered.
    setAntialiasing(false);
    setSmooth(false);
    setImplicitWidth(48);
    setImplicitHeight(48 * costume::CANVAS_RATIO);
    connect(&m_layers, &costume::OctopusLayers::visibleChanged, this, [this] {
        Q_EMIT readyChanged();
        update();
    });
    connect(&m_layers, &costume::OctopusLayers::layersChanged, this, &ComposedOctopus::layersChanged);
    m_layers.setValue(QString());
    loadLayers();
}

void ComposedOctopus::setValue(const QString& value) {
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
    const int generation = m_layers.generation();
    m_layers.setValue(value);
    if (m_layers.generation() != generation)
        loadLayers();
}

void ComposedOctopus::loadLayers() {
    OctopusComposer& composer = OctopusComposer::shared();
    const int generation = m_layers.generation();
    const QPointer<ComposedOctopus> self(this);
    for (const QString& partId : m_layers.layers()) {
        const auto settle = [self, generation, partId] {
            if (self)
                self->m_layers.layerSettled(generation, partId);
        };
        // Pictures not decoded yet are decoded off the GUI thread; the figure waits for the last.
        if (composer.requestLayer(partId, this, settle))
            settle();
    }
}

void ComposedOctopus::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void ComposedOctopus::paint(QPainter* painter) {
    if (!m_layers.visible() || width() < 1 || height() < 1)
        return;
    // The largest 6 × 7 figure that fits, centred.
    const int figureWidth = int(std::floor(std::min(width(), height() / costume::CANVAS_RATIO)));
    if (figureWidth < 1)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage figure = OctopusComposer::shared().compose(m_layers.layers(), figureWidth, ratio);
    const QSizeF size(figureWidth, figure.height() / ratio);
    painter->drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                       figure);
}

} // namespace kiwa::components
