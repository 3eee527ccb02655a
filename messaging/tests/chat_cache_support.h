#pragma once

// Message builders shared by the chat cache tests.

#include "records.h"

#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>

namespace kiwa::messaging::testing {

inline core::ImMessage msg(const QString& conversationId, double seq,
                           std::optional<QString> id = std::nullopt, const QString& text = QString()) {
    core::ImMessage m;
    // Without an id, the id is "m" followed by the sequence, so msg(c, 3) gets "m3"; two calls
    // with the same seq in one conversation therefore share an id.
    m.messageId = id.value_or(QStringLiteral("m%1").arg(seq));
    m.conversationId = conversationId;
    m.conversationSeq = seq;
    m.messageType = QStringLiteral("TEXT");
    m.displayStatus = QStringLiteral("NORMAL");
    // An empty text falls back to "text <seq>", so a caller cannot build a message whose preview
    // is empty.
    m.displayTextPreview = text.isEmpty() ? QStringLiteral("text %1").arg(seq) : text;
    return m;
}

// Both ends are inclusive: range(c, 1, 3) yields seqs 1, 2, 3, and from greater than to yields an
// empty list.
inline QList<core::ImMessage> range(const QString& conversationId, int from, int to) {
    QList<core::ImMessage> out;
    for (int seq = from; seq <= to; ++seq)
        out.append(msg(conversationId, seq));
    return out;
}

// Keeps list order, so a check also fails when the cache reorders messages, not only when it loses
// them.
inline QList<double> seqs(const QList<core::ImMessage>& list) {
    QList<double> out;
    for (const core::ImMessage& m : list)
        out.append(m.conversationSeq);
    return out;
}

inline QList<double> seqList(std::initializer_list<double> values) {
    return QList<double>(values);
}

} // namespace kiwa::messaging::testing
