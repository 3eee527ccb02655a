/*
 * Keeps a per-user SQLite cache of each conversation's newest messages, paging state and
 * participants, with all database work on one dedicated thread. Public calls wrap their SQL in an
 * Op and queue it. The worker takes the whole queue once the oldest op is
 * MESSAGE_CACHE_BATCH_DELAY_MS old, the queue reaches MESSAGE_CACHE_BATCH_SIZE, an urgent op
 * arrives, or shutdown begins. Each batch runs in one transaction, trims every conversation that
 * gained rows, commits, then releases any waiting caller. Writes return at once, while flush, load
 * and search block until their batch commits, so they see every earlier write.
 */
#include "message_cache_db.h"

#include "core_log.h"
#include "im/merge_messages.h"
#include "messaging/search/local_message_index.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

namespace kiwa::messaging {

using core::ImMessage;
using core::lcStorage;

namespace {

// Numbers each instance's connection name, because Qt keys database connections by name and two
// caches open at once need distinct names.
std::atomic<int> g_connectionCounter{0};

// What runs on the worker: the connection and the conversations whose windows grew in this batch.
struct Worker {
    QSqlDatabase db;
    // Filled by insertMessages and emptied by trim at the end of every batch, so only
    // conversations touched in that batch are trimmed.
    QSet<QString> grown;
    // Whether rows get their search columns; it is set from searchIndex when the database opens.
    bool indexed = true;
};

struct Op {
    std::function<void(Worker&)> run;
    // Set once the batch holding the op is committed (reads and flushes wait on it).
    std::shared_ptr<std::promise<void>> done;
};

// Logs the step name and returns false. Most callers ignore the result, so one failing row doesn't
// stop the rest of the batch.
bool exec(QSqlQuery& q, const char* what) {
    if (q.exec())
        return true;
    qCWarning(lcStorage).noquote() << "MessageCacheDb:" << what << "failed:" << q.lastError().text();
    return false;
}

// The whole message is stored as compact JSON, and load parses it back through imMessageSchema.
QString bodyOf(const ImMessage& m) {
    return QString::fromUtf8(QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact));
}

void insertMessages(Worker& w, const QString& conversationId, const QList<ImMessage>& messages) {
    QSqlQuery q(w.db);
    // Upsert on (conversation_id, message_id): a message seen again rewrites its seq, body and
    // search columns instead of adding a second row.
    q.prepare(QStringLiteral(
        "INSERT INTO messages (conversation_id, message_id, seq, body, search_text, at) "
        "VALUES (?, ?, ?, ?, COALESCE(?, ''), ?) ON CONFLICT(conversation_id, message_id) DO UPDATE SET "
        "seq = excluded.seq, body = excluded.body, search_text = excluded.search_text, "
        "at = excluded.at"));
    for (const ImMessage& m : messages) {
        q.bindValue(0, conversationId);
        q.bindValue(1, m.messageId);
        q.bindValue(2, m.conversationSeq);
        q.bindValue(3, bodyOf(m));
        // Without the index a null search text is bound, which COALESCE turns into '', and the
        // time is stored as 0.
        q.bindValue(4, w.indexed ? searchTextColumn(m) : QString());
        q.bindValue(5, w.indexed ? searchTimeColumn(m) : 0.0);
        exec(q, "upsert");
    }
    // An empty list marks nothing, so it causes no trim.
    if (!messages.isEmpty())
        w.grown.insert(conversationId);
}

// Keeps the newest `max` messages of each conversation that grew.
void trim(Worker& w, int max) {
    QSqlQuery q(w.db);
    // The subquery finds the seq of the max-th newest row, and every row below it is deleted. With
    // max 3 and seqs 1..5 it picks 3 and deletes 1 and 2. With fewer than max rows it yields NULL;
    // seq < NULL is never true, so nothing is deleted. Rows sharing the cutoff seq are all kept.
    q.prepare(QStringLiteral("DELETE FROM messages WHERE conversation_id = ? AND seq < ("
                             "SELECT seq FROM messages WHERE conversation_id = ? ORDER BY seq DESC "
                             "LIMIT 1 OFFSET ?)"));
    for (const QString& id : std::as_const(w.grown)) {
        q.bindValue(0, id);
        q.bindValue(1, id);
        // OFFSET is zero-based, hence max - 1. The constructor keeps max at least 1, so this value
        // never goes negative.
        q.bindValue(2, max - 1);
        exec(q, "trim");
    }
    w.grown.clear();
}

// Bad JSON gives an empty object and so an empty result, and items that fail the schema are
// skipped one by one.
ConversationParticipants participantsFromJson(const QByteArray& text) {
    ConversationParticipants out;
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    out.myParticipantId = o.value(QStringLiteral("myParticipantId")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("participants")).toArray()) {
        const auto item = core::imParticipantItemSchema.parse(v);
        if (item.ok())
            out.participants.append(*item);
    }
    return out;
}

