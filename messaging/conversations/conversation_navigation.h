#pragma once

// Navigation requests from the conversation list. The list does not know the router: it emits a
// request carrying the route pattern and its parameters, and whoever owns navigation (the frame's
// router) performs it.
//
//   NavigationRequest          {pathname, params}
//     "/chat/group/[conversationId]"  {"conversationId": id}   a group chat
//     "/chat/dm/[conversationId]"     {"conversationId": id}   the private chat with the agent
//     "/feedback"                     {}                       the feedback threads
//     "/archive/[spaceNo]"            {"spaceNo": no}          an archived island
//   href() fills the pattern, each parameter URL-encoded: "/chat/group/c%2F1".
//
//   ConversationNavigator (QObject)
//     signal navigationRequested(pathname, params, href)   connect the router here
//     signal locateUnreadRequested()                       the Messages tab was tapped twice
//     openConversation(target, currentPath)   a notification or the tray names a conversation
//     openGroupChat(id) / openDmChat(id) / openArchive(spaceNo)   taps on the list's rows
//     emitLocateUnread() / subscribeLocateUnread(callback) → unsubscribe

#include "conversation_group.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>

namespace kiwa::messaging {

class GroupCountStore;

inline constexpr QLatin1String ROUTE_GROUP_CHAT{"/chat/group/[conversationId]"};
inline constexpr QLatin1String ROUTE_DM_CHAT{"/chat/dm/[conversationId]"};
inline constexpr QLatin1String ROUTE_FEEDBACK{"/feedback"};
inline constexpr QLatin1String ROUTE_ARCHIVE{"/archive/[spaceNo]"};

struct NavigationRequest {
    QString pathname;   // the route pattern
    QVariantMap params; // its parameters by name

    // The pattern with every "[name]" replaced by its URL-encoded parameter.
    QString href() const;
    bool operator==(const NavigationRequest&) const = default;
};

NavigationRequest groupChatRoute(const QString& conversationId);
NavigationRequest dmChatRoute(const QString& conversationId);
NavigationRequest archiveRoute(const QString& spaceNo);

// Where a notification or the tray's `target` leads from `currentPath`: nothing without a string
// "conversationId"; the feedback threads for a feedback conversation (unless already there); nothing
// when that chat is already open; else the private or the group chat.
std::optional<NavigationRequest> navigateToConversation(const QVariantMap& target, const QString& currentPath,
                                                        const QList<ConversationGroup>& entries);

class ConversationNavigator : public QObject {
    Q_OBJECT
public:
    // `groups` (may be null) tells private chats from group chats when a target has no type.
    explicit ConversationNavigator(GroupCountStore* groups = nullptr, QObject* parent = nullptr);

    // Returns whether a request was emitted.
    Q_INVOKABLE bool openConversation(const QVariantMap& target, const QString& currentPath);
    Q_INVOKABLE void openGroupChat(const QString& conversationId);
    Q_INVOKABLE void openDmChat(const QString& conversationId);
    // Nothing for a blank space number.
    Q_INVOKABLE void openArchive(const QString& spaceNo);

    Q_INVOKABLE void emitLocateUnread();
    std::function<void()> subscribeLocateUnread(std::function<void()> callback);

Q_SIGNALS:
    void navigationRequested(const QString& pathname, const QVariantMap& params, const QString& href);
    void locateUnreadRequested();

private:
    void request(const NavigationRequest& request);

    GroupCountStore* m_groups;
    std::map<quint64, std::function<void()>> m_locateSubscribers;
    quint64 m_nextSubscriber = 1;
};

} // namespace kiwa::messaging
