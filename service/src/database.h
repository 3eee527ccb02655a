#pragma once
// SQLite through QtSql: opening, the schema with its migrations (all in database.cpp), parameterised
// statements only, and transactions whose post-commit actions (pushes, agent work) run only when the
// transaction commits.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <optional>
#include <vector>

namespace kiwa::service {

using Row = QSqlRecord;

class Database {
public:
    // `path` is a file name or ":memory:". Throws std::runtime_error when it cannot be opened or migrated.
    explicit Database(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::vector<Row> select(const QString& sql, const QVariantList& binds = {});
    std::optional<Row> one(const QString& sql, const QVariantList& binds = {});
    // Runs a statement; returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& binds = {});
    qint64 lastInsertId() const { return lastInsertId_; }

    // Meta key-value rows (secret, seed marker, counters).
    QString meta(const QString& key) const;
    void setMeta(const QString& key, const QString& value);

    int schemaVersion() const;

    // Nested use joins the outer transaction.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return depth_ > 0; }
    // Runs `fn` after the outermost transaction commits (at once outside a transaction); dropped on rollback.
    void afterCommit(std::function<void()> fn);

    class Transaction {
    public:
        explicit Transaction(Database& db) : db_(db) { db_.begin(); }
        ~Transaction() {
            if (!done_) db_.rollback();
        }
        void commit() {
            done_ = true;
            db_.commit();
        }

    private:
        Database& db_;
        bool done_ = false;
    };

private:
    QSqlQuery& prepared(const QString& sql);
    void migrate();

    QString connectionName_;
    QSqlDatabase db_;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> cache_;
    int depth_ = 0;
    bool rollbackOnly_ = false;
    qint64 lastInsertId_ = 0;
    std::vector<std::function<void()>> afterCommit_;
};

}  // namespace kiwa::service