QString participantsToJson(const ConversationParticipants& p) {
    QJsonArray list;
    for (const core::ImParticipantItem& item : p.participants)
        list.append(item.toJson());
    QJsonObject o;
    o.insert(QStringLiteral("myParticipantId"), p.myParticipantId);
    o.insert(QStringLiteral("participants"), list);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

struct MessageCacheDb::Private {
    QString path;
    int maxPerConversation = MESSAGE_CACHE_MAX_PER_CONVERSATION;
    bool searchIndex = true;
    QString connection;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Op> queue;
    // When the oldest queued op arrived. The batch delay counts from here, so a steady stream of
    // ops can't postpone a batch forever.
    std::chrono::steady_clock::time_point firstQueuedAt;
    // Set by any op whose caller is waiting, and cleared when its batch is taken.
    bool urgent = false;
    bool stopping = false;
    std::promise<bool> openPromise;
    // Shared so that isOpen can read the open result any number of times, from any thread.
    std::shared_future<bool> opened = openPromise.get_future().share();
    std::unique_ptr<QThread> thread;

    void enqueue(Op op, bool now) {
        {
            std::lock_guard lock(mutex);
            // Only the first op into an empty queue restarts the batch clock.
            if (queue.empty())
                firstQueuedAt = std::chrono::steady_clock::now();
            queue.push_back(std::move(op));
            urgent = urgent || now;
        }
        // Notified after unlocking, so the worker can take the lock as soon as it wakes.
        wake.notify_one();
    }

    // Queues `run` behind everything queued so far and waits until its batch is committed.
    void runAndWait(std::function<void(Worker&)> run) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        // Urgent, so the worker skips the rest of the batch delay. Ops queued before this one are
        // in the same batch or an earlier one, so all of them have been through commit when this
        // returns.
        enqueue(Op{std::move(run), done}, true);
        finished.wait();
    }

    bool open(Worker& w) {
        // SQLite does not create missing folders, so the parent folder of path is made first.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            qCWarning(lcStorage).noquote() << "MessageCacheDb: cannot create the folder of" << path;
            return false;
        }
        w.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        w.db.setDatabaseName(path);
        // Waits up to 2000 ms on a locked file instead of failing at once.
        w.db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (!w.db.open()) {
            qCWarning(lcStorage).noquote()
                << "MessageCacheDb: cannot open" << path << w.db.lastError().text();
            return false;
        }
        // WAL journaling with synchronous NORMAL. Tables and the seq index are created only if
        // absent, so reopening an existing file keeps its data.
        const char* setup[] = {
            "PRAGMA journal_mode=WAL",
            "PRAGMA synchronous=NORMAL",
            "CREATE TABLE IF NOT EXISTS messages (conversation_id TEXT NOT NULL, message_id TEXT NOT NULL, "
            "seq REAL NOT NULL, body TEXT NOT NULL, PRIMARY KEY (conversation_id, message_id))",
            "CREATE INDEX IF NOT EXISTS messages_by_seq ON messages (conversation_id, seq)",
            "CREATE TABLE IF NOT EXISTS conversations (conversation_id TEXT PRIMARY KEY NOT NULL, "
            "has_more_older INTEGER NOT NULL DEFAULT 0, synced_seq REAL, participants TEXT)",
        };
        QSqlQuery q(w.db);
        for (const char* sql : setup) {
            if (!q.exec(QString::fromLatin1(sql))) {
                qCWarning(lcStorage).noquote()
                    << "MessageCacheDb: cannot set up" << path << q.lastError().text();
                w.db.close();
                return false;
            }
        }
        // The search index rides on the same rows; without it the cache still works.
        w.indexed = searchIndex;
        if (!setUpMessageSearch(w.db, searchIndex))
            qCWarning(lcStorage).noquote() << "MessageCacheDb: no local search in" << path;
        return true;
    }

    void run() {
        Worker w;
        const bool ok = open(w);
        // Published before the loop, so isOpen unblocks even when the open failed; the loop still
        // runs so that queued ops get released.
        openPromise.set_value(ok);
        for (;;) {
            std::deque<Op> batch;
            {
                std::unique_lock lock(mutex);
                // The loop exits only when stopping is set and the queue is empty; with work left
                // it keeps draining.
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty())
                    break;
                // The deadline is measured from the oldest op. For example, with a 50 ms delay, an
                // op queued 30 ms ago waits at most 20 ms more.
                const auto due = firstQueuedAt + std::chrono::milliseconds(MESSAGE_CACHE_BATCH_DELAY_MS);
                // Also returns early on stopping, so shutdown commits what remains without waiting
                // out the delay.
                wake.wait_until(lock, due, [&] {
                    return stopping || urgent || int(queue.size()) >= MESSAGE_CACHE_BATCH_SIZE;
                });
                // Takes every queued op, including any that arrived while waiting, so a batch can
                // exceed MESSAGE_CACHE_BATCH_SIZE.
                batch.swap(queue);
                urgent = false;
            }
            commit(w, ok, batch);
        }
        // Qt's removeDatabase expects no QSqlDatabase copy of the connection to remain, so the
        // handle is dropped first.
        w.db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }

    void commit(Worker& w, bool ok, std::deque<Op>& batch) {
        // If the open failed the ops are not run, but their promises are still set, so blocked
        // callers return with empty results.
        if (ok) {
            w.db.transaction();
            for (Op& op : batch)
                op.run(w);
            // Trimming runs inside the same transaction, so a batch's inserts and deletions are
            // committed together.
            trim(w, maxPerConversation);
            // A failed commit is only logged, and waiters are still released.
            if (!w.db.commit())
                qCWarning(lcStorage).noquote() << "MessageCacheDb: commit failed:" << w.db.lastError().text();
        }
        for (Op& op : batch)
            if (op.done)
                op.done->set_value();
    }
};

