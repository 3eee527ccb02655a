import QtQuick

// The route "/chat/group/[conversationId]".
ChatScreen {
    objectName: "groupChatScreen"
    kind: "group"
}
