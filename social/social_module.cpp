#include "social/social_module.h"

#include "auth_store.h"
#include "fire_and_forget.h"
#include "messaging/conversations/conversations_store.h"
#include "qml_instances.h"
#include "realtime/realtime_manager.h"
#include "session/client_session.h"
#include "social/friend_store.h"

namespace kiwa::social {

SocialModule::SocialModule(SocialModuleDeps deps, QObject* parent)
    : QObject(parent)
    , m_session(*deps.session) {
    FriendStoreDeps friends;
    friends.http = &m_session.http();
    friends.storage = deps.storage;
    friends.clock = deps.clock;
    friends.navigator = deps.navigator;
    friends.analytics = &m_session.analytics();
    friends.translate = std::move(deps.translate);
    // Accepting makes an island: the list learns of it before its group chat opens. (The island
    // made by the other side's accept arrives with its conversation push, which the realtime
    // lifecycle turns into a list refresh.)
    friends.islandsChanged = [islands = deps.islands] {
        if (islands)
            core::fireAndForget(islands->syncLatest(), QStringLiteral("island list after a new friend"));
    };
    m_friends = std::make_unique<FriendStore>(std::move(friends));
    // A request changed on the service (received, accepted or ignored elsewhere).
    m_unsubscribe = m_session.realtime().subscribeFriendRequestUpdated(
        [store = m_friends.get()] { store->refreshInbox(); });
    connect(&m_session.auth(), &core::AuthStore::statusChanged, this, &SocialModule::onAuthChanged);
}

SocialModule::~SocialModule() {
    if (m_unsubscribe)
        m_unsubscribe();
}

void SocialModule::onAuthChanged() {
    // Signed out: nothing of the last user's friends stays on screen (the seen id does).
    if (m_session.auth().status() == core::AUTH_STATUS_ANON)
        m_friends->invalidate();
}

void SocialModule::provideTo(QQmlEngine& engine) {
    components::provide(engine, m_friends.get());
}

} // namespace kiwa::social
