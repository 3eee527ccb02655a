#pragma once

// Keeps the message cache of the signed-in user on disk: when the user changes, the store is reset and
// refilled from that user's file, so every chat shows its last state before the network answers; from
// then on every change of a newest window is written behind. Signing out deletes the user's file. The
// in-memory store stays what sessions read.

#include "message_cache_db.h"

#include <QObject>
#include <QString>
#include <memory>

namespace kiwa::messaging {

class MessageCacheStore;

class MessageCachePersistence : public QObject {
    Q_OBJECT
public:
    // `folder` empty: MessageCacheDb::defaultFolder().
    MessageCachePersistence(MessageCacheStore& store, const QString& folder = QString(),
                            int maxPerConversation = MESSAGE_CACHE_MAX_PER_CONVERSATION,
                            QObject* parent = nullptr);
    ~MessageCachePersistence() override;

    // The signed-in user number ("" when nobody is signed in). A change resets the store, closes the
    // previous file and, for a user, opens theirs and restores it into the store.
    void followUser(const QString& userNo);
    // Closes and deletes the file of `userNo` (the current user's file is closed first).
    void signOut(const QString& userNo);

    QString currentPath() const;
    // The current user's cached messages matching `query` (none when nobody is signed in).
    QList<core::ImMessage> search(const LocalSearchQuery& query);
    // Blocks until queued writes are on disk (tests, shutdown).
    void flush();

private:
    void close();

    MessageCacheStore& m_store;
    QString m_folder;
    int m_maxPerConversation;
    QString m_userNo;
    std::unique_ptr<MessageCacheDb> m_db;
};

} // namespace kiwa::messaging
