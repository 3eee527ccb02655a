/*
 * Adds search columns to the message cache and, optionally, a trigram FTS5 table over them.
 * setUpMessageSearch adds search_text and at, then creates the index table, a partial time index
 * and triggers that keep both in step with messages. It then fills rows cached before the columns
 * existed. searchMessageIndex uses the FTS table for keywords of three or more code points and a
 * LIKE scan otherwise, and parses each stored body back into a message.
 */
#include "local_message_index.h"

#include "core/core_log.h"
#include "core/server_time.h"
#include "search_rules.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace kiwa::messaging {

using namespace Qt::StringLiterals;
using core::lcStorage;

namespace {

bool run(QSqlQuery& q, const QString& sql) {
    if (q.exec(sql))
        return true;
    qCWarning(lcStorage).noquote() << "message search:" << q.lastError().text() << "in" << sql.left(80);
    return false;
}

bool hasColumn(QSqlDatabase& db, const QString& table, const QString& column) {
    QSqlQuery q(db);
    if (!run(q, u"PRAGMA table_info(%1)"_s.arg(table)))
        return false;
    while (q.next())
        if (q.value(1).toString() == column)
            return true;
    return false;
}

// Rows cached before the index existed: their text and time come from the stored message.
void fillOldRows(QSqlDatabase& db) {
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!run(rows, u"SELECT rowid, body FROM messages"_s))
        return;
    // Every row is read before any is written, so the UPDATEs do not run while this SELECT over
    // the same table is still stepping.
    QList<std::tuple<qint64, QString, double>> filled;
    while (rows.next()) {
        const auto parsed =
            core::imMessageSchema.parse(QJsonDocument::fromJson(rows.value(1).toString().toUtf8()).object());
        // Bodies that fail to parse keep the default '' and 0, so they are never indexed.
        if (parsed.ok())
            filled.append({rows.value(0).toLongLong(), searchTextColumn(*parsed), searchTimeColumn(*parsed)});
    }
    QSqlQuery update(db);
    // Setting search_text fires the update triggers, so each filled row enters the FTS table
    // without a separate insert.
    update.prepare(u"UPDATE messages SET search_text = COALESCE(?, ''), at = ? WHERE rowid = ?"_s);
    for (const auto& [rowid, text, at] : std::as_const(filled)) {
        update.bindValue(0, text);
        update.bindValue(1, at);
        update.bindValue(2, rowid);
        update.exec();
    }
}

// FTS5's phrase syntax: the keyword in double quotes, its own quotes doubled.
QString phrase(const QString& keyword) {
    QString quoted = keyword;
    // Example: the keyword ab"c becomes "ab""c", which is matched as one phrase, so FTS operators
    // typed in the keyword have no effect.
    quoted.replace(u"\""_s, u"\"\""_s);
    return u"\""_s + quoted + u"\""_s;
}

QString likePattern(const QString& keyword) {
    QString escaped = keyword;
    // The backslash is escaped first, so the backslashes added for % and _ are not doubled:
    // 50%_off becomes %50\%\_off%, which matches the ESCAPE '\' clause.
    escaped.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    return u"%"_s + escaped + u"%"_s;
}

} // namespace

QString searchTextColumn(const core::ImMessage& message) {
    return searchableText(message); // an empty text may be a null QString, bound as NULL: the SQL coalesces
}

double searchTimeColumn(const core::ImMessage& message) {
    const double ms = core::parseServerTimestampMs(message.serverReceivedAt.value_or(QString()));
    return std::isfinite(ms) ? ms : 0;
}

