#pragma once

// The costume editor's state for one visit: whom it dresses (from the route), the outfit being put
// together, the presets row, the slot tabs and the selected slot's parts, and the save. The screen
// only draws it and forwards taps; the wardrobe does the saving.
//
//   phase    Starting until the island list is known, then Missing (an island target whose island
//            is not there) or Ready
//   save     ignored while one runs; saved() or saveFailed() when it ends

#include "costume_editor_rules.h"
#include "costume_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

namespace kiwa::island {

class CostumeWardrobe;

class CostumeEditor : public QObject {
    Q_OBJECT
    // The session's CostumeWardrobe.
    Q_PROPERTY(QObject* wardrobe READ wardrobeObject WRITE setWardrobeObject NOTIFY wardrobeChanged)
    // The route's query: spaceNo, target ("ai", "me" or "profile"), initial.
    Q_PROPERTY(QVariantMap params READ params WRITE setParams NOTIFY paramsChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY paramsChanged)
    Q_PROPERTY(QString saveKey READ saveKey NOTIFY paramsChanged)
    // The outfit as its canonical costume text.
    Q_PROPERTY(QString costume READ costume NOTIFY costumeChanged)
    // The worn parts other than the body, [{slot, part}] in slot order.
    Q_PROPERTY(QVariantList accessories READ accessories NOTIFY costumeChanged)
    // [{id, nameKey, costume, selected}] for the eleven presets.
    Q_PROPERTY(QVariantList presets READ presets NOTIFY costumeChanged)
    // [{key, labelKey, sample, selected}] for the eight slots.
    Q_PROPERTY(QVariantList slotTabs READ slotTabs NOTIFY slotChanged)
    Q_PROPERTY(int selectedSlot READ selectedSlot NOTIFY slotChanged)
    // The selected slot's cells: [{part, worn}], led by {part: "", worn} (take the slot off) for an
    // optional slot.
    Q_PROPERTY(QVariantList slotParts READ slotParts NOTIFY slotPartsChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
public:
    enum class Phase { Starting, Missing, Ready };
    Q_ENUM(Phase)

    explicit CostumeEditor(QObject* parent = nullptr);

    CostumeWardrobe* wardrobe() const { return m_wardrobe; }
    void setWardrobe(CostumeWardrobe* wardrobe);
    QObject* wardrobeObject() const;
    void setWardrobeObject(QObject* wardrobe);
    QVariantMap params() const { return m_params; }
    void setParams(const QVariantMap& params);
    // Where random outfits come from (the system's by default).
    void setRandomSource(costume::RandomSource random) { m_random = std::move(random); }

    Phase phase() const { return m_phase; }
    costume::CostumeTarget target() const { return m_target; }
    QString titleKey() const { return costume::costumeEditorTitleKey(m_target); }
    QString saveKey() const { return costume::costumeEditorSaveKey(m_target); }
    QString costume() const { return costume::encodeCostume(m_costume); }
    QVariantList accessories() const;
    QVariantList presets() const;
    QVariantList slotTabs() const;
    int selectedSlot() const { return m_selectedSlot; }
    QVariantList slotParts() const;
    bool saving() const { return m_saving; }

    // The side of a part cell in a grid this wide (0 = not laid out yet).
    Q_INVOKABLE int cellSize(double gridWidth) const {
        return costume::costumeGridCellSize(gridWidth > 0 ? std::optional<double>(gridWidth) : std::nullopt);
    }
    // The header's Random: a fresh random outfit.
    Q_INVOKABLE void randomize();
    Q_INVOKABLE void choosePreset(int index);
    Q_INVOKABLE void selectSlot(int index);
    // Puts a part on its slot; "" takes the selected slot off.
    Q_INVOKABLE void wear(const QString& part);
    // Takes off what the slot holds (the body stays).
    Q_INVOKABLE void takeOff(const QString& slotKey);
    Q_INVOKABLE void save();

Q_SIGNALS:
    void wardrobeChanged();
    void paramsChanged();
    void phaseChanged();
    void costumeChanged();
    void slotChanged();
    void slotPartsChanged();
    void savingChanged();
    void saved();
    void saveFailed();

private:
    void start();
    void setPhase(Phase phase);
    void setCostume(const costume::Costume& costume);
    void setSaving(bool saving);
    void finishSave(bool ok);
    static QCoro::Task<void> runSave(QPointer<CostumeEditor> self, costume::CostumeTarget target,
                                     QString spaceNo, QString value);
    QString spaceNo() const;

    QPointer<CostumeWardrobe> m_wardrobe;
    QVariantMap m_params;
    costume::CostumeTarget m_target = costume::CostumeTarget::Ai;
    costume::RandomSource m_random;
    Phase m_phase = Phase::Starting;
    bool m_started = false;
    costume::Costume m_costume = costume::defaultCostume();
    int m_selectedSlot = 0;
    bool m_saving = false;
    QMetaObject::Connection m_listWatch;
};

} // namespace kiwa::island