MessageCacheDb::MessageCacheDb(const QString& path, int maxPerConversation, bool searchIndex)
    : d(std::make_unique<Private>()) {
    d->path = path;
    d->searchIndex = searchIndex;
    // Kept at least 1, which keeps trim's OFFSET non-negative and load's LIMIT positive.
    d->maxPerConversation = std::max(1, maxPerConversation);
    d->connection = QStringLiteral("kiwa.message_cache.%1").arg(++g_connectionCounter);
    Private* p = d.get();
    // The thread holds a raw pointer to Private, and the destructor joins the thread before d is
    // destroyed.
    d->thread.reset(QThread::create([p] { p->run(); }));
    d->thread->setObjectName(QStringLiteral("kiwa.message_cache"));
    d->thread->start();
}

MessageCacheDb::~MessageCacheDb() {
    {
        std::lock_guard lock(d->mutex);
        // Set under the lock so that the worker's wait predicate cannot miss it.
        d->stopping = true;
    }
    d->wake.notify_one();
    // Blocks until the worker has committed everything still queued and released its connection.
    d->thread->wait();
}

QString MessageCacheDb::path() const {
    return d->path;
}

bool MessageCacheDb::isOpen() const {
    // Blocks until the worker has tried to open the database.
    return d->opened.get();
}

