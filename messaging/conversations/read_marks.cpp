#include "read_marks.h"

#include "conversations_store.h"
#include "group_count_store.h"

namespace kiwa::messaging {

void optimisticMarkRead(const QString& conversationId, GroupCountStore& groups, ConversationsStore& list) {
    groups.markConversationRead(conversationId);
    list.markConversationRead(conversationId);
}

void clearConversationNotifications(const QString& conversationId, GroupCountStore& groups,
                                    ConversationsStore& list) {
    optimisticMarkRead(conversationId, groups, list);
    // syncBadgeFromUnread belongs to the phone build; the desktop bridge follows the unread total.
}

} // namespace kiwa::messaging
