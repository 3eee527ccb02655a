#include "outbox_journal.h"

#include "im_log.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kiwa::core {

namespace {
QAtomicInteger<quint64> g_journalCounter{0};
} // namespace

struct OutboxJournal::Db {
    QString path;
    QString connection;
    bool open = false;

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    ~Db() {
        if (connection.isEmpty())
            return;
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }

    Error failure(const QString& what, const QSqlError& e) const {
        return Error::malformed(QStringLiteral("outbox journal %1: %2").arg(what, e.text()));
    }

    Result<void> record(const JournaledText& t) {
        if (!open)
            return Error::malformed(QStringLiteral("outbox journal is not open"));
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT OR IGNORE INTO pending (client_message_id, conversation_id, text, "
                                 "quoted_message_id, enqueued_at) VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(t.clientMessageId);
        q.addBindValue(t.conversationId);
        q.addBindValue(t.text);
        q.addBindValue(t.quotedMessageId ? QVariant(*t.quotedMessageId)
                                         : QVariant(QMetaType(QMetaType::QString)));
        q.addBindValue(t.enqueuedAt);
        if (!q.exec())
            return failure(QStringLiteral("record"), q.lastError());
        return Result<void>::success();
    }

    Result<void> remove(const QStringList& ids) {
        if (!open)
            return Error::malformed(QStringLiteral("outbox journal is not open"));
        QSqlDatabase database = db();
        database.transaction();
        QSqlQuery q(database);
        q.prepare(QStringLiteral("DELETE FROM pending WHERE client_message_id = ?"));
        for (const QString& id : ids) {
            q.addBindValue(id);
            if (!q.exec()) {
                database.rollback();
                return failure(QStringLiteral("remove"), q.lastError());
            }
        }
        if (!database.commit())
            return failure(QStringLiteral("remove"), database.lastError());
        return Result<void>::success();
    }

    QList<JournaledText> pending(const std::optional<QString>& conversationId) const {
        QList<JournaledText> out;
        if (!open)
            return out;
        QSqlQuery q(db());
        q.prepare(
            QStringLiteral("SELECT conversation_id, client_message_id, text, quoted_message_id, enqueued_at "
                           "FROM pending %1 ORDER BY seq")
                .arg(conversationId ? QStringLiteral("WHERE conversation_id = ?") : QString()));
        if (conversationId)
            q.addBindValue(*conversationId);
        if (!q.exec()) {
            qCWarning(lcIm).noquote() << failure(QStringLiteral("read"), q.lastError()).message;
            return out;
        }
        while (q.next()) {
            JournaledText t{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), std::nullopt,
                            q.value(4).toLongLong()};
            if (!q.value(3).isNull())
                t.quotedMessageId = q.value(3).toString();
            out.append(t);
        }
        return out;
    }
};

OutboxJournal::OutboxJournal(const QString& path)
    : m_db(std::make_shared<Db>()) {
    m_db->path = path;
    m_db->connection = QStringLiteral("kiwa.outbox-journal.%1").arg(++g_journalCounter);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcIm).noquote() << "outbox journal: cannot create folder" << folder;
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_db->connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        qCWarning(lcIm).noquote() << m_db->failure(QStringLiteral("open"), db.lastError()).message;
        return;
    }
    QSqlQuery q(db);
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        // seq keeps the order the texts were queued in, across conversations.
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
    m_db->open = true;
}

OutboxJournal::~OutboxJournal() = default;

QString OutboxJournal::pathFor(const QString& dataFolder, const QString& userNo) {
    return QDir(dataFolder).filePath(QStringLiteral("outbox-journal-%1.sqlite").arg(userNo));
}

bool OutboxJournal::isOpen() const {
    return m_db->open;
}

Result<void> OutboxJournal::record(const JournaledText& text) {
    return m_db->record(text);
}

Result<void> OutboxJournal::remove(const QStringList& clientMessageIds) {
    return m_db->remove(clientMessageIds);
}

QList<JournaledText> OutboxJournal::pending() const {
    return m_db->pending(std::nullopt);
}

QList<JournaledText> OutboxJournal::pending(const QString& conversationId) const {
    return m_db->pending(conversationId);
}

QList<OutboxItem> OutboxJournal::toOutboxItems(const QList<JournaledText>& texts) {
    QList<OutboxItem> items;
    items.reserve(texts.size());
    for (const JournaledText& t : texts)
        items.append({t.clientMessageId, t.text, t.enqueuedAt});
    return items;
}

bool OutboxJournal::isTransient(const Error& error) {
    if (error.kind == ErrorKind::Network)
        return true;
    if (error.kind == ErrorKind::Http) {
        const int status = error.httpStatus.value_or(0);
        // 401: the session expired; the texts go once the user is signed in again.
        return status == 0 || status == 401 || status == 408 || status == 429 || status >= 500;
    }
    return false;
}

namespace {

using Flush = std::function<QCoro::Task<Result<void>>(QList<OutboxItem> items)>;

QCoro::Task<Result<void>> flushJournaled(std::weak_ptr<OutboxJournal::Db> journal, Flush flush,
                                         QList<OutboxItem> items) {
    auto sending = flush(items);
    Result<void> outcome = co_await std::move(sending);
    const bool strikeOff = outcome.ok() || !OutboxJournal::isTransient(outcome.error());
    if (auto db = journal.lock(); db && strikeOff) {
        QStringList ids;
        for (const OutboxItem& item : items)
            ids.append(item.clientMessageId);
        const Result<void> removed = db->remove(ids);
        if (!removed.ok())
            qCWarning(lcIm).noquote() << removed.error().message;
    }
    co_return outcome;
}

} // namespace

OutboxConfig OutboxJournal::attach(const QString& conversationId, OutboxConfig config) {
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
                const Result<void> kept = db->record(
                    {conversationId, item.clientMessageId, item.text, std::nullopt, item.createdAt});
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
