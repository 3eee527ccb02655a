#pragma once

// The composed octopus as a QML item: a costume value drawn at the item's width (its height follows
// at 7/6). The figure stays hidden until every layer has loaded or failed (OctopusLayers' rule); the
// pictures are decoded on a worker thread, so building a list row never waits on decoding, and a
// layer the shared composer already holds settles at once (rows scrolled back into view show at once).
// `tint` lays a colour over the figure's pixels (its alpha is the strength). With `assemble` the figure
// shows at once and its layers zoom in one after another, 80 ms apart, each time the parts change.

#include "octopus_layers.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqml.h>

namespace kiwa::components {

class ComposedOctopus : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    // True once every layer of the current figure has loaded or failed: the figure is on screen.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QStringList layers READ layers NOTIFY layersChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    Q_PROPERTY(bool assemble READ assemble WRITE setAssemble NOTIFY assembleChanged)
    // True while the layers are still zooming in.
    Q_PROPERTY(bool assembling READ assembling NOTIFY assemblingChanged)
public:
    explicit ComposedOctopus(QQuickItem* parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString& value);
    bool ready() const { return m_layers.visible(); }
    QStringList layers() const { return m_layers.layers(); }
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);
    bool assemble() const { return m_assemble; }
    void setAssemble(bool assemble);
    bool assembling() const { return m_assemblyTick.isActive(); }

    static constexpr int ASSEMBLE_STAGGER_MS = 80;
    static constexpr int ASSEMBLE_ZOOM_MS = 260;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void valueChanged();
    void readyChanged();
    void layersChanged();
    void tintChanged();
    void assembleChanged();
    void assemblingChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void loadLayers();
    void startAssembly();
    void paintAssembling(QPainter* painter, int figureWidth, qreal ratio);
    QImage tinted(const QImage& figure) const;

    QString m_value;
    costume::OctopusLayers m_layers;
    QColor m_tint;
    bool m_assemble = false;
    QElapsedTimer m_assemblyClock;
    QTimer m_assemblyTick;
};

} // namespace kiwa::components
