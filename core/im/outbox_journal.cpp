/*
 * Keeps unsent messages in a per-user SQLite table keyed by client_message_id, so they survive a
 * restart. attach wraps an outbox's config: its persist records queued texts, and its flush
 * settles their rows once the send returns. Picture and voice messages are recorded through
 * recordWithFile, which copies the prepared file into a folder beside the database. settle deletes
 * the rows on success, leaves them alone on transient errors, and otherwise marks them failed,
 * dropping media rows together with their copies. The Db state is held by a shared pointer, while
 * the wrappers hold weak ones and skip journaling once the journal is gone.
 */
#include "outbox_journal.h"

#include "im_log.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace kiwa::core {

namespace {

// Gives each journal its own connection name, since Qt keeps SQL connections in one process-wide
// registry by name.
QAtomicInteger<quint64> g_journalCounter{0};

// This order must match the 13 binds in record and the value indices in rowOf.
const QString kColumns = QStringLiteral(
    "conversation_id, client_message_id, text, quoted_message_id, enqueued_at, kind, file_path, width, "
    "height, duration_ms, remote_url, remote_object_key, failed");

// Columns added after the first version of the table; an older journal gets them on open.
const struct {
    // declaration is appended after ADD COLUMN; the NOT NULL columns carry defaults because SQLite
    // refuses to add a NOT NULL column without one.
    const char* name;
    const char* declaration;
} kLaterColumns[] = {
    {"kind", "TEXT NOT NULL DEFAULT 'text'"},
    {"file_path", "TEXT"},
    {"width", "REAL NOT NULL DEFAULT 0"},
    {"height", "REAL NOT NULL DEFAULT 0"},
    {"duration_ms", "REAL NOT NULL DEFAULT 0"},
    {"remote_url", "TEXT"},
    {"remote_object_key", "TEXT"},
    {"failed", "INTEGER NOT NULL DEFAULT 0"},
};

QVariant optionalText(const std::optional<QString>& value) {
    // An unset value binds as a null QString, which is stored as NULL.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::QString));
}

std::optional<QString> optionalText(const QVariant& value) {
    // NULL reads back as nullopt, while an empty string stays a set, empty value.
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

QString localPathOf(const QString& fileOrUrl) {
    const QUrl url(fileOrUrl);
    return url.isLocalFile() ? url.toLocalFile() : fileOrUrl;
}

} // namespace

// open turns true only after setup and upgrade succeed; until then writes return notOpen and reads
// return nothing.
struct OutboxJournal::Db {
    QString path;
    QString connection;
    bool open = false;

    // Looks up this instance's connection without opening it.
    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    ~Db() {
        if (connection.isEmpty())
            return;
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }

    QString filesFolder() const {
        const QFileInfo info(path);
        // Sits beside the database, e.g. /d/outbox-journal-7.sqlite gives
        // /d/outbox-journal-7-files.
        return info.dir().filePath(info.completeBaseName() + QStringLiteral("-files"));
    }

    Error failure(const QString& what, const QSqlError& e) const {
        // SQL failures become Malformed errors, which isTransient treats as final.
        return Error::malformed(QStringLiteral("outbox journal %1: %2").arg(what, e.text()));
    }
    static Error notOpen() { return Error::malformed(QStringLiteral("outbox journal is not open")); }

    bool addLaterColumns(QSqlQuery& q) {
        QSet<QString> present;
        // table_info yields one row per existing column, with the column name at index 1.
        if (!q.exec(QStringLiteral("PRAGMA table_info(pending)")))
            return false;
        while (q.next())
            present.insert(q.value(1).toString());
        for (const auto& column : kLaterColumns) {
            if (present.contains(QLatin1String(column.name)))
                continue;
            // Adds only the columns not yet present; on the first failure it returns and leaves
            // earlier additions in place, and the caller reports q.lastError().
            if (!q.exec(QStringLiteral("ALTER TABLE pending ADD COLUMN %1 %2")
                            .arg(QLatin1String(column.name), QLatin1String(column.declaration))))
                return false;
        }
        return true;
    }