bool setUpMessageSearch(QSqlDatabase& db, bool withIndex) {
    QSqlQuery q(db);
    const bool fresh = !hasColumn(db, u"messages"_s, u"search_text"_s);
    if (fresh && !(run(q, u"ALTER TABLE messages ADD COLUMN search_text TEXT NOT NULL DEFAULT ''"_s) &&
                   run(q, u"ALTER TABLE messages ADD COLUMN at REAL NOT NULL DEFAULT 0"_s)))
        return false;
    // With withIndex false, only the columns are added: there is no search table, no triggers and
    // no backfill.
    if (!withIndex)
        return true;
    // The rowid links a row to its index entry: the cache never VACUUMs, which could renumber it.
    const QString setup[] = {
        u"CREATE VIRTUAL TABLE IF NOT EXISTS message_search USING fts5(search_text, content='messages', "
        u"content_rowid='rowid', tokenize='trigram')"_s,
        u"CREATE INDEX IF NOT EXISTS messages_searchable_by_time ON messages (at) WHERE search_text <> ''"_s,
        u"CREATE TRIGGER IF NOT EXISTS message_search_insert AFTER INSERT ON messages "
        u"WHEN new.search_text <> '' BEGIN "
        u"INSERT INTO message_search (rowid, search_text) VALUES (new.rowid, new.search_text); END"_s,
        u"CREATE TRIGGER IF NOT EXISTS message_search_delete AFTER DELETE ON messages "
        u"WHEN old.search_text <> '' BEGIN INSERT INTO message_search (message_search, rowid, search_text) "
        u"VALUES ('delete', old.rowid, old.search_text); END"_s,
        u"CREATE TRIGGER IF NOT EXISTS message_search_update_old AFTER UPDATE OF search_text ON messages "
        u"WHEN old.search_text <> '' AND old.search_text <> new.search_text BEGIN "
        u"INSERT INTO message_search (message_search, rowid, search_text) "
        u"VALUES ('delete', old.rowid, old.search_text); END"_s,
        u"CREATE TRIGGER IF NOT EXISTS message_search_update_new AFTER UPDATE OF search_text ON messages "
        u"WHEN new.search_text <> '' AND old.search_text <> new.search_text BEGIN "
        u"INSERT INTO message_search (rowid, search_text) VALUES (new.rowid, new.search_text); END"_s,
    };
    // Statements run in order and the first failure returns false. The triggers index only
    // non-empty text, and an edit deletes the old entry using its old text before inserting the
    // new one, as FTS5 external-content deletes require. They exist before fillOldRows, so its
    // UPDATEs reach the index.
    for (const QString& sql : setup)
        if (!run(q, sql))
            return false;
    if (fresh)
        fillOldRows(db);
    return true;
}

QList<core::ImMessage> searchMessageIndex(QSqlDatabase& db, const LocalSearchQuery& query) {
    // simplified trims and collapses inner whitespace, so "a  b" is searched as "a b".
    const QString keyword = query.keyword.simplified();
    if (keyword.isEmpty() || query.limit <= 0)
        return {};
    // A conversation id limits the search to one chat, ordered by seq; without one, all chats are
    // ordered by at.
    const bool one = !query.conversationId.isEmpty();
    const QString order = one ? u"m.seq DESC"_s : u"m.at DESC"_s;
    const QString where = one ? u" AND m.conversation_id = ?"_s : QString();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Trigrams need three characters (code points) to match anything.
    if (keyword.toUcs4().size() >= 3) {
        q.prepare(u"SELECT m.body FROM message_search s JOIN messages m ON m.rowid = s.rowid "
                  u"WHERE message_search MATCH ?%1 ORDER BY %2 LIMIT ?"_s.arg(where, order));
        q.addBindValue(phrase(keyword));
    } else {
        // Short keywords use a LIKE scan through the named index: by seq for one chat, the partial
        // time index otherwise.
        q.prepare(u"SELECT m.body FROM messages m INDEXED BY %1 WHERE m.search_text <> '' AND "
                  u"m.search_text LIKE ? ESCAPE '\\'%2 ORDER BY %3 LIMIT ?"_s.arg(
                      one ? u"messages_by_seq"_s : u"messages_searchable_by_time"_s, where, order));
        q.addBindValue(likePattern(keyword));
    }
    // Values are bound in placeholder order: the keyword, then the conversation id when present,
    // then the limit.
    if (one)
        q.addBindValue(query.conversationId);
    q.addBindValue(query.limit);
    QList<core::ImMessage> found;
    // A failed query is logged and gives an empty list; unparseable bodies are skipped, so fewer
    // rows than the limit may come back.
    if (!q.exec()) {
        qCWarning(lcStorage).noquote() << "message search failed:" << q.lastError().text();
        return found;
    }
    while (q.next()) {
        const auto parsed =
            core::imMessageSchema.parse(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object());
        if (parsed.ok())
            found.append(*parsed);
    }
    return found;
}

} // namespace kiwa::messaging
