/*
 * Implements the SQLite key-value store. The constructor opens a uniquely named QtSql connection,
 * switches it to WAL, creates the kv table and prepares four reusable statements, and records any
 * failure in openError. Each operation checks isOpen, binds values to its prepared statement, runs
 * it and calls finish so the statement can run again on the next call. The *OrIgnore wrappers log
 * failures and swallow them. The destructor drops the statements, then closes and removes the
 * connection.
 */
#include "kv_store.h"

#include "core_log.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

namespace kiwa::core {

namespace {

// Gives each instance its own connection name. It is atomic so stores created on different threads
// still get distinct names. It starts at 0 and is pre-incremented, so the first store uses
// "kiwa.kv.1".
QAtomicInteger<quint64> g_connectionCounter{0};

// Any key that begins with this prefix counts as a credential. Only setItem checks it, so such
// keys can still be read and removed.
bool isCredentialKey(const QString& key) {
    return key.startsWith(QLatin1String("orin.auth.session"));
}

// Turns a SQL failure into a malformed error whose message is the context followed by the driver's
// text, e.g. "read failed: " plus that text.
Error storageError(const QString& what, const QSqlError& e) {
    Error err = Error::malformed(what + QStringLiteral(": ") + e.text());
    return err;
}

} // namespace

struct KvStore::Private {
    QString path;
    QString connection;
    // Set only when opening fails; while it is set, isOpen stays false.
    std::optional<Error> openError;
    // Prepared statements, kept for the life of the connection.
    std::optional<QSqlQuery> get, set, remove, keys;

    // Looks up the connection by name without opening it. The store keeps no QSqlDatabase handle
    // of its own.
    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    // Reports the recorded opening failure when there is one, otherwise a generic not-open error.
    Result<void> notOpen() const {
        return openError ? *openError : Error::malformed(QStringLiteral("key-value store is not open"));
    }
};

QString KvStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/kv.sqlite");
}

KvStore::KvStore(const QString& path)
    : d(std::make_unique<Private>()) {
    d->path = path.isEmpty() ? defaultPath() : path;
    d->connection = QStringLiteral("kiwa.kv.%1").arg(++g_connectionCounter);

    const QString folder = QFileInfo(d->path).absolutePath();
    // mkpath also succeeds when the folder already exists. If it fails, the store stays closed and
    // openError is set.
    if (!QDir().mkpath(folder)) {
        d->openError = Error::malformed(QStringLiteral("cannot create folder ") + folder);
        qCWarning(lcStorage).noquote() << "KvStore:" << d->openError->message;
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d->connection);
    db.setDatabaseName(d->path);
    // A locked database is retried for up to 2000 ms before a statement fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        d->openError = storageError(QStringLiteral("cannot open ") + d->path, db.lastError());
        qCWarning(lcStorage).noquote() << "KvStore:" << d->openError->message;
        return;
    }
    QSqlQuery q(db);
    // These run in order. WAL is set before the table is created. WITHOUT ROWID keys the rows
    // directly by the text key.
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID",
    };
    for (const char* sql : setup) {
        if (!q.exec(QString::fromLatin1(sql))) {
            d->openError = storageError(QStringLiteral("cannot set up ") + d->path, q.lastError());
            qCWarning(lcStorage).noquote() << "KvStore:" << d->openError->message;
            // Closing here leaves get unset, so isOpen reports false.
            db.close();
            return;
        }
    }
    // Each statement is bound to this connection, and the result of prepare decides success.
    auto prepare = [&](std::optional<QSqlQuery>& slot, const char* sql) {
        slot.emplace(db);
        return slot->prepare(QString::fromLatin1(sql));
    };
    // The chain stops at the first prepare that fails, and the error is read from the connection.
    if (!prepare(d->get, "SELECT value FROM kv WHERE key = ?") ||
        !prepare(d->set, "INSERT INTO kv (key, value) VALUES (?, ?) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value") ||
        !prepare(d->remove, "DELETE FROM kv WHERE key = ?") || !prepare(d->keys, "SELECT key FROM kv")) {
        d->openError = storageError(QStringLiteral("cannot prepare statements"), db.lastError());
        qCWarning(lcStorage).noquote() << "KvStore:" << d->openError->message;
        // All four statements are reset even if some prepared fine, so none can run on a closed
        // connection.
        d->get.reset();
        d->set.reset();
        d->remove.reset();
        d->keys.reset();
        db.close();
    }
}

