#pragma once

// What the chat screens need beyond the screen stores (screen_world.h), wired as the composition root
// does it: the IM and upload services, a key-value store, a real WebSocket and the chat environment
// following the signed-in user, with the conversation list loaded (the chat header reads it). The
// sessions' timers and the socket's run on the clock the test hands in; the network is real.
//
//   ScreenStores stores(service, u"13800138000"_s);
//   ChatWorld chat(stores, clock, folder);            // or with a last argument that adjusts the
//                                                     // environment's dependencies before it is made
//   if (!chat.ok()) fail(chat.error);
//   chat.publish(*engine);

#include "im/im_api.h"
#include "im/upload_api.h"
#include "kv_store.h"
#include "messaging/chat/chat_environment.h"
#include "realtime/realtime_manager.h"
#include "screen_world.h"

#include <QDir>
#include <QJsonObject>
#include <QQmlContext>
#include <functional>
#include <memory>

namespace kiwa::testing {

struct ChatWorld {
    // `folder` holds the key-value store, the message cache and the outbox journal.
    ChatWorld(ScreenStores& stores, core::Clock& clock, const QString& folder,
              const std::function<void(messaging::ChatEnvironmentDeps&)>& adjust = {})
        : stores(stores) {
        using namespace Qt::StringLiterals;
        const QJsonObject space = stores.service.firstSpace();
        groupId = space.value(u"group").toObject().value(u"conversationId").toString();
        dmId = space.value(u"directAi").toObject().value(u"conversationId").toString();
        if (groupId.isEmpty() || dmId.isEmpty()) {
            error = u"the signed-in user has no island with a group and a private agent chat"_s;
            return;
        }

        api = std::make_unique<core::ImApi>(*stores.http);
        upload = std::make_unique<core::UploadApi>(*stores.http);
        kv = std::make_unique<core::KvStore>(QDir(folder).filePath(u"kv.sqlite"_s));
        core::RealtimeManagerConfig rt;
        const QString ws = stores.service.wsUrl();
        const QString token = stores.token;
        rt.client.wsUrl = [ws] { return ws; };
        rt.client.getAccessToken = [token] { return token; };
        rt.client.clock = &clock;
        rt.client.livenessInBackground = true;
        realtime = std::make_unique<core::RealtimeManager>(rt);
        realtime->connect();
        if (!spinUntil([this] { return realtime->getStatus() == u"ready"; })) {
            error = u"the WebSocket did not become ready"_s;
            return;
        }

        messaging::ChatEnvironmentDeps deps;
        deps.api = api.get();
        deps.storage = kv.get();
        deps.clock = &clock;
        deps.realtime = realtime.get();
        deps.upload = upload.get();
        deps.groups = stores.groups.get();
        deps.conversations = stores.list.get();
        deps.cacheFolder = QDir(folder).filePath(u"cache"_s);
        deps.dataFolder = QDir(folder).filePath(u"data"_s);
        deps.analytics = &stores.analytics;
        deps.drafts = &stores.drafts;
        deps.texts = [tr = stores.translator](const QString& key, const QVariantMap& params) {
            return tr->t(key, params);
        };
        deps.locale = stores.translator->locale();
        if (adjust)
            adjust(deps);
        environment = std::make_unique<messaging::ChatEnvironment>(deps);
        environment->followUser(stores.user);

        stores.list->startLoad();
        if (!spinUntil(
                [&stores] { return stores.list->status() == messaging::ConversationsStore::Status::Ready; }))
            error = u"the conversation list did not load"_s;
    }

    bool ok() const { return error.isEmpty(); }

    // The screen stores and the chat environment under the names the chat screens read.
    void publish(QQmlEngine& engine) {
        stores.publish(engine);
        components::provide(engine, environment.get());
        components::provide(engine, &stores.drafts);
    }

    ScreenStores& stores;
    QString error; // what did not come up; "" when everything did
    QString groupId, dmId;
    std::unique_ptr<core::ImApi> api;
    std::unique_ptr<core::UploadApi> upload;
    std::unique_ptr<core::KvStore> kv;
    std::unique_ptr<core::RealtimeManager> realtime;
    std::unique_ptr<messaging::ChatEnvironment> environment;
};

} // namespace kiwa::testing
