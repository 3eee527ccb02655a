/*
 * Builds the island feature's two objects. The island tab model gets the session's auth status as
 * a callback. The wardrobe is wired to the session's http, auth and profile, the caller's storage
 * and the conversations store. provideTo hands both to a QML engine.
 */
#include "island/island_module.h"

#include "auth_store.h"
#include "island/costume_wardrobe.h"
#include "island/space_screen_model.h"
#include "messaging/messaging_module.h"
#include "qml_instances.h"
#include "session/client_session.h"

namespace kiwa::island {

IslandModule::IslandModule(core::ClientSession& session, messaging::MessagingModule& messaging,
                           core::Navigator& navigator, core::KvStore& storage, core::TextLookup translate,
                           QObject* parent)
    : QObject(parent)
    , m_spaceScreen(std::make_unique<SpaceScreenModel>(messaging.conversations(), navigator,
                                                       std::move(translate), &session.analytics())) {
    // Captures the auth store by pointer and reads its status on each call, so the model sees the
    // current state, not a snapshot.
    m_spaceScreen->setAuthStatusSource([auth = &session.auth()] { return auth->status(); });
    CostumeWardrobeDeps wardrobe;
    wardrobe.http = &session.http();
    wardrobe.storage = &storage;
    wardrobe.auth = &session.auth();
    wardrobe.profile = &session.profile();
    wardrobe.conversations = &messaging.conversations();
    // Owned by the module through unique_ptr, so it is created without a Qt parent.
    m_wardrobe = std::make_unique<CostumeWardrobe>(wardrobe);
}

// Defined here, where both owned types are complete, so the unique_ptr members can be destroyed.
IslandModule::~IslandModule() = default;

void IslandModule::provideTo(QQmlEngine& engine) {
    components::provide(engine, m_spaceScreen.get());
    components::provide(engine, m_wardrobe.get());
}

} // namespace kiwa::island
