/*
 * Holds one visit's costume editor state. Once both a wardrobe and route params are set, start()
 * settles the phase and picks the opening outfit, waiting on the conversations store when an
 * island target's island is not loaded yet. Taps reach randomize, choosePreset, wear and takeOff,
 * which act only in Ready and pass every change through setCostume, so the change signals fire
 * only when the outfit really differs. The list getters rebuild their maps from the slot and
 * preset tables on every read. save() runs the wardrobe's save as a detached coroutine, and
 * m_saving keeps it to one at a time.
 */
#include "island/costume_editor.h"

#include "fire_and_forget.h"
#include "island/costume_wardrobe.h"
#include "messaging/conversations/conversations_store.h"

namespace kiwa::island {

using namespace Qt::StringLiterals;
using costume::COSTUME_PRESETS;
using costume::COSTUME_SLOTS;
using costume::CostumeTarget;

namespace {

// The size is passed explicitly because a string_view need not end in a null; the table strings
// are read as Latin-1.
QString text(std::string_view view) {
    return QString::fromLatin1(view.data(), qsizetype(view.size()));
}

// Maps both a missing and an empty "initial" param to nullopt, so the start chooser treats them
// alike.
std::optional<QString> nonEmpty(const QVariant& value) {
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Static, with a QPointer, so the editor may be destroyed while the save is awaited; the check
// after the await keeps finishSave off a destroyed editor.
QCoro::Task<void> CostumeEditor::runSave(QPointer<CostumeEditor> self, CostumeTarget target, QString spaceNo,
                                         QString value) {
    const core::Result<void> result = co_await self->m_wardrobe->save(target, spaceNo, value);
    if (self)
        self->finishSave(result.ok());
}

// Random outfits come from the system source until setRandomSource replaces it.
CostumeEditor::CostumeEditor(QObject* parent)
    : QObject(parent)
    , m_random(costume::systemRandomSource()) {}

// Every wardrobe or params change retries start(), which waits until both are present and reaches
// Ready at most once.
void CostumeEditor::setWardrobe(CostumeWardrobe* wardrobe) {
    if (m_wardrobe == wardrobe)
        return;
    m_wardrobe = wardrobe;
    Q_EMIT wardrobeChanged();
    start();
}

QObject* CostumeEditor::wardrobeObject() const {
    return m_wardrobe;
}

void CostumeEditor::setWardrobeObject(QObject* wardrobe) {
    setWardrobe(qobject_cast<CostumeWardrobe*>(wardrobe));
}

// The target is parsed here. After start has reached Ready, a new params map still updates the
// target (and so titleKey and saveKey) but never the outfit.
void CostumeEditor::setParams(const QVariantMap& params) {
    if (m_params == params)
        return;
    m_params = params;
    m_target = costume::parseCostumeTarget(params.value(u"target"_s).toString());
    Q_EMIT paramsChanged();
    start();
}

QString CostumeEditor::spaceNo() const {
    return m_params.value(u"spaceNo"_s).toString();
}

// Runs in a fixed order: island check, then the stored looks, then the chooser. Example: a link
// opens island "42" while the list is Idle; the lookup fails and the status is not yet known, so
// it watches statusChanged and starts the load. When the status turns Ready and "42" is still
// absent, the next call sets Missing. Missing leaves m_started false and keeps the watch, so later
// status changes run this check again. An island target with an empty spaceNo goes straight to
// Missing.
void CostumeEditor::start() {
    if (m_started || !m_wardrobe || m_params.isEmpty())
        return;
    const bool needsIsland = costume::costumeEditorNeedsIsland(m_target);
    if (needsIsland && !m_wardrobe->island(spaceNo())) {
        messaging::ConversationsStore& store = m_wardrobe->conversations();
        const auto status = store.status();
        const bool listKnown = status == messaging::ConversationsStore::Status::Ready ||
                               status == messaging::ConversationsStore::Status::Error;
        if (spaceNo().isEmpty() || listKnown) {
            setPhase(Phase::Missing);
            return;
        }
        // Opened before the island list arrived (a link, say): wait for it.
        if (!m_listWatch) {
            m_listWatch =
                connect(&store, &messaging::ConversationsStore::statusChanged, this, &CostumeEditor::start);
        }
        if (status == messaging::ConversationsStore::Status::Idle)
            store.startLoad();
        return;
    }
    // Drops the watch before marking started, so later list changes stop re-entering;
    // disconnecting an empty handle just returns false.
    disconnect(m_listWatch);
    m_started = true;
    costume::CostumeMemory& memory = m_wardrobe->memory();
    const QString targetName = costume::costumeTargetName(m_target);
    // Saved and remembered looks are read only for island targets; the profile target has only the
    // initial param and the chooser's own fallback.
    std::optional<QString> saved, remembered;
    if (needsIsland) {
        saved = memory.loadLocalCostume(spaceNo(), targetName);
        remembered = memory.loadCostumeEditorInitial(spaceNo(), targetName);
    }
    const costume::CostumeEditorStart first = costume::chooseCostumeEditorStart(
        m_target, nonEmpty(m_params.value(u"initial"_s)), saved, remembered, m_random);
    // The chosen start is stored per island and target, so a later visit with nothing saved
    // reopens on the same look.
    if (first.remember)
        memory.saveCostumeEditorInitial(spaceNo(), targetName, first.costume);
    // A starting value that does not decode falls back to the default costume, so the editor still
    // reaches Ready.
    setCostume(costume::decodeCostume(first.costume).value_or(costume::defaultCostume()));
    setPhase(Phase::Ready);
}

void CostumeEditor::setPhase(Phase phase) {
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

// Equal outfits emit nothing. slotPartsChanged also fires because each cell's worn mark depends on
// the outfit.
void CostumeEditor::setCostume(const costume::Costume& costume) {
    if (m_costume == costume)
        return;
    m_costume = costume;
    Q_EMIT costumeChanged();
    Q_EMIT slotPartsChanged();
}

QVariantList CostumeEditor::accessories() const {
    QVariantList worn;
    // Starts at slot 1, so slot 0 (the body) is never listed among the accessories.
    for (int i = 1; i < costume::COSTUME_SLOT_COUNT; ++i) {
        if (!m_costume.parts[i].isEmpty())
            worn.append(
                QVariantMap{{u"slot"_s, text(COSTUME_SLOTS[i].key)}, {u"part"_s, m_costume.parts[i]}});
    }
    return worn;
}

QVariantList CostumeEditor::presets() const {
    // Each preset is encoded and compared with the current canonical text; selected marks every
    // preset whose encoding equals the outfit.
    const QString current = costume();
    QVariantList list;
    for (const costume::CostumePreset& preset : COSTUME_PRESETS) {
        const QString value = costume::encodeCostume(costume::presetCostume(preset));
        list.append(QVariantMap{{u"id"_s, text(preset.id)},
                                {u"nameKey"_s, text(preset.nameKey)},
                                {u"costume"_s, value},
                                {u"selected"_s, value == current}});
    }
    return list;
}

QVariantList CostumeEditor::slotTabs() const {
    QVariantList tabs;
    for (int i = 0; i < costume::COSTUME_SLOT_COUNT; ++i) {
        const costume::CostumeSlot& slot = COSTUME_SLOTS[i];
        tabs.append(QVariantMap{{u"key"_s, text(slot.key)},
                                {u"labelKey"_s, text(slot.labelKey)},
                                {u"sample"_s, text(slot.sample)},
                                {u"selected"_s, i == m_selectedSlot}});
    }
    return tabs;
}

// For an optional slot, a leading cell with an empty part is marked worn when the slot is empty.
// With nothing in the glasses slot, the first cell is {part: "", worn: true} and every glasses
// part follows with worn false.
QVariantList CostumeEditor::slotParts() const {
    const costume::CostumeSlot& slot = COSTUME_SLOTS[m_selectedSlot];
    const QString worn = m_costume.parts[m_selectedSlot];
    QVariantList cells;
    if (slot.optional)
        cells.append(QVariantMap{{u"part"_s, QString()}, {u"worn"_s, worn.isEmpty()}});
    for (const QString& part : costume::costumePartsOf(m_selectedSlot))
        cells.append(QVariantMap{{u"part"_s, part}, {u"worn"_s, part == worn}});
    return cells;
}

void CostumeEditor::randomize() {
    if (m_phase == Phase::Ready)
        setCostume(costume::randomCostume(m_random));
}

// Out-of-range indexes and taps before Ready are ignored.
void CostumeEditor::choosePreset(int index) {
    if (m_phase == Phase::Ready && index >= 0 && index < costume::COSTUME_PRESET_COUNT)
        setCostume(costume::presetCostume(COSTUME_PRESETS[index]));
}

// Emits slotPartsChanged as well, since the cells list depends on the selected slot.
void CostumeEditor::selectSlot(int index) {
    if (index < 0 || index >= costume::COSTUME_SLOT_COUNT || index == m_selectedSlot)
        return;
    m_selectedSlot = index;
    Q_EMIT slotChanged();
    Q_EMIT slotPartsChanged();
}

// Edits a copy, so a part that wear() refuses leaves m_costume untouched and emits nothing; an
// empty part clears the selected slot by its key.
void CostumeEditor::wear(const QString& part) {
    if (m_phase != Phase::Ready)
        return;
    costume::Costume next = m_costume;
    if (part.isEmpty())
        next.takeOff(text(COSTUME_SLOTS[m_selectedSlot].key));
    else if (!next.wear(part))
        return;
    setCostume(next);
}

void CostumeEditor::takeOff(const QString& slotKey) {
    if (m_phase != Phase::Ready)
        return;
    costume::Costume next = m_costume;
    next.takeOff(slotKey);
    setCostume(next);
}

// Target, spaceNo and the encoded outfit are captured at the tap, so edits made during the save do
// not change what is sent.
void CostumeEditor::save() {
    if (m_saving || m_phase != Phase::Ready || !m_wardrobe)
        return;
    setSaving(true);
    core::fireAndForget(runSave(this, m_target, spaceNo(), costume()), QStringLiteral("costume save"));
}

// Saving is cleared before the outcome signal, so a handler may call save() again straight away.
void CostumeEditor::finishSave(bool ok) {
    setSaving(false);
    if (ok)
        Q_EMIT saved();
    else
        Q_EMIT saveFailed();
}

void CostumeEditor::setSaving(bool saving) {
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

} // namespace kiwa::island
