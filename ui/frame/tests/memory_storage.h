/*
 * Serves a StorageAccess whose get, set and remove lambdas read and change the public values map,
 * so tests can seed and inspect stored text directly. Each fail flag makes its operation return an
 * error before the map is touched. reads counts every get call, failed ones included.
 */
#pragma once

// Local storage in memory whose reads, writes and removals can be made to fail, as a locked or
// damaged database fails them.

#include "local_storage_access.h"

#include <QHash>
#include <memory>

namespace kiwa::frame::testing {

struct MemoryStorage {
    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    bool failRemovals = false;
    int reads = 0;

    // The lambdas capture this, so the returned access must not outlive the MemoryStorage; each
    // call builds a fresh set over the same map.
    StorageAccess access() {
        StorageAccess access;
        access.get = [this](const QString& key) -> core::Result<std::optional<QString>> {
            ++reads;
            if (failReads)
                return core::Error::malformed(QStringLiteral("database is locked"));
            const auto it = values.constFind(key);
            return it == values.constEnd() ? std::optional<QString>() : std::optional<QString>(*it);
        };
        access.set = [this](const QString& key, const QString& value) -> core::Result<void> {
            if (failWrites)
                return core::Error::malformed(QStringLiteral("disk full"));
            values.insert(key, value);
            return {};
        };
        access.remove = [this](const QString& key) -> core::Result<void> {
            if (failRemovals)
                return core::Error::malformed(QStringLiteral("disk full"));
            values.remove(key);
            return {};
        };
        return access;
    }
};

} // namespace kiwa::frame::testing
