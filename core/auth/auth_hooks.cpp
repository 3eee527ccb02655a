/*
 * Wires the HTTP client's context, refresh and auth-error callbacks to an AuthHooks holder
 * captured by pointer, so each call reads whatever controller and handler the holder contains at
 * that moment.
 */
#include "auth_hooks.h"

#include "auth_controller.h"

namespace kiwa::core {

namespace {
// Used when the controller is not set or already gone, so the refresh hook still yields a failed
// task.
QCoro::Task<Result<void>> noController() {
    co_return Error::network(QStringLiteral("no session owner"));
}
} // namespace

void installAuthHooks(HttpClientConfig& config, AuthHooks& hooks) {
    AuthHooks* h = &hooks;
    config.getContext = [h] {
        return RequestContext{h->controller ? h->controller->accessToken() : QString()};
    };
    config.refreshAuth = [h] { return h->controller ? h->controller->refreshAuth() : noController(); };
    config.onAuthError = [h](int status) {
        // The status is ignored; every auth error goes to the one handler, and nothing happens
        // while it is empty.
        Q_UNUSED(status);
        if (h->errorHandler.onUnauthorized)
            h->errorHandler.onUnauthorized();
    };
}

} // namespace kiwa::core
