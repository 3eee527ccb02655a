/*
 * Implements the two secret stores: an in-memory hash, and a credential-store backend that falls
 * back to the in-memory store once the backend proves unreachable. Each KeychainSecretStore call
 * builds a QtKeychain job and hands it to runJob, which resumes the caller when the job's finished
 * signal arrives. The caller then maps the job's error to a value, an empty optional, a memory
 * fallback or a network error. After the first unreachable error the store stays memory-only for
 * its lifetime. A shared alive flag lets a suspended call notice that its store was destroyed in
 * the meantime.
 */
#include "secret_store.h"

#include "core_log.h"

#include <coroutine>
#include <qt6keychain/keychain.h>
#include <utility>

namespace kiwa::core {

QCoro::Task<Result<std::optional<QString>>> MemorySecretStore::readSecret(QString key) {
    const auto it = m_secrets.constFind(key);
    // Returns a copy of the stored value; a missing key is not an error but an empty optional.
    co_return it == m_secrets.constEnd() ? std::optional<QString>() : std::optional<QString>(*it);
}

QCoro::Task<Result<void>> MemorySecretStore::writeSecret(QString key, QString value) {
    // insert replaces any earlier value under the same key, so writing twice keeps only the
    // latest.
    m_secrets.insert(key, value);
    co_return Result<void>();
}

QCoro::Task<Result<void>> MemorySecretStore::deleteSecret(QString key) {
    // Removing a missing key is a no-op, so deleting twice also succeeds.
    m_secrets.remove(key);
    co_return Result<void>();
}

namespace {

// The credential store itself is missing or broken (as opposed to a refused or missing entry).
bool isUnreachable(QKeychain::Error e) {
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError;
}

struct JobDeleter {
    // The coroutine can end inside the job's own finished slot, since it is resumed from there, so
    // the job is deleted later rather than while it is still emitting.
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
using JobPtr = std::unique_ptr<QKeychain::Job, JobDeleter>;

// Set when the job finished; resumes the coroutine waiting on it. The awaiter only points at the
// latch: GCC 12 may copy an awaiter (see single_flight.h), so no state may live in it.
struct FinishedLatch {
    bool finished = false;
    std::coroutine_handle<> waiter;
};
struct LatchAwaiter {
    FinishedLatch* latch;
    bool await_ready() const noexcept { return latch->finished; }
    void await_suspend(std::coroutine_handle<> h) noexcept { latch->waiter = h; }
    void await_resume() const noexcept {}
};

// Starts the job and waits for its finished signal (connected before start, delivered queued).
QCoro::Task<void> runJob(QKeychain::Job* job) {
    // Auto-delete is off because the caller's JobPtr owns the job and still reads its error after
    // it finishes.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    FinishedLatch latch;
    // The latch lives on this coroutine's frame, which stays suspended until the slot resumes it.
    // Queued delivery means the slot cannot run inside start(), so the waiter is registered before
    // the signal is handled.
    QObject::connect(
        job, &QKeychain::Job::finished, job,
        [&latch](QKeychain::Job*) {
            latch.finished = true;
            // Clearing the waiter before resuming stops a second finished emission from resuming
            // the coroutine again.
            if (auto h = std::exchange(latch.waiter, {}))
                h.resume();
        },
        Qt::QueuedConnection);
    job->start();
    // If the job has already finished, await_ready returns true and the coroutine does not
    // suspend.
    co_await LatchAwaiter{&latch};
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service)) {}

// Pending calls hold their own copies of m_alive, so after resuming they return an error instead
// of touching this destroyed object.
KeychainSecretStore::~KeychainSecretStore() {
    *m_alive = false;
}

void KeychainSecretStore::switchToMemory(const QString& reason) {
    // Only the first unreachable error logs the warning; later calls go straight to memory.
    if (m_memoryOnly)
        return;
    m_memoryOnly = true;
    qCWarning(lcStorage).noquote()
        << QStringLiteral("No credential store is reachable (%1); the session is kept in memory only and "
                          "ends with the process.")
               .arg(reason);
}

QCoro::Task<Result<std::optional<QString>>> KeychainSecretStore::readSecret(QString key) {
    if (m_memoryOnly)
        co_return co_await m_memory.readSecret(key);
    // Copied before suspending so the flag outlives the store if the store is destroyed while the
    // job runs.
    auto alive = m_alive;
    auto* read = new QKeychain::ReadPasswordJob(m_service);
    JobPtr job(read);
    read->setKey(key);
    co_await runJob(read);
    if (!*alive)
        co_return Error::network(QStringLiteral("secret store destroyed"));
    if (read->error() == QKeychain::NoError)
        co_return std::optional<QString>(read->textData());
    if (read->error() == QKeychain::EntryNotFound)
        co_return std::optional<QString>();
    if (isUnreachable(read->error())) {
        // Secrets already held in the credential store are not carried over, so this read sees
        // only what was written to memory since the switch.
        switchToMemory(read->errorString());
        co_return co_await m_memory.readSecret(key);
    }
    co_return Error::network(QStringLiteral("credential store read failed: ") + read->errorString());
}

QCoro::Task<Result<void>> KeychainSecretStore::writeSecret(QString key, QString value) {
    if (m_memoryOnly)
        co_return co_await m_memory.writeSecret(key, value);
    auto alive = m_alive;
    auto* write = new QKeychain::WritePasswordJob(m_service);
    JobPtr job(write);
    write->setKey(key);
    write->setTextData(value);
    co_await runJob(write);
    if (!*alive)
        co_return Error::network(QStringLiteral("secret store destroyed"));
    if (write->error() == QKeychain::NoError)
        co_return Result<void>();
    if (isUnreachable(write->error())) {
        switchToMemory(write->errorString());
        co_return co_await m_memory.writeSecret(key, value);
    }
    co_return Error::network(QStringLiteral("credential store write failed: ") + write->errorString());
}

QCoro::Task<Result<void>> KeychainSecretStore::deleteSecret(QString key) {
    if (m_memoryOnly)
        co_return co_await m_memory.deleteSecret(key);
    auto alive = m_alive;
    auto* remove = new QKeychain::DeletePasswordJob(m_service);
    JobPtr job(remove);
    remove->setKey(key);
    co_await runJob(remove);
    if (!*alive)
        co_return Error::network(QStringLiteral("secret store destroyed"));
    // A missing entry counts as deleted, which matches the interface rule that deleting a missing
    // key succeeds.
    if (remove->error() == QKeychain::NoError || remove->error() == QKeychain::EntryNotFound)
        co_return Result<void>();
    if (isUnreachable(remove->error())) {
        switchToMemory(remove->errorString());
        co_return co_await m_memory.deleteSecret(key);
    }
    co_return Error::network(QStringLiteral("credential store delete failed: ") + remove->errorString());
}

} // namespace kiwa::core
