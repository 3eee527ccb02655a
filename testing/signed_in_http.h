#pragma once

// The HTTP client of a user signed in with `token` on the service at `baseUrl`, as the tests that
// talk to a service without the whole sign-in chain use it.

#include "http_client.h"

#include <memory>

namespace kiwa::testing {

core::HttpClientConfig signedInConfig(const QString& baseUrl, const QString& token);
std::unique_ptr<core::HttpClient> signedInHttp(const QString& baseUrl, const QString& token);

} // namespace kiwa::testing
