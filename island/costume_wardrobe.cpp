/*
 * Ties the session's costume memory to the signed-in user and the conversations store, and saves
 * costumes. Each session change switches and rehydrates the memory. An avatar overlay installed on
 * the store runs every listed member avatar through the memory. save() splits by target: the
 * profile goes through the profile store, and island targets go through saveIslandCostume with the
 * island's current avatar as base. Only on success does it patch the store's list and start a
 * background sync.
 */
#include "island/costume_wardrobe.h"

#include "auth_store.h"
#include "costume_save.h"
#include "fire_and_forget.h"
#include "messaging/conversations/conversations_store.h"
#include "profile/profile_store.h"

namespace kiwa::island {

using costume::CostumeTarget;

CostumeWardrobe::CostumeWardrobe(CostumeWardrobeDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(deps)
    , m_memory(*deps.storage) {
    connect(m_deps.auth, &core::AuthStore::sessionChanged, this, &CostumeWardrobe::followUser);
    // Called once here for the user already signed in, since the connection only catches later
    // session changes.
    followUser();
    // The overlay outlives nothing it needs: once the wardrobe is gone, the QPointer is null and
    // the listed avatar passes through unchanged.
    QPointer<CostumeWardrobe> self(this);
    m_deps.conversations->setMemberAvatarOverlay(
        [self](const QString& spaceNo, const QString& target, const std::optional<QString>& listed) {
            return self ? self->m_memory.avatar(spaceNo, target, listed) : listed;
        });
}

void CostumeWardrobe::followUser() {
    m_memory.setUser(m_deps.auth->userNo());
    m_memory.hydrate();
}

// An empty spaceNo returns null without scanning; otherwise the first match wins, active groups
// before archived ones.
const messaging::ConversationGroup* CostumeWardrobe::island(const QString& spaceNo) const {
    if (spaceNo.isEmpty())
        return nullptr;
    for (const auto* list : {&m_deps.conversations->groups(), &m_deps.conversations->archivedGroups()}) {
        for (const messaging::ConversationGroup& group : *list) {
            if (group.spaceNo == spaceNo)
                return &group;
        }
    }
    return nullptr;
}

std::optional<QString> CostumeWardrobe::currentAvatar(const QString& spaceNo, CostumeTarget target) const {
    const messaging::ConversationGroup* group = island(spaceNo);
    return group ? costume::costumeBaseFor(group->members, target) : std::nullopt;
}

QCoro::Task<core::Result<void>> CostumeWardrobe::save(CostumeTarget target, QString spaceNo, QString value) {
    // Taken before any await, so after the island save it can tell whether the wardrobe still
    // exists before touching the store.
    QPointer<CostumeWardrobe> self(this);
    if (target == CostumeTarget::Profile) {
        core::MeProfileUpdate change;
        change.avatar = value;
        const core::Result<core::MeProfile> updated = co_await m_deps.profile->update(std::move(change));
        if (!updated.ok())
            co_return updated.error();
        co_return core::Result<void>{};
    }
    // The base is read from the list as loaded, before the new costume is sent.
    const std::optional<QString> base = currentAvatar(spaceNo, target);
    core::Result<void> sent =
        co_await costume::saveIslandCostume(*m_deps.http, &m_memory, spaceNo, target, value, base);
    // A failed send, or a wardrobe destroyed during the await, returns the result without touching
    // the list.
    if (!sent.ok() || !self)
        co_return sent;
    messaging::ConversationsStore& store = *m_deps.conversations;
    // Updates the local list at once; the sync below then refetches it in the background.
    store.applyCostume(spaceNo, costume::costumeTargetName(target), value);
    core::fireAndForget(store.syncLatest(), QStringLiteral("island list after a costume save"));
    co_return sent;
}

} // namespace kiwa::island
