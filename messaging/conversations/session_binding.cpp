#include "session_binding.h"

#include "auth/auth_store.h"
#include "chat_draft_store.h"
#include "conversations_store.h"
#include "group_count_store.h"

#include <QPointer>

namespace kiwa::messaging {

void bindConversationStoresToSession(core::AuthStore& auth, GroupCountStore& groups, ConversationsStore& list,
                                     ChatDraftStore& drafts) {
    QPointer<GroupCountStore> groupsPtr(&groups);
    QPointer<ConversationsStore> listPtr(&list);
    QPointer<ChatDraftStore> draftsPtr(&drafts);
    QObject::connect(&auth, &core::AuthStore::userStoresInvalidated, &groups, [groupsPtr] {
        if (groupsPtr)
            groupsPtr->invalidate();
    });
    core::AuthStore* authPtr = &auth;
    QObject::connect(&auth, &core::AuthStore::sessionChanged, &list, [authPtr, listPtr, draftsPtr] {
        const QString userNo = authPtr->userNo();
        if (listPtr)
            listPtr->followUser(userNo);
        if (draftsPtr)
            draftsPtr->followUser(userNo);
    });
    list.followUser(auth.userNo());
    drafts.followUser(auth.userNo());
}

} // namespace kiwa::messaging
