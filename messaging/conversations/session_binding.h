#pragma once

// Ties the per-user list stores to the session: the shared group list is invalidated at every sign-in
// and sign-out, and the list and draft stores reset when the signed-in user number changes.

namespace kiwa::core {
class AuthStore;
}

namespace kiwa::messaging {

class ChatDraftStore;
class ConversationsStore;
class GroupCountStore;

// The stores and the auth store outlive the connections (they are made on `auth`).
void bindConversationStoresToSession(core::AuthStore& auth, GroupCountStore& groups, ConversationsStore& list,
                                     ChatDraftStore& drafts);

} // namespace kiwa::messaging
