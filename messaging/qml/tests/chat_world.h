#pragma once

// What the chat screens need of the signed-in client (ClientScreens, screen_world.h): the chat
// environment the messaging module built, the first island's group and private agent chats, the
// realtime connection ready and the conversation list loaded (the chat header reads it). Sign the
// client in as inside the desktop shell, so the connection stays up beside an offscreen window; its
// timers run on the clock the client was given, the network is real.
//
//   ClientScreens client(service, u"13800138000"_s, clock, {.desktopShell = true});
//   ChatWorld chat(client);
//   if (!chat.ok()) fail(chat.error);
//   client.publish(*engine);

#include "messaging/chat/chat_environment.h"
#include "messaging/conversations/conversations_store.h"
#include "realtime/realtime_manager.h"
#include "root_hooks.h"
#include "screen_registry.h"
#include "screen_world.h"
#include "session/client_session.h"

#include <QJsonObject>
#include <memory>

namespace kiwa::testing {

// The screens the application's routes open for the group and the private agent chat.
inline const QString GROUP_SCREEN =
    frame::navigation::ScreenRegistry().screenFor(QStringLiteral("/chat/group/[conversationId]")).toString();
inline const QString DM_SCREEN =
    frame::navigation::ScreenRegistry().screenFor(QStringLiteral("/chat/dm/[conversationId]")).toString();

struct ChatWorld {
    explicit ChatWorld(ClientScreens& client)
        : environment(&client.client.messaging->chat()) {
        using namespace Qt::StringLiterals;
        if (!client.ok()) {
            error = client.error;
            return;
        }
        const QJsonObject space = client.firstSpace();
        groupId = space.value(u"group").toObject().value(u"conversationId").toString();
        dmId = space.value(u"directAi").toObject().value(u"conversationId").toString();
        if (groupId.isEmpty() || dmId.isEmpty()) {
            error = u"the signed-in user has no island with a group and a private agent chat"_s;
            return;
        }
        // As the interface root does: the realtime connection follows the signed-in user.
        realtimeHook = std::make_unique<frame::RealtimeLifecycleHook>(
            client.client.session->auth(), client.client.session->realtimeLifecycle(), nullptr);
        core::RealtimeManager& realtime = client.client.session->realtime();
        if (!spinUntil([&realtime] { return realtime.getStatus() == u"ready"; })) {
            error = u"the WebSocket did not become ready"_s;
            return;
        }
        messaging::ConversationsStore& list = client.list();
        if (list.status() != messaging::ConversationsStore::Status::Ready)
            list.startLoad();
        if (!spinUntil([&list] { return list.status() == messaging::ConversationsStore::Status::Ready; }))
            error = u"the conversation list did not load"_s;
    }

    bool ok() const { return error.isEmpty(); }

    messaging::ChatEnvironment* environment;
    std::unique_ptr<frame::RealtimeLifecycleHook> realtimeHook;
    QString error; // what did not come up; "" when everything did
    QString groupId, dmId;
};

} // namespace kiwa::testing
