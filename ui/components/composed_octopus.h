#pragma once

// The composed octopus as a QML item: a costume value drawn at the item's width (its height follows
// at 7/6). The figure stays hidden until every layer has loaded or failed (OctopusLayers' rule); the
// pictures are decoded on a worker thread, so building a list row never waits on decoding, and a
// layer the shared composer already holds settles at once (rows scrolled back into view show at once).

#include "octopus_layers.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

namespace kiwa::components {

class ComposedOctopus : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    // True once every layer of the current figure has loaded or failed: the figure is on screen.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QStringList layers READ layers NOTIFY layersChanged)
public:
    explicit ComposedOctopus(QQuickItem* parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString& value);
    bool ready() const { return m_layers.visible(); }
    QStringList layers() const { return m_layers.layers(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void valueChanged();
    void readyChanged();
    void layersChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void loadLayers();

    QString m_value;
    costume::OctopusLayers m_layers;
};

} // namespace kiwa::components
