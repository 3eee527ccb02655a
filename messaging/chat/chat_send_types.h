#pragma once

// What a chat send is made of and where it goes. The parts of a chat session (its timeline, its sender
// and its message actions) and the composer all speak these, so they live below every one of them.

#include "core/result.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace kiwa::core {
class Clock;
class ImApi;
class OutboxJournal;
} // namespace kiwa::core

namespace kiwa::messaging {

class MessageCacheStore;

// An uploaded file as the service refers to it.
struct RemoteMedia {
    QString url;
    QString objectKey;
};

// Uploads a local file for the message whose client id is given (images on the retry path, voice
// recordings, which are named after the id) and answers its reference.
using MediaUploader =
    std::function<QCoro::Task<core::Result<RemoteMedia>>(QString localUri, QString clientMessageId)>;

// What the composer hands over for a text-with-images send: images already uploaded.
struct ComposedImage {
    QString localUri;
    double width = 0;
    double height = 0;
    RemoteMedia remote;
    QString clientMessageId; // the composer's id for the picture; a new one when empty
};

struct ChatSticker {
    qint64 memeId = 0;
    QString url;
    QString source; // "PRESET" or "CUSTOM"
    QString cacheKey;
};

// Where the sends of one open conversation go, and what they need when they run: a send may still be
// running (the outbox flushes as the chat goes away) after the chat that started it is gone. The
// opening fills in the endpoint and the sender; the next conversation gets a target of its own.
struct SendTarget {
    core::ImApi* api = nullptr;
    core::Clock* clock = nullptr;
    QPointer<MessageCacheStore> cache;
    std::shared_ptr<core::OutboxJournal> journal;
    QString conversationId;
    QString endpointId;
    QString participantId;
    bool ready() const { return !endpointId.isEmpty() && !participantId.isEmpty(); }
};

} // namespace kiwa::messaging
