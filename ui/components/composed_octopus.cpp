/*
 * Paints a costume figure from its layer list and can animate the figure's assembly. OctopusLayers
 * owns the current layer list, a generation number and the visible flag. loadLayers asks the
 * shared OctopusComposer for each layer and reports layers back as they settle, tagged with the
 * generation they were requested for. paint draws either the whole composite, centred at the
 * largest figure width that fits, or, during assembly, each layer scaled on its own schedule. A 16
 * ms timer drives the assembly repaints and stops itself once the last layer has finished zooming.
 */
#include "composed_octopus.h"

#include "costume_catalog.h"
#include "octopus_composer.h"

#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

namespace kiwa::components {

ComposedOctopus::ComposedOctopus(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , m_layers(core::Clock::system()) {
    // Pixel art: drawn at its exact pixel size, never filtered.
    setAntialiasing(false);
    setSmooth(false);
    // Default size is 48 wide and the canvas ratio tall, used when QML sets no size.
    setImplicitWidth(48);
    setImplicitHeight(48 * costume::CANVAS_RATIO);
    // A change in visibility flips ready and shows or hides the figure, so the item repaints.
    connect(&m_layers, &costume::OctopusLayers::visibleChanged, this, [this] {
        Q_EMIT readyChanged();
        update();
    });
    connect(&m_layers, &costume::OctopusLayers::layersChanged, this, &ComposedOctopus::layersChanged);
    m_assemblyTick.setInterval(16);
    connect(&m_assemblyTick, &QTimer::timeout, this, [this] {
        // Ends when the top layer finishes: with 4 layers, 3 × 80 + 260 = 500 ms after the start.
        const qint64 total = qint64(m_layers.layers().size() - 1) * ASSEMBLE_STAGGER_MS + ASSEMBLE_ZOOM_MS;
        // The tick that crosses the end still calls update, and with the timer now stopped that
        // paint draws the plain composite.
        if (m_assemblyClock.elapsed() >= total) {
            m_assemblyTick.stop();
            Q_EMIT assemblingChanged();
        }
        update();
    });
    m_layers.setValue(QString());
    loadLayers();
}

void ComposedOctopus::setValue(const QString& value) {
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
    // Layers are reloaded and the assembly restarted only when setValue moved the generation on.
    const int generation = m_layers.generation();
    m_layers.setValue(value);
    if (m_layers.generation() != generation) {
        loadLayers();
        if (m_assemble)
            startAssembly();
    }
}

void ComposedOctopus::setTint(const QColor& tint) {
    if (tint == m_tint)
        return;
    m_tint = tint;
    Q_EMIT tintChanged();
    update();
}

void ComposedOctopus::setAssemble(bool assemble) {
    if (assemble == m_assemble)
        return;
    m_assemble = assemble;
    Q_EMIT assembleChanged();
    if (assemble)
        startAssembly();
}

void ComposedOctopus::startAssembly() {
    // Restarting the clock replays the zoom from the first layer even if an assembly is already
    // running; assemblingChanged fires only if the timer was stopped.
    m_assemblyClock.start();
    const bool was = m_assemblyTick.isActive();
    m_assemblyTick.start();
    if (!was)
        Q_EMIT assemblingChanged();
    update();
}

void ComposedOctopus::loadLayers() {
    OctopusComposer& composer = OctopusComposer::shared();
    const int generation = m_layers.generation();
    // The QPointer makes a settle callback that arrives after this item is destroyed do nothing.
    const QPointer<ComposedOctopus> self(this);
    for (const QString& partId : m_layers.layers()) {
        // Each callback carries the generation it was requested for, so OctopusLayers can match it
        // to the right figure.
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
    // Moves that keep the size do not repaint.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QImage ComposedOctopus::tinted(const QImage& figure) const {
    // No tint, or a fully transparent one, returns the figure untouched.
    if (!m_tint.isValid() || m_tint.alpha() == 0)
        return figure;
    QImage out = figure.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // colour becomes the figure's shape filled with the tint's opaque colour, because SourceIn
    // keeps the destination's alpha.
    QImage colour = out;
    {
        QPainter p(&colour);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(colour.rect(), QColor(m_tint.red(), m_tint.green(), m_tint.blue()));
    }
    QPainter p(&out);
    // SourceAtop keeps the figure's own alpha, so a tint alpha of 0.5 mixes the pixels halfway
    // toward the tint colour and leaves transparent areas clear.
    p.setOpacity(m_tint.alphaF());
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.drawImage(0, 0, colour);
    return out;
}

// Each layer grows from nothing to full size about the figure's middle, starting 80 ms after the one
// below it; layers not decoded yet join when they are.
void ComposedOctopus::paintAssembling(QPainter* painter, int figureWidth, qreal ratio) {
    OctopusComposer& composer = OctopusComposer::shared();
    const QStringList layers = m_layers.layers();
    const qint64 elapsed = m_assemblyClock.elapsed();
    const QPointF middle(width() / 2, height() / 2);
    for (qsizetype i = 0; i < layers.size(); ++i) {
        // Layer i starts at i × 80 ms and reaches full size 260 ms later; at 300 ms, layer 1 has t
        // = 220/260 ≈ 0.85, layer 3 has t ≈ 0.23 and layer 4 has not started.
        const qreal t = std::clamp(qreal(elapsed - i * ASSEMBLE_STAGGER_MS) / ASSEMBLE_ZOOM_MS, 0.0, 1.0);
        if (t <= 0 || !composer.hasLayer(layers[i]))
            continue;
        // Ease out with a small overshoot, as a sticker pressed on.
        const qreal u = t - 1;
        // Scale is 0 at t = 0 and 1 at t = 1, and in between it rises a little above 1, for
        // example about 1.05 at t = 0.6.
        const qreal scale = 1 + 2.2 * u * u * u + 1.2 * u * u;
        // Each layer is composed alone at the figure width so it can be scaled separately.
        const QImage layer = tinted(composer.compose({layers[i]}, figureWidth, ratio));
        // Dividing by the ratio turns the image's device-pixel height back into item units.
        const QSizeF size(figureWidth * scale, layer.height() / ratio * scale);
        painter->drawImage(QRectF(middle - QPointF(size.width() / 2, size.height() / 2), size), layer);
    }
}

void ComposedOctopus::paint(QPainter* painter) {
    const bool assembling = m_assemblyTick.isActive();
    // Nothing is drawn while the figure is hidden, unless it is assembling, which shows it at
    // once.
    if ((!m_layers.visible() && !assembling) || width() < 1 || height() < 1)
        return;
    // The largest 6 × 7 figure that fits, centred.
    const int figureWidth = int(std::floor(std::min(width(), height() / costume::CANVAS_RATIO)));
    if (figureWidth < 1)
        return;
    // The composer renders at the window's pixel density so the pixels stay sharp; without a
    // window the ratio is 1.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    if (assembling) {
        paintAssembling(painter, figureWidth, ratio);
        return;
    }
    const QImage figure = tinted(OctopusComposer::shared().compose(m_layers.layers(), figureWidth, ratio));
    const QSizeF size(figureWidth, figure.height() / ratio);
    painter->drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                       figure);
}

} // namespace kiwa::components