    Result<void> record(const JournaledMessage& m) {
        if (!open)
            return notOpen();
        QSqlQuery q(db());
        // INSERT OR IGNORE leaves an existing row for the same client_message_id untouched, so
        // re-persisting the whole pending list adds no duplicates and never resets failed or
        // remote fields.
        q.prepare(QStringLiteral(
                      "INSERT OR IGNORE INTO pending (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(kColumns));
        q.addBindValue(m.conversationId);
        q.addBindValue(m.clientMessageId);
        // A null QString binds as NULL, which the NOT NULL column would quietly ignore.
        q.addBindValue(m.text.isNull() ? QStringLiteral("") : m.text);
        q.addBindValue(optionalText(m.quotedMessageId));
        q.addBindValue(m.enqueuedAt);
        q.addBindValue(m.kind);
        // An empty path is stored as NULL; rowOf reads it back as an empty string.
        q.addBindValue(m.filePath.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(m.filePath));
        q.addBindValue(m.width);
        q.addBindValue(m.height);
        q.addBindValue(m.durationMs);
        q.addBindValue(optionalText(m.remoteUrl));
        q.addBindValue(optionalText(m.remoteObjectKey));
        q.addBindValue(m.failed ? 1 : 0);
        if (!q.exec())
            return failure(QStringLiteral("record"), q.lastError());
        return Result<void>::success();
    }

    // Runs `sql` once per id, all in one transaction.
    Result<void> forEachId(const QString& what, const QString& sql, const QStringList& ids,
                           const QVariantList& leading = {}) {
        if (!open)
            return notOpen();
        QSqlDatabase database = db();
        database.transaction();
        QSqlQuery q(database);
        q.prepare(sql);
        for (const QString& id : ids) {
            for (const QVariant& value : leading)
                q.addBindValue(value);
            q.addBindValue(id);
            if (!q.exec()) {
                database.rollback();
                return failure(what, q.lastError());
            }
        }
        if (!database.commit())
            return failure(what, database.lastError());
        return Result<void>::success();
    }

    QStringList filesOf(const QStringList& ids) const {
        QStringList files;
        for (const JournaledMessage& m : select(QStringLiteral("client_message_id = ?"), {}, ids))
            if (!m.filePath.isEmpty())
                files.append(m.filePath);
        return files;
    }

    Result<void> remove(const QStringList& ids) {
        // The paths are read before the delete, because they cannot be looked up once the rows are
        // gone.
        const QStringList files = filesOf(ids);
        const Result<void> removed = forEachId(
            QStringLiteral("remove"), QStringLiteral("DELETE FROM pending WHERE client_message_id = ?"), ids);
        if (!removed.ok())
            return removed;
        for (const QString& file : files) {
            // Only the journal's own copies: never a file it was merely told about.
            if (QFileInfo(file).absolutePath() == QDir(filesFolder()).absolutePath())
                QFile::remove(file);
        }
        // A file that fails to delete is not reported; the result reflects only the row deletion.
        return removed;
    }

    // The rows matching `where` (with `binds`, or once per value of `perId`), oldest first.
    QList<JournaledMessage> select(const QString& where, const QVariantList& binds,
                                   const QStringList& perId = {}) const {
        // Rows are grouped by round in the order of perId, and are ordered by seq within each
        // round. A failed query is logged and returns the rows gathered so far.
        QList<JournaledMessage> out;
        if (!open)
            return out;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT %1 FROM pending %2 ORDER BY seq")
                      .arg(kColumns, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where));
        // Without perId there is one round, with a dummy id that is never bound.
        const QStringList rounds = perId.isEmpty() ? QStringList{QString()} : perId;
        for (const QString& id : rounds) {
            for (const QVariant& value : binds)
                q.addBindValue(value);
            if (!perId.isEmpty())
                q.addBindValue(id);
            if (!q.exec()) {
                qCWarning(lcIm).noquote() << failure(QStringLiteral("read"), q.lastError()).message;
                return out;
            }
            while (q.next())
                out.append(rowOf(q));
        }
        return out;
    }

    static JournaledMessage rowOf(const QSqlQuery& q) {
        JournaledMessage m;
        // The value indices follow the column order of kColumns.
        m.conversationId = q.value(0).toString();
        m.clientMessageId = q.value(1).toString();
        m.text = q.value(2).toString();
        m.quotedMessageId = optionalText(q.value(3));
        m.enqueuedAt = q.value(4).toLongLong();
        m.kind = q.value(5).toString();
        m.filePath = q.value(6).toString();
        m.width = q.value(7).toDouble();
        m.height = q.value(8).toDouble();
        m.durationMs = q.value(9).toDouble();
        m.remoteUrl = optionalText(q.value(10));
        m.remoteObjectKey = optionalText(q.value(11));
        m.failed = q.value(12).toInt() != 0;
        return m;
    }

    void settle(const QStringList& ids, const Result<void>& outcome) {
        // On an empty list or a transient failure the rows stay as they are, to be sent again
        // later.
        if (ids.isEmpty() || (!outcome.ok() && OutboxJournal::isTransient(outcome.error())))
            return;
        Result<void> done = Result<void>::success();
        if (outcome.ok()) {
            done = remove(ids);
        } else {
            // Texts wait as failed rows; a refused picture or voice message goes with its copy.
            QStringList media;
            // With ids [t1, img2] and an HTTP 400, both rows are marked failed and then img2 is
            // removed with its copy, while t1 stays as a failed row; media means rows whose
            // isText() is false.
            for (const JournaledMessage& m : select(QStringLiteral("client_message_id = ?"), {}, ids))
                if (!m.isText())
                    media.append(m.clientMessageId);
            done =
                forEachId(QStringLiteral("mark failed"),
                          QStringLiteral("UPDATE pending SET failed = 1 WHERE client_message_id = ?"), ids);
            if (done.ok() && !media.isEmpty())
                done = remove(media);
        }
        // Journal failures here are only logged; the caller's outcome is unaffected.
        if (!done.ok())
            qCWarning(lcIm).noquote() << done.error().message;
    }
};

OutboxJournal::OutboxJournal(const QString& path)
    : m_db(std::make_shared<Db>()) {
    m_db->path = path;
    // Every instance gets a fresh connection name, even when two instances share the same path.
    m_db->connection = QStringLiteral("kiwa.outbox-journal.%1").arg(++g_journalCounter);
    const QString folder = QFileInfo(path).absolutePath();
    // Any early return below leaves open false, and every later call fails or reads nothing.
    if (!QDir().mkpath(folder)) {
        qCWarning(lcIm).noquote() << "outbox journal: cannot create folder" << folder;
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_db->connection);
    db.setDatabaseName(path);
    // Waits up to 2000 ms for a locked database before an operation fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        qCWarning(lcIm).noquote() << m_db->failure(QStringLiteral("open"), db.lastError()).message;
        return;
    }
    QSqlQuery q(db);
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        // seq keeps the order the messages were queued in, across conversations.
        "CREATE TABLE IF NOT EXISTS pending (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
        "client_message_id TEXT NOT NULL UNIQUE, conversation_id TEXT NOT NULL, text TEXT NOT NULL, "
        "quoted_message_id TEXT, enqueued_at INTEGER NOT NULL)",
    };
    for (const char* sql : setup) {
        if (!q.exec(QString::fromLatin1(sql))) {
            qCWarning(lcIm).noquote() << m_db->failure(QStringLiteral("set up"), q.lastError()).message;
            db.close();
            return;
        }
    }
    // The CREATE statement has only the first columns; new and old files alike get the rest here.
    if (!m_db->addLaterColumns(q)) {
        qCWarning(lcIm).noquote() << m_db->failure(QStringLiteral("upgrade"), q.lastError()).message;
        db.close();
        return;
    }
    m_db->open = true;
}

