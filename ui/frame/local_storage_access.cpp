/*
 * Builds a StorageAccess whose three calls forward to a key-value store; each call checks the
 * pointer first, so a null store returns a malformed error instead of being dereferenced.
 */
#include "local_storage_access.h"

#include "kv_store.h"

namespace kiwa::frame {

namespace {
// One error value shared by all three calls, so a caller cannot tell which call met the missing
// store.
core::Error noStorage() {
    return core::Error::malformed(QStringLiteral("no local storage"));
}
} // namespace

StorageAccess storageOver(core::KvStore* storage) {
    StorageAccess access;
    access.get = [storage](const QString& key) -> core::Result<std::optional<QString>> {
        if (!storage)
            return noStorage();
        return storage->getItem(key);
    };
    access.set = [storage](const QString& key, const QString& value) -> core::Result<void> {
        if (!storage)
            return noStorage();
        return storage->setItem(key, value);
    };
    access.remove = [storage](const QString& key) -> core::Result<void> {
        if (!storage)
            return noStorage();
        return storage->removeItem(key);
    };
    return access;
}

} // namespace kiwa::frame
