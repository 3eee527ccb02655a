#pragma once

// Texts waiting in an outbox survive a quit or a crash: each one is written to a per-user SQLite
// journal when it is queued and struck off once the service has taken it (or refused it for good).
// On the next start the journal hands them back with their client message ids, so resending them is
// safe: the service answers a repeated client message id with the message it already holds.
//
//   OutboxJournal journal(OutboxJournal::pathFor(dataFolder, userNo));
//   Outbox outbox(clock, journal.attach(conversationId, {.flush = ...}));
//   outbox.restore(OutboxJournal::toOutboxItems(journal.pending(conversationId)));

#include "outbox.h"
#include "result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kiwa::core {

struct JournaledText {
    QString conversationId;
    QString clientMessageId;
    QString text;
    std::optional<QString> quotedMessageId;
    qint64 enqueuedAt = 0; // epoch ms
    bool operator==(const JournaledText&) const = default;
};

class OutboxJournal {
public:
    // Opens or creates the journal at `path` (WAL, synchronous=NORMAL: a write survives the process dying).
    explicit OutboxJournal(const QString& path);
    ~OutboxJournal();
    OutboxJournal(const OutboxJournal&) = delete;
    OutboxJournal& operator=(const OutboxJournal&) = delete;

    // "<dataFolder>/outbox-journal-<userNo>.sqlite": one journal per signed-in user.
    static QString pathFor(const QString& dataFolder, const QString& userNo);

    bool isOpen() const;
    // Keeps the text; a client message id already journaled is left as it was.
    Result<void> record(const JournaledText& text);
    Result<void> remove(const QStringList& clientMessageIds);
    // What is still waiting, oldest first (all conversations, or one).
    QList<JournaledText> pending() const;
    QList<JournaledText> pending(const QString& conversationId) const;

    // The outbox config with the journal on its hooks: every queued text is recorded, and after a flush
    // its texts are struck off unless the failure may pass (no answer, a timeout, a server error).
    // The flush may outlive the journal object; it then leaves the journal file alone.
    OutboxConfig attach(const QString& conversationId, OutboxConfig config);

    static QList<OutboxItem> toOutboxItems(const QList<JournaledText>& texts);
    // Whether a failed send should stay journaled for another try.
    static bool isTransient(const Error& error);

    struct Db;

private:
    std::shared_ptr<Db> m_db;
};

} // namespace kiwa::core
