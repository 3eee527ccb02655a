/*
 * Holds an octopus figure's layer list, visibility and reveal count. setCostume replaces the list
 * and bumps the generation. It then either hides the figure until layerSettled has seen every
 * part, or shows it at once and schedules one clock timeout per layer, each raising the revealed
 * count. Pending timeouts are cancelled on replacement and on destruction.
 */
#include "octopus_layers.h"

#include <QPointer>

namespace kiwa::costume {

OctopusLayers::OctopusLayers(core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {}

OctopusLayers::~OctopusLayers() {
    cancelReveals();
}

void OctopusLayers::setValue(const QString& value, bool assemble) {
    setCostume(decodeCostume(value).value_or(defaultCostume()), assemble);
}

void OctopusLayers::setCostume(const Costume& costume, bool assemble) {
    const QStringList layers = costume.layers();
    // An unchanged list is skipped only after a first replacement: at generation 0 even an empty
    // list passes, so the first call always sets state and emits.
    if (layers == m_layers && m_generation > 0)
        return;
    cancelReveals();
    m_layers = layers;
    m_settled.clear();
    ++m_generation;
    Q_EMIT layersChanged();
    if (!assemble) {
        setRevealed(int(m_layers.size()));
        setVisible(false);
        return;
    }
    setVisible(true);
    setRevealed(0);
    // Cleared on replacement and on destruction; the guard is for a clock that fires late anyway.
    const QPointer<OctopusLayers> self(this);
    for (int i = 0; i < int(m_layers.size()); ++i) {
        // Layer i is revealed at i × 80 ms, so three layers reach counts 1, 2 and 3 at 0, 80 and
        // 160 ms.
        m_reveals.push_back(m_clock.setTimeout(i * OCTOPUS_ASSEMBLE_STEP_MS, [self, i] {
            if (self)
                self->setRevealed(i + 1);
        }));
    }
}

void OctopusLayers::layerSettled(int generation, const QString& partId) {
    if (generation != m_generation || !m_layers.contains(partId) || m_settled.contains(partId))
        return;
    m_settled.insert(partId);
    if (!allSettled())
        return;
    setVisible(true);
    Q_EMIT allLayersSettled();
}

void OctopusLayers::setVisible(bool visible) {
    if (m_visible == visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
}

void OctopusLayers::setRevealed(int count) {
    if (m_revealed == count)
        return;
    m_revealed = count;
    Q_EMIT revealedChanged();
}

void OctopusLayers::cancelReveals() {
    for (core::TimerId id : m_reveals)
        m_clock.clearTimeout(id);
    m_reveals.clear();
}

} // namespace kiwa::costume
