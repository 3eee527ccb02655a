#pragma once

#include <QLoggingCategory>

// The logging categories of kiwa_core, declared in one place ("kiwa.core.*").
namespace kiwa::core {

Q_DECLARE_LOGGING_CATEGORY(lcCore)      // async helpers, clock
Q_DECLARE_LOGGING_CATEGORY(lcHttp)      // environment, HTTP client, base query
Q_DECLARE_LOGGING_CATEGORY(lcAnalytics) // analytics ("[AppLog] ..." warnings)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)   // KvStore, SecretStore

} // namespace kiwa::core