OutboxJournal::~OutboxJournal() = default;

QString OutboxJournal::pathFor(const QString& dataFolder, const QString& userNo) {
    // One file per user, e.g. ("/d", "42") gives /d/outbox-journal-42.sqlite.
    return QDir(dataFolder).filePath(QStringLiteral("outbox-journal-%1.sqlite").arg(userNo));
}

QString OutboxJournal::filesFolder() const {
    return m_db->filesFolder();
}

bool OutboxJournal::isOpen() const {
    return m_db->open;
}

Result<void> OutboxJournal::record(const JournaledMessage& message) {
    return m_db->record(message);
}

Result<void> OutboxJournal::recordWithFile(JournaledMessage message, const QString& preparedFile) {
    if (!m_db->open)
        return Db::notOpen();
    const QString source = localPathOf(preparedFile);
    const QString folder = filesFolder();
    const QString suffix = QFileInfo(source).suffix();
    // The copy is named after the client message id plus the source's suffix, e.g. c1 with p.jpg
    // gives c1.jpg.
    const QString copy = QDir(folder).filePath(suffix.isEmpty() ? message.clientMessageId
                                                                : message.clientMessageId + u'.' + suffix);
    if (!QDir().mkpath(folder))
        return Error::malformed(QStringLiteral("outbox journal: cannot create %1").arg(folder));
    // An existing copy under that name is reused rather than copied again.
    if (!QFile::exists(copy) && !QFile::copy(source, copy))
        return Error::malformed(QStringLiteral("outbox journal: cannot copy the prepared file"));
    message.filePath = copy;
    const Result<void> recorded = m_db->record(message);
    // If the row cannot be written, the copy is deleted so that no orphan file stays.
    if (!recorded.ok())
        QFile::remove(copy);
    return recorded;
}

