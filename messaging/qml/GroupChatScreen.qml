import QtQuick
import Kiwa.Messaging

// The route "/chat/group/[conversationId]".
ChatScreen {
    objectName: "groupChatScreen"
    kind: ChatScreenController.Group
}