void MessageCacheDb::replaceWindow(const QString& conversationId, const QList<ImMessage>& messages) {
    // Delete and insert run in one op and one transaction, so the stored window is never seen half
    // replaced. An empty list simply clears the conversation's rows.
    d->enqueue(Op{[conversationId, messages](Worker& w) {
                      QSqlQuery q(w.db);
                      q.prepare(QStringLiteral("DELETE FROM messages WHERE conversation_id = ?"));
                      q.bindValue(0, conversationId);
                      exec(q, "replace");
                      insertMessages(w, conversationId, messages);
                  },
                  nullptr},
               false);
}

void MessageCacheDb::upsertMessages(const QString& conversationId, const QList<ImMessage>& messages) {
    // Nothing is queued for an empty list.
    if (messages.isEmpty())
        return;
    d->enqueue(
        Op{[conversationId, messages](Worker& w) { insertMessages(w, conversationId, messages); }, nullptr},
        false);
}

void MessageCacheDb::removeMessages(const QString& conversationId, const QStringList& messageIds) {
    if (messageIds.isEmpty())
        return;
    d->enqueue(
        Op{[conversationId, messageIds](Worker& w) {
               QSqlQuery q(w.db);
               q.prepare(QStringLiteral("DELETE FROM messages WHERE conversation_id = ? AND message_id = ?"));
               for (const QString& id : messageIds) {
                   q.bindValue(0, conversationId);
                   q.bindValue(1, id);
                   exec(q, "remove");
               }
           },
           nullptr},
        false);
}

void MessageCacheDb::saveState(const QString& conversationId, bool hasMoreOlder,
                               std::optional<double> syncedSeq) {
    d->enqueue(
        Op{[conversationId, hasMoreOlder, syncedSeq](Worker& w) {
               QSqlQuery q(w.db);
               // Updates only the state columns, so saved participants survive.
               q.prepare(QStringLiteral(
                   "INSERT INTO conversations (conversation_id, has_more_older, synced_seq) VALUES (?, ?, ?) "
                   "ON CONFLICT(conversation_id) DO UPDATE SET has_more_older = excluded.has_more_older, "
                   "synced_seq = excluded.synced_seq"));
               q.bindValue(0, conversationId);
               q.bindValue(1, hasMoreOlder ? 1 : 0);
               // A typed null double, so an absent syncedSeq stores SQL NULL and load leaves
               // syncedSeq unset.
               q.bindValue(2, syncedSeq ? QVariant(*syncedSeq) : QVariant(QMetaType(QMetaType::Double)));
               exec(q, "save state");
           },
           nullptr},
        false);
}

void MessageCacheDb::saveParticipants(const QString& conversationId,
                                      const ConversationParticipants& participants) {
    // Serialised on the caller's thread, so the op captures only a string.
    const QString json = participantsToJson(participants);
    d->enqueue(Op{[conversationId, json](Worker& w) {
                      QSqlQuery q(w.db);
                      // Touches only the participants column; a new row gets has_more_older 0 and
                      // a NULL synced_seq.
                      q.prepare(QStringLiteral(
                          "INSERT INTO conversations (conversation_id, participants) VALUES (?, ?) "
                          "ON CONFLICT(conversation_id) DO UPDATE SET participants = excluded.participants"));
                      q.bindValue(0, conversationId);
                      q.bindValue(1, json);
                      exec(q, "save participants");
                  },
                  nullptr},
               false);
}

void MessageCacheDb::flush() {
    // An empty op: when it returns, every write queued before it has been through commit.
    d->runAndWait([](Worker&) {});
}

