#pragma once

// Read marks that show at once, before the service hears of them: the next list refresh brings the
// service's counts.

#include <QString>

namespace kiwa::messaging {

class ConversationsStore;
class GroupCountStore;

// markConversationRead on the shared group list and on the list store.
void optimisticMarkRead(const QString& conversationId, GroupCountStore& groups, ConversationsStore& list);
// optimisticMarkRead, then the platform badge sync (which the desktop build does not have).
void clearConversationNotifications(const QString& conversationId, GroupCountStore& groups,
                                    ConversationsStore& list);

} // namespace kiwa::messaging
