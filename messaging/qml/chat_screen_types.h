#pragma once

// The chat screen's controller and its row model as QML types of Kiwa.Messaging. ChatScreen.qml gets
// its controller from ChatEnvironment.createScreen and reads its kinds and phases by name
// (ChatScreenController.Dm, ChatScreenController.Ready).

#include "messaging/chat/chat_message_list_model.h"
#include "messaging/chat/chat_screen.h"
#include "messaging/chat/message_selection.h"
#include "messaging/chat/voice_transcript_store.h"

#include <QtQml/qqml.h>

struct ChatScreenControllerForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ChatScreen)
    QML_NAMED_ELEMENT(ChatScreenController)
    QML_UNCREATABLE("made by ChatEnvironment.createScreen")
};

struct ChatMessageListModelForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::ChatMessageListModel)
    QML_ANONYMOUS
};

// The controller's selection and voice transcripts, read through it.
struct MessageSelectionForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::MessageSelection)
    QML_ANONYMOUS
};

struct VoiceTranscriptStoreForeign {
    Q_GADGET
    QML_FOREIGN(kiwa::messaging::VoiceTranscriptStore)
    QML_ANONYMOUS
};
