/*
 * Decides which boot dialog is on screen. BootPopupFloor holds one active id and a waiting list.
 * Each BootPopupSlot requests or withdraws its own id and turns the floor's changed signal into
 * its own shownChanged. Withdrawing the active id starts a handoff timer, and promote refuses to
 * pick while that timer runs, so a gap always separates two dialogs.
 */
#include "boot_popups_floor.h"

namespace kiwa::frame {

BootPopupFloor::BootPopupFloor(core::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_handoff(clock) {}

void BootPopupFloor::request(const QString& id, int priority) {
    // Asking again while already active does nothing. A waiting duplicate is removed and appended,
    // so its priority updates but it loses its place among equal priorities.
    if (id == m_activeId)
        return;
    m_waiting.removeIf([&](const Waiting& entry) { return entry.id == id; });
    m_waiting.append({id, priority});
    promote();
}

void BootPopupFloor::withdraw(const QString& id) {
    if (!m_activeId.isEmpty() && id == m_activeId) {
        m_activeId.clear();
        m_handoffPending = true;
        // Requests that arrive during the gap only queue, because promote returns while
        // m_handoffPending is set.
        m_handoff.start(HANDOFF_GAP_MS, [this] {
            m_handoffPending = false;
            promote();
        });
        Q_EMIT changed();
        return;
    }
    // Withdrawing a waiting or unknown id just drops it, without emitting changed.
    m_waiting.removeIf([&](const Waiting& entry) { return entry.id == id; });
}

void BootPopupFloor::promote() {
    if (!m_activeId.isEmpty() || m_handoffPending || m_waiting.isEmpty())
        return;
    qsizetype best = 0;
    for (qsizetype i = 1; i < m_waiting.size(); ++i) {
        // Strictly higher only: on a tie the one that asked first keeps its place.
        if (m_waiting[i].priority > m_waiting[best].priority)
            best = i;
    }
    // takeAt removes the winner, so the waiting list never also holds the active id.
    m_activeId = m_waiting.takeAt(best).id;
    Q_EMIT changed();
}

BootPopupSlot::BootPopupSlot(BootPopupFloor& floor, QString id, int priority, QObject* parent)
    : QObject(parent)
    , m_floor(&floor)
    , m_id(std::move(id))
    , m_priority(priority) {
    connect(&floor, &BootPopupFloor::changed, this, &BootPopupSlot::onFloorChanged);
}

BootPopupSlot::~BootPopupSlot() {
    if (m_wants && m_floor)
        m_floor->withdraw(m_id);
}

void BootPopupSlot::setWants(bool wants) {
    if (wants == m_wants || !m_floor)
        return;
    m_wants = wants;
    if (wants)
        m_floor->request(m_id, m_priority);
    else
        m_floor->withdraw(m_id);
    // The floor may not emit changed, for example when a waiting id is withdrawn, so the slot
    // re-checks its own shown state here.
    onFloorChanged();
}

bool BootPopupSlot::shown() const {
    return m_wants && m_floor && m_floor->activeId() == m_id;
}

void BootPopupSlot::onFloorChanged() {
    const bool now = shown();
    if (now == m_lastShown)
        return;
    m_lastShown = now;
    Q_EMIT shownChanged();
}

} // namespace kiwa::frame
