#include "conversation_navigation.h"

#include "conversation_rules.h"

#include <QPointer>

namespace kiwa::messaging {

using core::NavigationRequest;

NavigationRequest groupChatRoute(const QString& conversationId) {
    return {QString(core::ROUTE_GROUP_CHAT), {{QStringLiteral("conversationId"), conversationId}}};
}

NavigationRequest dmChatRoute(const QString& conversationId) {
    return {QString(core::ROUTE_DM_CHAT), {{QStringLiteral("conversationId"), conversationId}}};
}

std::optional<NavigationRequest> archiveRoute(const QString& spaceNo) {
    if (spaceNo.trimmed().isEmpty())
        return std::nullopt;
    return NavigationRequest{QString(core::ROUTE_ARCHIVE), {{QStringLiteral("spaceNo"), spaceNo}}};
}

std::optional<NavigationRequest> navigateToConversation(const QVariantMap& target, const QString& currentPath,
                                                        const QList<ConversationGroup>& entries) {
    const QVariant id = target.value(QStringLiteral("conversationId"));
    if (id.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString conversationId = id.toString();
    if (isFeedbackConversation(target)) {
        if (currentPath.startsWith(core::ROUTE_FEEDBACK))
            return std::nullopt;
        return NavigationRequest{QString(core::ROUTE_FEEDBACK), {}};
    }
    const NavigationRequest group = groupChatRoute(conversationId);
    const NavigationRequest dm = dmChatRoute(conversationId);
    for (const NavigationRequest& open : {group, dm}) {
        if (currentPath == open.href() ||
            currentPath == open.pathname.section(QLatin1Char('['), 0, 0) + conversationId)
            return std::nullopt;
    }
    return isDmConversation(target, conversationId, entries) ? dm : group;
}

bool openConversation(core::Navigator& navigator, const QVariantMap& target,
                      const QList<ConversationGroup>& entries) {
    const std::optional<NavigationRequest> next =
        navigateToConversation(target, navigator.currentPathname(), entries);
    if (!next)
        return false;
    navigator.navigate(*next);
    return true;
}

ConversationNavigator::ConversationNavigator(QObject* parent)
    : QObject(parent) {}

void ConversationNavigator::emitLocateUnread() {
    Q_EMIT locateUnreadRequested();
    // A subscriber may unsubscribe (itself or another) while being called.
    const auto subscribers = m_locateSubscribers;
    for (const auto& [id, callback] : subscribers) {
        if (m_locateSubscribers.count(id))
            callback();
    }
}

std::function<void()> ConversationNavigator::subscribeLocateUnread(std::function<void()> callback) {
    const quint64 id = m_nextSubscriber++;
    m_locateSubscribers.emplace(id, std::move(callback));
    QPointer<ConversationNavigator> self(this);
    return [self, id] {
        if (self)
            self->m_locateSubscribers.erase(id);
    };
}

} // namespace kiwa::messaging
