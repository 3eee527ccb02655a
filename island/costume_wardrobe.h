#pragma once

// The session's wardrobe: where a costume is saved and what the island list draws meanwhile. It keeps
// the signed-in user's costume memory (so a look just saved stays on screen while the island list
// still carries the old one), lays that memory over every island list the conversations store loads,
// and saves a costume for its target: the agent's or the user's look inside an island through the
// island calls, the profile picture through the profile store.

#include "costume_editor_rules.h"
#include "costume_memory.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace kiwa::core {
class AuthStore;
class HttpClient;
class KvStore;
class ProfileStore;
} // namespace kiwa::core

namespace kiwa::messaging {
class ConversationsStore;
struct ConversationGroup;
} // namespace kiwa::messaging

namespace kiwa::island {

struct CostumeWardrobeDeps {
    core::HttpClient* http = nullptr;
    core::KvStore* storage = nullptr;
    core::AuthStore* auth = nullptr;
    core::ProfileStore* profile = nullptr;
    messaging::ConversationsStore* conversations = nullptr;
};

class CostumeWardrobe : public QObject {
    Q_OBJECT
public:
    // Everything in `deps` outlives the wardrobe.
    explicit CostumeWardrobe(CostumeWardrobeDeps deps, QObject* parent = nullptr);

    costume::CostumeMemory& memory() { return m_memory; }
    messaging::ConversationsStore& conversations() { return *m_deps.conversations; }

    // The island with this space number among the loaded ones (archived included), or null.
    const messaging::ConversationGroup* island(const QString& spaceNo) const;
    // The avatar the island shows now for the target ("ai": its agent, "me": its first user member).
    std::optional<QString> currentAvatar(const QString& spaceNo, costume::CostumeTarget target) const;

    // Sends the costume to where the target keeps it. For an island target the memory, the editor's
    // starting point and the island list follow once the service took it (the list is refreshed
    // silently afterwards); a failed save changes nothing here.
    QCoro::Task<core::Result<void>> save(costume::CostumeTarget target, QString spaceNo, QString value);

private:
    void followUser();

    CostumeWardrobeDeps m_deps;
    costume::CostumeMemory m_memory;
};

} // namespace kiwa::island
