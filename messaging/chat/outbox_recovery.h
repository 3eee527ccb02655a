#pragma once

// Texts a quit or a crash left in the outbox journal are sent on the next start, once the user is
// signed in. Each goes out with the client message id it was journaled with, so a text the service
// had already taken before the crash is answered with the stored message instead of a second copy.
// A text is struck off the journal when the service took it or refused it for good; a failure that
// may pass (no network, a timeout, a server error, an expired session) keeps it for the next start.
// What was sent is merged into the conversations the message cache already holds.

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
    // False once the user who owns the journal is no longer signed in: the run stops there.
    std::function<bool()> stillCurrent;
};

struct OutboxRecoveryReport {
    int sent = 0;    // taken by the service (also when it already held them)
    int dropped = 0; // refused for good and struck off
    int kept = 0;    // left journaled for the next start
};

QCoro::Task<OutboxRecoveryReport> recoverOutbox(OutboxRecoveryDeps deps);

} // namespace kiwa::messaging
