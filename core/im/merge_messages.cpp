/*
 * Keeps a message window with one entry per messageId, sorted by conversationSeq. mergeMessages
 * rebuilds the whole list through an id-to-index table. mergeMessagesInto appends in place when
 * the delta lies wholly after an ordered window, and otherwise falls back to that rebuild; the two
 * local checks decide which path it takes.
 */
#include "merge_messages.h"

#include <QHash>
#include <algorithm>

namespace kiwa::core {

// A later copy of an id, whether from incoming or from the same list, overwrites the earlier slot
// before sorting: existing [A seq 5, B seq 3] plus incoming [A seq 6] becomes [A6, B3], then [B3,
// A6].
QList<ImMessage> mergeMessages(const QList<ImMessage>& existing, const QList<ImMessage>& incoming) {
    QList<ImMessage> merged;
    merged.reserve(existing.size() + incoming.size());
    QHash<QString, qsizetype> indexById;
    indexById.reserve(existing.size() + incoming.size());
    const auto put = [&](const ImMessage& message) {
        const auto it = indexById.constFind(message.messageId);
        if (it != indexById.constEnd()) {
            merged[*it] = message;
            return;
        }
        indexById.insert(message.messageId, merged.size());
        merged.append(message);
    };
    for (const ImMessage& m : existing)
        put(m);
    for (const ImMessage& m : incoming)
        put(m);
    std::stable_sort(merged.begin(), merged.end(), [](const ImMessage& a, const ImMessage& b) {
        return a.conversationSeq < b.conversationSeq;
    });
    return merged;
}

namespace {

// Strictly ascending sequences: each message comes after the one before (and so has its own id).
bool strictlyAfter(const QList<ImMessage>& list, double floor) {
    double previous = floor;
    for (const ImMessage& m : list) {
        // A NaN sequence fails this test, so a list holding one is never taken as strictly after.
        if (!(m.conversationSeq > previous))
            return false;
        previous = m.conversationSeq;
    }
    return true;
}

bool ascending(const QList<ImMessage>& list) {
    for (qsizetype i = 1; i < list.size(); ++i) {
        if (list[i].conversationSeq < list[i - 1].conversationSeq)
            return false;
    }
    return true;
}

} // namespace

void mergeMessagesInto(QList<ImMessage>& existing, const QList<ImMessage>& incoming) {
    if (incoming.isEmpty() && ascending(existing))
        return;
    const double last = existing.isEmpty() ? 0 : existing.last().conversationSeq;
    // Appends only when the window ends at a positive sequence, is in order, and every incoming
    // sequence rises past it: with last 10, incoming [11, 12] is appended, while [12, 11] or [10]
    // go through the full merge.
    if (!existing.isEmpty() && last > 0 && strictlyAfter(incoming, last) && ascending(existing)) {
        existing.append(incoming);
        return;
    }
    existing = mergeMessages(existing, incoming);
}

double maxSeq(const QList<ImMessage>& messages) {
    double best = 0;
    bool any = false;
    for (const ImMessage& m : messages) {
        // Starts from the first element rather than from 0, so [-3, -1] gives -1.
        if (!any || m.conversationSeq > best)
            best = m.conversationSeq;
        any = true;
    }
    return best;
}

} // namespace kiwa::core
