#pragma once

// The social feature over one client session: the friend store, cleared when the user signs out, and
// the island list refreshed when a friendship makes an island. The interface builds one and provides
// its objects to each QML engine.

#include "core/text_lookup.h"

#include <QObject>
#include <functional>
#include <memory>

class QQmlEngine;
class QUrl;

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
class FriendSuggestions;
class ShareInvites;

struct SocialModuleDeps {
    core::ClientSession* session = nullptr;
    core::KvStore* storage = nullptr;
    core::Clock* clock = nullptr;
    core::Navigator* navigator = nullptr; // outlives the module
    core::TextLookup translate;
    // The island list, re-synced when accepting a request makes an island (may be null).
    messaging::ConversationsStore* islands = nullptr;
    // Opens a link with the desktop (an invite sent by mail); null: invites are only copied.
    std::function<bool(const QUrl&)> openUrl;
};

class SocialModule : public QObject {
    Q_OBJECT
public:
    explicit SocialModule(SocialModuleDeps deps, QObject* parent = nullptr);
    ~SocialModule() override;

    // Hands the QML singletons of Kiwa.Social their objects for this engine.
    void provideTo(QQmlEngine& engine);

    // Where the feature's short messages go (the app's toast).
    void connectNotices(const std::function<void(const QString&)>& show);

    FriendStore& friends() { return *m_friends; }
    ShareInvites& invites() { return *m_invites; }
    FriendSuggestions& suggestions() { return *m_suggestions; }

private:
    void onAuthChanged();

    core::ClientSession& m_session;
    std::unique_ptr<FriendStore> m_friends;
    std::unique_ptr<ShareInvites> m_invites;
    std::unique_ptr<FriendSuggestions> m_suggestions;
    std::function<void()> m_unsubscribe;
};

} // namespace kiwa::social
