#pragma once

// Messages waiting to be sent survive a quit or a crash: each text, picture and voice message is
// written to a per-user SQLite journal when it is queued (a picture or a voice message with a copy of
// its prepared file, kept beside the journal) and struck off once the service has taken it. On the
// next start the journal hands back what never got an answer, with its client message id, so
// resending it is safe: the service answers a repeated client message id with the message it holds.
//
// What the service refused, or what the user saw marked failed, is not sent again by itself: a text
// stays journaled as failed and comes back as a failed row that the user retries (with the same
// client id) or leaves; a picture or voice message the service refused for good is struck off with
// its copy.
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

inline constexpr QLatin1String JOURNAL_KIND_TEXT{"text"};
inline constexpr QLatin1String JOURNAL_KIND_IMAGE{"image"};
inline constexpr QLatin1String JOURNAL_KIND_VOICE{"voice"};

struct JournaledMessage {
    QString conversationId;
    QString clientMessageId;
    QString text; // texts
    std::optional<QString> quotedMessageId;
    qint64 enqueuedAt = 0; // epoch ms
    QString kind = QString(JOURNAL_KIND_TEXT);
    // Pictures and voice messages: the journal's copy of the prepared file, its size or length, and
    // the upload once it is known (a resend then needs no new upload).
    QString filePath;
    double width = 0, height = 0, durationMs = 0;
    std::optional<QString> remoteUrl, remoteObjectKey;
    // Refused by the service or seen failing: sent again only when the user retries it.
    bool failed = false;

    bool isText() const { return kind == JOURNAL_KIND_TEXT; }
    bool operator==(const JournaledMessage&) const = default;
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
    // Where the copies of prepared files live: "<journal path without .sqlite>-files".
    QString filesFolder() const;

    bool isOpen() const;
    // Keeps the message as waiting; a client message id already journaled is left as it was.
    Result<void> record(const JournaledMessage& message);
    // Keeps a picture or voice message with a copy of `preparedFile` (a path or a file URL), named
    // after its client id; `message.filePath` is ignored.
    Result<void> recordWithFile(JournaledMessage message, const QString& preparedFile);
    // The upload of a journaled picture or voice message.
    Result<void> setRemote(const QString& clientMessageId, const QString& url, const QString& objectKey);
    // Failed rows wait for the user; a retry makes them waiting again.
    Result<void> setFailed(const QStringList& clientMessageIds, bool failed);
    // Strikes the messages off and deletes their file copies.
    Result<void> remove(const QStringList& clientMessageIds);
    // Settles a send of these messages: taken → struck off; refused for good → texts become failed
    // rows, pictures and voice messages are struck off; a failure that may pass changes nothing (the
    // caller marks what the user saw fail).
    void settle(const QStringList& clientMessageIds, const Result<void>& outcome);
    // Everything journaled, waiting and failed, oldest first (all conversations, or one).
    QList<JournaledMessage> pending() const;
    QList<JournaledMessage> pending(const QString& conversationId) const;

    // The outbox config with the journal on its hooks: every queued text is recorded, and each flush
    // is settled as above. The flush may outlive the journal object; it then leaves the file alone.
    OutboxConfig attach(const QString& conversationId, OutboxConfig config);

    static QList<OutboxItem> toOutboxItems(const QList<JournaledMessage>& messages);
    // Whether a failed send may still go through later (no answer, a timeout, a server error, an
    // expired session).
    static bool isTransient(const Error& error);

    struct Db;

private:
    std::shared_ptr<Db> m_db;
};

} // namespace kiwa::core
