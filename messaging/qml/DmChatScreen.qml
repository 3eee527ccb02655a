import QtQuick
import Kiwa.Messaging

// The route "/chat/dm/[conversationId]": the private chat with the island's agent.
ChatScreen {
    objectName: "dmChatScreen"
    kind: ChatScreenController.Dm
}
