#pragma once

// The key-value store of the interface's "@kiwa/…" keys, on SQLite through QtSql: one database file
// (default: kv.sqlite in the per-application data folder, QStandardPaths::AppLocalDataLocation), WAL
// journal, one table `kv(key TEXT PRIMARY KEY, value TEXT)`. Each instance opens its own uniquely
// named QSqlDatabase connection, so several stores (and tests) can live side by side. Use it from the
// thread that created it.
//
// Every operation returns a Result. Cache-like keys, whose read and write failures are ignored, use the
// *OrIgnore helpers: a failure is logged (category kiwa.core.storage) and reads as absent.
//
// Bearer credentials never go here: keys of the session ("orin.auth.session.*") are refused on write
// (they may still be read and removed, for the one-time move of a legacy session).

#include "result.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kiwa::core {

class KvStore {
public:
    // Opens (creating folders, file and table as needed) the database at `path`; an empty path means
    // defaultPath(). A store that could not be opened answers every call with an error.
    explicit KvStore(const QString& path = QString());
    ~KvStore();
    KvStore(const KvStore&) = delete;
    KvStore& operator=(const KvStore&) = delete;

    // <AppLocalDataLocation>/kv.sqlite
    static QString defaultPath();

    bool isOpen() const;
    QString path() const;
    // The error that prevented opening, if any.
    std::optional<Error> openError() const;
    // The journal mode SQLite reports ("wal" once open).
    QString journalMode() const;

    Result<std::optional<QString>> getItem(const QString& key) const;
    Result<void> setItem(const QString& key, const QString& value);
    Result<void> removeItem(const QString& key);
    Result<QStringList> getAllKeys() const;

    // Cache-like access: failures are logged and ignored (a failed read is "absent").
    std::optional<QString> getItemOrIgnore(const QString& key) const;
    void setItemOrIgnore(const QString& key, const QString& value);
    void removeItemOrIgnore(const QString& key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiwa::core
