#pragma once

// What a quit or a crash left waiting in the outbox journal is sent on the next start, once the user
// is signed in: texts, and pictures and voice messages from the journal's copies of their files
// (uploaded first when the upload had not finished). Each goes out with the client message id it was
// journaled with, so a message the service had already taken before the crash is answered with the
// stored message instead of a second copy. Failed rows (refused, or seen failing) are left for the
// user to retry. A text the service refuses now becomes such a row; a picture or voice message it
// refuses for good is struck off with its copy. A failure that may pass (no network, a timeout, a
// server error, an expired session) keeps the message for the next start. What was sent is merged
// into the conversations the message cache already holds.

#include "messaging/chat/chat_send_types.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>

namespace kiwa::core {
class ImApi;
class KvStore;
class OutboxJournal;
} // namespace kiwa::core

namespace kiwa::messaging {

class MessageCacheStore;

// The service takes at most this many items in one batch (all or nothing).
inline constexpr int OUTBOX_RECOVERY_BATCH_SIZE = 50;

struct OutboxRecoveryDeps {
    core::ImApi* api = nullptr;
    core::KvStore* storage = nullptr; // the install id for the endpoint
    std::shared_ptr<core::OutboxJournal> journal;
    QPointer<MessageCacheStore> cache; // optional
    // Pictures and voice messages whose upload had not finished (optional: they wait without them).
    MediaUploader uploadImage, uploadVoice;
    // False once the user who owns the journal is no longer signed in: the run stops there.
    std::function<bool()> stillCurrent;
};

struct OutboxRecoveryReport {
    int sent = 0;    // taken by the service (also when it already held them)
    int failed = 0;  // texts refused now: failed rows for the user to retry
    int dropped = 0; // refused for good and struck off (a picture or voice message, or a chat left)
    int kept = 0;    // left journaled for the next start
};

QCoro::Task<OutboxRecoveryReport> recoverOutbox(OutboxRecoveryDeps deps);

} // namespace kiwa::messaging
