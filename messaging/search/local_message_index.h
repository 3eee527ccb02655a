#pragma once

// The full-text index over the persistent message cache, in the cache's own SQLite file (so it goes
// with the cache at sign-out and answers with the service stopped). Each cached row carries its
// searchable text (search_rules.h) and its time; an external-content FTS5 table with the trigram
// tokenizer indexes that text, kept in step by triggers on the rows, so every write path of the cache
// (upsert, replace, remove, trim) keeps the index right without knowing of it. Trigrams match inside
// words, in Chinese and in English, ignoring case; a keyword of one or two characters has no trigram,
// so it falls back to LIKE over the same rows, walked newest first through an index and stopped at the
// limit.
//
// These run on the cache's worker connection (MessageCacheDb).

#include "core/records.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kiwa::messaging {

struct LocalSearchQuery {
    QString keyword;        // trimmed by the search; blank finds nothing
    QString conversationId; // "" searches every conversation
    int limit = 50;
};

// Adds the searchable columns, the index and its triggers to the cache's tables when missing, filling
// them for rows written before they existed. False when the SQLite in use lacks FTS5 or trigram.
// `withIndex` false adds the columns only (the benchmark's baseline: the cache as it was before).
bool setUpMessageSearch(QSqlDatabase& db, bool withIndex = true);
// The values insertMessages binds for the searchable columns of `message`.
QString searchTextColumn(const core::ImMessage& message);
double searchTimeColumn(const core::ImMessage& message);
// Matching messages, newest first (by time across conversations, by sequence within one).
QList<core::ImMessage> searchMessageIndex(QSqlDatabase& db, const LocalSearchQuery& query);

} // namespace kiwa::messaging
