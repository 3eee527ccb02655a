#pragma once

// Where the conversation list leads, as requests to a core::Navigator (the frame's router). The list
// does not know the router: it is handed a Navigator and asks it.
//
//   groupChatRoute(id)   ROUTE_GROUP_CHAT {"conversationId": id}   a group chat
//   dmChatRoute(id)      ROUTE_DM_CHAT {"conversationId": id}      the private chat with the agent
//   archiveRoute(no)     ROUTE_ARCHIVE {"spaceNo": no}             an archived island (none without a
//                                                                  space number)
//   navigateToConversation(target, currentPath, groups)   where a notification or the tray leads
//
//   openConversation(navigator, target, groups)           the same, asked of the navigator
//
//   ConversationNavigator (QObject)
//     signal locateUnreadRequested()   the Messages tab was tapped twice
//     emitLocateUnread() / subscribeLocateUnread(callback) → unsubscribe

#include "conversation_group.h"
#include "navigation.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>

namespace kiwa::messaging {

core::NavigationRequest groupChatRoute(const QString& conversationId);
core::NavigationRequest dmChatRoute(const QString& conversationId);
std::optional<core::NavigationRequest> archiveRoute(const QString& spaceNo);

// Where a notification or the tray's `target` leads from `currentPath`: nothing without a string
// "conversationId"; the feedback threads for a feedback conversation (unless already there); nothing
// when that chat is already open; else the private or the group chat.
std::optional<core::NavigationRequest> navigateToConversation(const QVariantMap& target,
                                                              const QString& currentPath,
                                                              const QList<ConversationGroup>& entries);

// Opens what `target` leads to from the navigator's current path; returns whether it navigated.
// `entries` tell private chats from group chats when the target has no type.
bool openConversation(core::Navigator& navigator, const QVariantMap& target,
                      const QList<ConversationGroup>& entries);

// The Messages tab's end of the tab bar's double press: the router forwards it here, and the list
// locates its next unread conversation.
class ConversationNavigator : public QObject {
    Q_OBJECT
public:
    explicit ConversationNavigator(QObject* parent = nullptr);

    Q_INVOKABLE void emitLocateUnread();
    std::function<void()> subscribeLocateUnread(std::function<void()> callback);

Q_SIGNALS:
    void locateUnreadRequested();

private:
    std::map<quint64, std::function<void()>> m_locateSubscribers;
    quint64 m_nextSubscriber = 1;
};

} // namespace kiwa::messaging
