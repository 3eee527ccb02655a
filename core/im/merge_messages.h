#pragma once

// Merging message lists: one entry per message id, ordered by conversation sequence.

#include "records.h"

#include <QList>

namespace kiwa::core {

// The existing messages, then the incoming ones, keyed by messageId: an incoming message replaces the
// one with its id in that one's place. Sorted by ascending conversationSeq, stable for equal ones.
QList<ImMessage> mergeMessages(const QList<ImMessage>& existing, const QList<ImMessage>& incoming);

// The largest conversationSeq; 0 for an empty list.
// existing = mergeMessages(existing, incoming), but a delta that only adds newer messages (the usual
// push) is appended in place instead of re-sorting the whole window.
void mergeMessagesInto(QList<ImMessage>& existing, const QList<ImMessage>& incoming);
double maxSeq(const QList<ImMessage>& messages);

} // namespace kiwa::core
