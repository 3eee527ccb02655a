#include "conversation_navigation.h"

#include "base_query.h"
#include "conversation_rules.h"
#include "group_count_store.h"

#include <QPointer>

namespace kiwa::messaging {

QString NavigationRequest::href() const {
    QString path = pathname;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        path.replace(QLatin1Char('[') + it.key() + QLatin1Char(']'),
                     core::encodeURIComponent(it.value().toString()));
    }
    return path;
}

NavigationRequest groupChatRoute(const QString& conversationId) {
    return {QString(ROUTE_GROUP_CHAT), {{QStringLiteral("conversationId"), conversationId}}};
}

NavigationRequest dmChatRoute(const QString& conversationId) {
    return {QString(ROUTE_DM_CHAT), {{QStringLiteral("conversationId"), conversationId}}};
}

NavigationRequest archiveRoute(const QString& spaceNo) {
    return {QString(ROUTE_ARCHIVE), {{QStringLiteral("spaceNo"), spaceNo}}};
}

std::optional<NavigationRequest> navigateToConversation(const QVariantMap& target, const QString& currentPath,
                                                        const QList<ConversationGroup>& entries) {
    const QVariant id = target.value(QStringLiteral("conversationId"));
    if (id.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString conversationId = id.toString();
    if (isFeedbackConversation(target)) {
        if (currentPath.startsWith(ROUTE_FEEDBACK))
            return std::nullopt;
        return NavigationRequest{QString(ROUTE_FEEDBACK), {}};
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

ConversationNavigator::ConversationNavigator(GroupCountStore* groups, QObject* parent)
    : QObject(parent)
    , m_groups(groups) {}

void ConversationNavigator::request(const NavigationRequest& request) {
    Q_EMIT navigationRequested(request.pathname, request.params, request.href());
}

bool ConversationNavigator::openConversation(const QVariantMap& target, const QString& currentPath) {
    QList<ConversationGroup> entries;
    if (m_groups && m_groups->groups())
        entries = *m_groups->groups();
    const std::optional<NavigationRequest> next = navigateToConversation(target, currentPath, entries);
    if (!next)
        return false;
    request(*next);
    return true;
}

void ConversationNavigator::openGroupChat(const QString& conversationId) {
    request(groupChatRoute(conversationId));
}

void ConversationNavigator::openDmChat(const QString& conversationId) {
    request(dmChatRoute(conversationId));
}

void ConversationNavigator::openArchive(const QString& spaceNo) {
    if (!spaceNo.trimmed().isEmpty())
        request(archiveRoute(spaceNo));
}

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
