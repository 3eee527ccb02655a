#pragma once

// The state behind a composed octopus: which layers it stacks (bottom first) and when it may be seen.
// A half-dressed octopus is never shown: the figure stays hidden until every layer's picture has
// loaded or failed. Assembling instead shows it at once and lets the layers zoom in one after another,
// 80 ms apart, on the given clock. A new part list replaces the figure; what the old pictures report
// afterwards is ignored by its generation.

#include "clock.h"
#include "costume_value.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <vector>

namespace kiwa::costume {

inline constexpr qint64 OCTOPUS_ASSEMBLE_STEP_MS = 80;

class OctopusLayers : public QObject {
    Q_OBJECT
public:
    explicit OctopusLayers(core::Clock& clock, QObject* parent = nullptr);
    ~OctopusLayers() override;

    // A costume value (anything else draws the default costume) and whether to assemble.
    void setValue(const QString& value, bool assemble = false);
    void setCostume(const Costume& costume, bool assemble = false);

    // Part ids, bottom first.
    QStringList layers() const { return m_layers; }
    // Increases whenever the part list is replaced.
    int generation() const { return m_generation; }
    bool visible() const { return m_visible; }
    // How many layers (from the bottom) have started zooming in; all of them when not assembling.
    int revealed() const { return m_revealed; }
    bool allSettled() const { return m_settled.size() == m_layers.size(); }

    // A layer's picture finished loading, or failed: either way it no longer holds the figure back.
    void layerSettled(int generation, const QString& partId);

Q_SIGNALS:
    void layersChanged();
    void visibleChanged();
    void revealedChanged();
    // Every layer of the current figure has loaded or failed (once per figure).
    void allLayersSettled();

private:
    void setVisible(bool visible);
    void setRevealed(int count);
    void cancelReveals();

    core::Clock& m_clock;
    QStringList m_layers;
    QSet<QString> m_settled;
    int m_generation = 0;
    bool m_visible = false;
    int m_revealed = 0;
    std::vector<core::TimerId> m_reveals;
};

} // namespace kiwa::costume
