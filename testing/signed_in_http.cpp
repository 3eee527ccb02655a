/*
 * Builds an HttpClient whose base URL and request token are copied into lambdas at call time, so
 * every request uses these fixed values.
 */
#include "signed_in_http.h"

namespace kiwa::testing {

core::HttpClientConfig signedInConfig(const QString& baseUrl, const QString& token) {
    core::HttpClientConfig config;
    config.baseUrl = [baseUrl] { return baseUrl; };
    config.getContext = [token] { return core::RequestContext{token}; };
    return config;
}

std::unique_ptr<core::HttpClient> signedInHttp(const QString& baseUrl, const QString& token) {
    return std::make_unique<core::HttpClient>(signedInConfig(baseUrl, token));
}

} // namespace kiwa::testing
