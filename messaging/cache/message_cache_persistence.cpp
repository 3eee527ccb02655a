/*
 * Ties a MessageCacheStore to one on-disk MessageCacheDb per signed-in user. followUser closes the
 * old database, resets the store, opens the new user's file, restores its snapshot into the store
 * and only then installs the database as the store's writer. close() always detaches the writer
 * before destroying the database, so the store never keeps a pointer to a deleted writer. search
 * and flush forward to the open database and do nothing while nobody is signed in.
 */
#include "message_cache_persistence.h"

#include "message_cache_store.h"

namespace kiwa::messaging {

MessageCachePersistence::MessageCachePersistence(MessageCacheStore& store, const QString& folder,
                                                 int maxPerConversation, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_folder(folder)
    , m_maxPerConversation(maxPerConversation) {}

MessageCachePersistence::~MessageCachePersistence() {
    close();
}

void MessageCachePersistence::close() {
    // The writer is detached first because the reset on the next line destroys the object the
    // store points to.
    m_store.setWriter(nullptr);
    m_db.reset();
}

void MessageCachePersistence::followUser(const QString& userNo) {
    // A repeated user number is a no-op only when that user's file is open or nobody is signed in;
    // a repeated non-empty user without an open file is opened again.
    if (userNo == m_userNo && (m_db || userNo.isEmpty()))
        return;
    close();
    m_userNo = userNo;
    m_store.followUser(userNo);
    if (userNo.isEmpty())
        return;
    m_db =
        std::make_unique<MessageCacheDb>(MessageCacheDb::pathForUser(userNo, m_folder), m_maxPerConversation);
    // load waits for the worker, so the store is filled from disk before this returns, and the
    // writer is attached only afterwards.
    const MessageCacheSnapshot snapshot = m_db->load();
    m_store.restore(snapshot.entries, snapshot.participants);
    m_store.setWriter(m_db.get());
}

void MessageCachePersistence::signOut(const QString& userNo) {
    if (userNo.isEmpty())
        return;
    if (userNo == m_userNo) {
        close();
        m_userNo.clear();
        m_store.followUser(QString());
    }
    // Deletion runs for any user number, signed in or not; for the current user the file is closed
    // above first.
    MessageCacheDb::removeDatabaseFiles(MessageCacheDb::pathForUser(userNo, m_folder));
}

QString MessageCachePersistence::currentPath() const {
    return m_db ? m_db->path() : QString();
}

QList<core::ImMessage> MessageCachePersistence::search(const LocalSearchQuery& query) {
    return m_db ? m_db->search(query) : QList<core::ImMessage>();
}

void MessageCachePersistence::flush() {
    if (m_db)
        m_db->flush();
}

} // namespace kiwa::messaging