Result<void> OutboxJournal::setRemote(const QString& clientMessageId, const QString& url,
                                      const QString& objectKey) {
    // url and objectKey are bound before the id in the one update.
    return m_db->forEachId(QStringLiteral("set upload"),
                           QStringLiteral("UPDATE pending SET remote_url = ?, remote_object_key = ? "
                                          "WHERE client_message_id = ?"),
                           {clientMessageId}, {url, objectKey});
}

Result<void> OutboxJournal::setFailed(const QStringList& clientMessageIds, bool failed) {
    // The flag is bound before each id, and all ids are changed in one transaction.
    return m_db->forEachId(QStringLiteral("mark"),
                           QStringLiteral("UPDATE pending SET failed = ? WHERE client_message_id = ?"),
                           clientMessageIds, {failed ? 1 : 0});
}

Result<void> OutboxJournal::remove(const QStringList& clientMessageIds) {
    return m_db->remove(clientMessageIds);
}

void OutboxJournal::settle(const QStringList& clientMessageIds, const Result<void>& outcome) {
    m_db->settle(clientMessageIds, outcome);
}

QList<JournaledMessage> OutboxJournal::pending() const {
    // All conversations, in the order the messages were queued.
    return m_db->select(QString(), {});
}

QList<JournaledMessage> OutboxJournal::pending(const QString& conversationId) const {
    return m_db->select(QStringLiteral("conversation_id = ?"), {conversationId});
}

QList<OutboxItem> OutboxJournal::toOutboxItems(const QList<JournaledMessage>& messages) {
    QList<OutboxItem> items;
    items.reserve(messages.size());
    for (const JournaledMessage& m : messages)
        if (m.isText())
            items.append({m.clientMessageId, m.text, m.enqueuedAt});
    return items;
}

bool OutboxJournal::isTransient(const Error& error) {
    // Network errors and HTTP statuses 0 (absent), 401, 408, 429 and 500 and up are retryable;
    // other HTTP statuses and every other error kind are final.
    if (error.kind == ErrorKind::Network)
        return true;
    if (error.kind == ErrorKind::Http) {
        const int status = error.httpStatus.value_or(0);
        // 401: the session expired; the messages go once the user is signed in again.
        return status == 0 || status == 401 || status == 408 || status == 429 || status >= 500;
    }
    return false;
}

namespace {

using Flush = std::function<QCoro::Task<Result<void>>(QList<OutboxItem> items)>;

// The parameters are taken by value so they outlive the caller. If the journal is gone when the
// send returns, the outcome is still passed on but no rows are settled.
QCoro::Task<Result<void>> flushJournaled(std::weak_ptr<OutboxJournal::Db> journal, Flush flush,
                                         QList<OutboxItem> items) {
    auto sending = flush(items);
    Result<void> outcome = co_await std::move(sending);
    // Rows are settled only after the send has returned.
    if (auto db = journal.lock()) {
        QStringList ids;
        for (const OutboxItem& item : items)
            ids.append(item.clientMessageId);
        db->settle(ids, outcome);
    }
    co_return outcome;
}

} // namespace

OutboxConfig OutboxJournal::attach(const QString& conversationId, OutboxConfig config) {
    // Both wrappers hold only a weak pointer, so a config that outlives the journal does not keep
    // the database open.
    std::weak_ptr<Db> journal = m_db;
    Flush inner = std::move(config.flush);
    config.flush = [journal, inner](QList<OutboxItem> items) {
        return flushJournaled(journal, inner, items);
    };
    auto previousPersist = std::move(config.persist);
    config.persist = [journal, conversationId, previousPersist](const QList<OutboxItem>& pending) {
        // An empty list means the texts left the queue for the lane or were dropped: they stay
        // journaled until their send is settled.
        if (auto db = journal.lock()) {
            for (const OutboxItem& item : pending) {
                JournaledMessage message;
                message.conversationId = conversationId;
                message.clientMessageId = item.clientMessageId;
                message.text = item.text;
                message.enqueuedAt = item.createdAt;
                // Record failures are logged, not passed on, so the outbox still queues the text;
                // the earlier persist runs afterwards in any case.
                const Result<void> kept = db->record(message);
                if (!kept.ok())
                    qCWarning(lcIm).noquote() << kept.error().message;
            }
        }
        if (previousPersist)
            previousPersist(pending);
    };
    return config;
}

} // namespace kiwa::core
