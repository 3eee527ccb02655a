#pragma once

// How the session owner plugs into the HTTP client. The composition root builds the client before
// the controller exists (the controller's API needs the client), so the hooks look the controller
// up through an AuthHooks holder that is filled in afterwards.
//
//   AuthHooks hooks;
//   HttpClientConfig config{...};
//   installAuthHooks(config, hooks);          // getContext, refreshAuth, onAuthError
//   HttpClient http(config);  AuthApi api(http);  AuthController controller(api, sessions);
//   hooks.controller = &controller;
//   AuthStore store(controller, hooks.errorHandler, ...);   // installs onUnauthorized

#include "http_client.h"

#include <QPointer>
#include <functional>

namespace kiwa::core {

class AuthController;

// `authErrorHandler`: one slot, empty until the auth store installs its handler.
struct AuthErrorHandler {
    std::function<void()> onUnauthorized;
};

struct AuthHooks {
    QPointer<AuthController> controller;
    AuthErrorHandler errorHandler;
};

// Sets getContext (the session's access token), refreshAuth (refreshSession) and onAuthError (the
// installed onUnauthorized handler). `hooks` must outlive the client.
void installAuthHooks(HttpClientConfig& config, AuthHooks& hooks);

} // namespace kiwa::core
