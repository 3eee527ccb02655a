#pragma once

// The social feature over one client session: the friend store, cleared when the user signs out, and
// the island list refreshed when a friendship makes an island. The interface builds one and provides
// its objects to each QML engine.

#include "core/text_lookup.h"

#include <QObject>
#include <functional>
#include <memory>

class QQmlEngine;

namespace kiwa::core {
class ClientSession;
class Clock;
class KvStore;
class Navigator;
} // namespace kiwa::core

namespace kiwa::messaging {
class ConversationsStore;
}

namespace kiwa::social {

class FriendStore;

struct SocialModuleDeps {
    core::ClientSession* session = nullptr;
    core::KvStore* storage = nullptr;
    core::Clock* clock = nullptr;
    core::Navigator* navigator = nullptr; // outlives the module
    core::TextLookup translate;
    // The island list, re-synced when accepting a request makes an island (may be null).
    messaging::ConversationsStore* islands = nullptr;
};

class SocialModule : public QObject {
    Q_OBJECT
public:
    explicit SocialModule(SocialModuleDeps deps, QObject* parent = nullptr);
    ~SocialModule() override;

    // Hands the QML singletons of Kiwa.Social their objects for this engine.
    void provideTo(QQmlEngine& engine);

    FriendStore& friends() { return *m_friends; }

private:
    void onAuthChanged();

    core::ClientSession& m_session;
    std::unique_ptr<FriendStore> m_friends;
    std::function<void()> m_unsubscribe;
};

} // namespace kiwa::social
