#pragma once

// The message cache on disk, one SQLite file per signed-in user. Writes are queued and a worker thread
// with its own connection commits them in one transaction once ~50 are pending or ~10 ms have passed,
// so the GUI thread never waits on the disk while messages stream in. A read (load, flush) goes through
// the same queue behind every earlier write, so it always sees them. Only the newest
// `maxPerConversation` messages of each conversation are kept. Failures are logged and ignored: this
// is a cache, the service holds the truth.

#include "message_cache_store.h"
#include "messaging/search/local_message_index.h"

#include <QHash>
#include <QString>
#include <memory>

namespace kiwa::messaging {

inline constexpr int MESSAGE_CACHE_MAX_PER_CONVERSATION = 3000;
inline constexpr int MESSAGE_CACHE_BATCH_SIZE = 50;
inline constexpr int MESSAGE_CACHE_BATCH_DELAY_MS = 10;

struct MessageCacheSnapshot {
    QHash<QString, ConversationCache> entries;
    QHash<QString, ConversationParticipants> participants;
};

class MessageCacheDb final : public MessageCacheWriter {
public:
    // Opens (creating folders, file and tables as needed) the database at `path` on the worker thread.
    // `searchIndex` false leaves the local search index out (a baseline for its cost).
    explicit MessageCacheDb(const QString& path, int maxPerConversation = MESSAGE_CACHE_MAX_PER_CONVERSATION,
                            bool searchIndex = true);
    // Commits what is still queued, then closes the connection and stops the worker.
    ~MessageCacheDb() override;
    MessageCacheDb(const MessageCacheDb&) = delete;
    MessageCacheDb& operator=(const MessageCacheDb&) = delete;

    QString path() const;
    // Waits for the worker's open attempt.
    bool isOpen() const;

    // MessageCacheWriter: queued, never blocking.
    void replaceWindow(const QString& conversationId, const QList<core::ImMessage>& messages) override;
    void upsertMessages(const QString& conversationId, const QList<core::ImMessage>& messages) override;
    void removeMessages(const QString& conversationId, const QStringList& messageIds) override;
    void saveState(const QString& conversationId, bool hasMoreOlder,
                   std::optional<double> syncedSeq) override;
    void saveParticipants(const QString& conversationId,
                          const ConversationParticipants& participants) override;

    // Commits everything queued so far and waits for it.
    void flush();
    // Every conversation as last written (after committing what is queued). A window cut to the
    // bound reports older history.
    MessageCacheSnapshot load();
    // Cached messages matching `query`, newest first (behind every queued write, so a message just
    // recalled or deleted is not found).
    QList<core::ImMessage> search(const LocalSearchQuery& query);

    // <AppLocalDataLocation>/message_cache
    static QString defaultFolder();
    // The user's file in `folder` (defaultFolder() when empty); the user number is used as the name
    // only when it is a plain token, otherwise a digest of it.
    static QString pathForUser(const QString& userNo, const QString& folder = QString());
    // Deletes the database file and its journal files; true when nothing is left.
    static bool removeDatabaseFiles(const QString& path);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kiwa::messaging