MessageCacheSnapshot MessageCacheDb::load() {
    // The lambda fills a shared snapshot on the worker, and the caller moves it out after
    // runAndWait returns.
    auto snapshot = std::make_shared<MessageCacheSnapshot>();
    const int max = d->maxPerConversation;
    d->runAndWait([snapshot, max](Worker& w) {
        QSqlQuery ids(w.db);
        // The UNION of both tables means a conversation with only state or only messages still
        // appears.
        ids.prepare(QStringLiteral("SELECT conversation_id FROM conversations UNION "
                                   "SELECT DISTINCT conversation_id FROM messages"));
        if (!exec(ids, "list conversations"))
            return;
        QSqlQuery state(w.db);
        state.prepare(QStringLiteral(
            "SELECT has_more_older, synced_seq, participants FROM conversations WHERE conversation_id = ?"));
        QSqlQuery rows(w.db);
        rows.prepare(
            QStringLiteral("SELECT body FROM messages WHERE conversation_id = ? ORDER BY seq DESC LIMIT ?"));
        while (ids.next()) {
            const QString id = ids.value(0).toString();
            ConversationCache entry;
            state.bindValue(0, id);
            if (exec(state, "read state") && state.next()) {
                entry.hasMoreOlder = state.value(0).toInt() != 0;
                if (!state.value(1).isNull())
                    entry.syncedSeq = state.value(1).toDouble();
                if (!state.value(2).isNull())
                    snapshot->participants.insert(id,
                                                  participantsFromJson(state.value(2).toString().toUtf8()));
            }
            // finish releases the statement before it is bound again for the next conversation.
            state.finish();
            rows.bindValue(0, id);
            rows.bindValue(1, max);
            QList<ImMessage> newestFirst;
            if (exec(rows, "read messages")) {
                while (rows.next()) {
                    const auto parsed = core::imMessageSchema.parse(
                        QJsonDocument::fromJson(rows.value(0).toString().toUtf8()).object());
                    if (parsed.ok())
                        newestFirst.append(*parsed);
                    else
                        qCWarning(lcStorage).noquote()
                            << "MessageCacheDb: unreadable message dropped in" << id;
                }
            }
            rows.finish();
            // The rows come newest first, and mergeMessages with an empty base builds the window
            // from them.
            entry.messages = core::mergeMessages({}, newestFirst);
            // A full window counts as having older messages even if the stored flag is 0; for
            // example, with max 200, 200 readable rows turn it on. Dropped unreadable rows don't
            // count toward the size.
            entry.hasMoreOlder = entry.hasMoreOlder || newestFirst.size() >= max;
            snapshot->entries.insert(id, entry);
        }
    });
    return std::move(*snapshot);
}

QList<ImMessage> MessageCacheDb::search(const LocalSearchQuery& query) {
    auto found = std::make_shared<QList<ImMessage>>();
    d->runAndWait([found, query](Worker& w) {
        // If the database never opened, the result is an empty list.
        if (w.db.isOpen())
            *found = searchMessageIndex(w.db, query);
    });
    return std::move(*found);
}

QString MessageCacheDb::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/message_cache");
}

QString MessageCacheDb::pathForUser(const QString& userNo, const QString& folder) {
    // A user number of 1 to 64 letters, digits, _ or - is used as is. Anything else is replaced by
    // its SHA-256 in 64 hex characters, so the file name stays short and free of path characters.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString name =
        plain.match(userNo).hasMatch()
            ? userNo
            : QString::fromLatin1(
                  QCryptographicHash::hash(userNo.toUtf8(), QCryptographicHash::Sha256).toHex());
    // An empty folder argument falls back to defaultFolder.
    return (folder.isEmpty() ? defaultFolder() : folder) + QStringLiteral("/messages_") + name +
           QStringLiteral(".sqlite");
}

bool MessageCacheDb::removeDatabaseFiles(const QString& path) {
    bool clean = true;
    // WAL mode can leave -wal and -shm files beside the database, so all of them are removed. A
    // missing file is not a failure, and one failed delete doesn't stop the others.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QString::fromLatin1(suffix);
        if (QFile::exists(file) && !QFile::remove(file)) {
            qCWarning(lcStorage).noquote() << "MessageCacheDb: cannot delete" << file;
            clean = false;
        }
    }
    return clean;
}

} // namespace kiwa::messaging