KvStore::~KvStore() {
    // The statements go first because they still refer to the connection that is closed and
    // removed below.
    d->get.reset();
    d->set.reset();
    d->remove.reset();
    d->keys.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(d->connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(d->connection);
}

bool KvStore::isOpen() const {
    // True only when no error was recorded and the read statement was prepared.
    return !d->openError && d->get.has_value();
}
QString KvStore::path() const {
    return d->path;
}
std::optional<Error> KvStore::openError() const {
    return d->openError;
}

QString KvStore::journalMode() const {
    if (!isOpen())
        return {};
    QSqlQuery q(d->db());
    if (q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next())
        return q.value(0).toString().toLower();
    return {};
}

Result<std::optional<QString>> KvStore::getItem(const QString& key) const {
    // notOpen() returns Result<void>, so its error is taken out to fit this return type.
    if (!isOpen())
        return d->notOpen().error();
    QSqlQuery& q = *d->get;
    // There is one positional placeholder, and it is bound again on every call.
    q.addBindValue(key);
    if (!q.exec())
        return storageError(QStringLiteral("read failed"), q.lastError());
    // A missing key is not an error; the value simply stays nullopt.
    std::optional<QString> value;
    if (q.next())
        value = q.value(0).toString();
    // finish releases the result set so the same prepared statement can run on the next call.
    q.finish();
    return value;
}

Result<void> KvStore::setItem(const QString& key, const QString& value) {
    // The credential check comes before the open check, so such a key is refused even by a closed
    // store.
    if (isCredentialKey(key))
        return Error::validation(QStringLiteral("credentials are never kept in the key-value store"), key);
    if (!isOpen())
        return d->notOpen();
    QSqlQuery& q = *d->set;
    // Values are bound in placeholder order, key then value. For an existing key, the upsert
    // replaces the value.
    q.addBindValue(key);
    q.addBindValue(value);
    if (!q.exec())
        return storageError(QStringLiteral("write failed"), q.lastError());
    q.finish();
    return {};
}

Result<void> KvStore::removeItem(const QString& key) {
    if (!isOpen())
        return d->notOpen();
    QSqlQuery& q = *d->remove;
    // Removing an absent key deletes no rows and still succeeds.
    q.addBindValue(key);
    if (!q.exec())
        return storageError(QStringLiteral("remove failed"), q.lastError());
    q.finish();
    return {};
}

Result<QStringList> KvStore::getAllKeys() const {
    if (!isOpen())
        return d->notOpen().error();
    QSqlQuery& q = *d->keys;
    if (!q.exec())
        return storageError(QStringLiteral("read failed"), q.lastError());
    QStringList keys;
    // The query has no ORDER BY, so the keys come in whatever order SQLite returns them.
    while (q.next())
        keys << q.value(0).toString();
    q.finish();
    return keys;
}

std::optional<QString> KvStore::getItemOrIgnore(const QString& key) const {
    // A failed read and an absent key both give nullopt; only the failure is logged.
    auto r = getItem(key);
    if (!r.ok()) {
        qCWarning(lcStorage).noquote()
            << "KvStore: ignoring failed read of" << key << "-" << r.error().message;
        return std::nullopt;
    }
    return *r;
}

void KvStore::setItemOrIgnore(const QString& key, const QString& value) {
    // A credential key refused by setItem ends up here too and is only logged.
    const auto r = setItem(key, value);
    if (!r.ok())
        qCWarning(lcStorage).noquote()
            << "KvStore: ignoring failed write of" << key << "-" << r.error().message;
}

void KvStore::removeItemOrIgnore(const QString& key) {
    const auto r = removeItem(key);
    if (!r.ok())
        qCWarning(lcStorage).noquote()
            << "KvStore: ignoring failed remove of" << key << "-" << r.error().message;
}

} // namespace kiwa::core
