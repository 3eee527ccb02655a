#pragma once

// The few "@kiwa/…" keys the start-up dialogs and teen mode keep, reached through three calls so
// that a test can make any of them fail the way a damaged or locked database does.

#include "result.h"

#include <QString>
#include <functional>
#include <optional>

namespace kiwa::core {
class KvStore;
}

namespace kiwa::frame {

struct StorageAccess {
    std::function<core::Result<std::optional<QString>>(const QString& key)> get;
    std::function<core::Result<void>(const QString& key, const QString& value)> set;
    std::function<core::Result<void>(const QString& key)> remove;
};

// Over the key-value store, which must outlive the calls; a null store fails every call.
StorageAccess storageOver(core::KvStore* storage);

} // namespace kiwa::frame
