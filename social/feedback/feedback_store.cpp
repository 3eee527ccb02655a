/*
 * Keeps the client's copy of the user's feedback threads and their unread total, each fetched by
 * its own coroutine that refreshThreads or refreshUnread starts without waiting for it. Before its
 * await, each load captures a QPointer and m_generation, and it drops the answer if the store is
 * gone or invalidate has bumped the generation in the meantime. A successful list load replaces
 * the whole list, clears the error flag and, from the second load on, compares old and new to emit
 * unreadGrew. Realtime events and resyncs only decide which of the two refreshes to start.
 */
#include "feedback_store.h"

#include "core/clock.h"
#include "core/fire_and_forget.h"
#include "core/navigation.h"

#include <QPointer>

namespace kiwa::social {

FeedbackStore::FeedbackStore(core::FeedbackApi& api, core::Clock& clock, core::TextLookup translate,
                             core::Navigator* navigator, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_clock(clock)
    , m_translate(std::move(translate))
    , m_navigator(navigator) {}

void FeedbackStore::openThread(const QString& threadId) {
    // Without a navigator, or with an empty id, this does nothing; the id travels as the route's
    // "threadId" parameter.
    if (m_navigator && !threadId.isEmpty())
        m_navigator->navigate(
            {QString(core::ROUTE_FEEDBACK_THREAD), {{QStringLiteral("threadId"), threadId}}});
}

void FeedbackStore::openNew() {
    if (m_navigator)
        m_navigator->navigate({QString(core::ROUTE_FEEDBACK_NEW)});
}

// This is a linear search, and the first match wins. The pointer aims into m_threads and is valid
// only until the next successful load or invalidate replaces the list.
const core::FeedbackThread* FeedbackStore::threadOfConversation(const QString& conversationId) const {
    for (const core::FeedbackThread& t : m_threads)
        if (t.conversationId == conversationId)
            return &t;
    return nullptr;
}

QVariantList FeedbackStore::rows(bool closed) const {
    // The clock is read once so that every row's time text is measured against the same instant.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.now());
    QVariantList out;
    for (const core::FeedbackThread& t : m_threads) {
        // openRows and closedRows each walk the whole list with opposite flags, so each thread
        // lands in exactly one of them, in list order.
        if (t.closed() != closed)
            continue;
        out.append(QVariantMap{{QStringLiteral("threadId"), t.threadId},
                               {QStringLiteral("time"), formatThreadTime(threadTime(t), now, m_translate)},
                               {QStringLiteral("preview"), formatThreadPreview(t, m_translate)},
                               {QStringLiteral("closed"), t.closed()},
                               {QStringLiteral("unread"), int(t.unreadCount)},
                               {QStringLiteral("badge"), unreadBadgeText(int(t.unreadCount))}});
    }
    return out;
}

void FeedbackStore::refreshThreads() {
    core::fireAndForget(loadThreads(), QStringLiteral("feedback threads"));
}

void FeedbackStore::refreshUnread() {
    core::fireAndForget(loadUnread(), QStringLiteral("feedback unread total"));
}

QCoro::Task<core::Result<void>> FeedbackStore::loadThreads() {
    QPointer<FeedbackStore> self(this);
    const int generation = m_generation;
    auto task = m_api.listThreads(0, core::FEEDBACK_THREADS_PAGE_SIZE);
    const auto list = co_await task;
    // self is tested first, so m_generation is never read on a destroyed store. A rejected answer
    // changes no state.
    if (!self || generation != m_generation)
        co_return core::Error::validation(QStringLiteral("feedback threads of another session"));
    if (!list.ok()) {
        // threadsChanged fires only on the change into error, so repeated failures do not notify
        // again; the previous list and m_loaded stay as they were.
        if (!m_error) {
            m_error = true;
            Q_EMIT threadsChanged();
        }
        co_return list.error();
    }
    const bool wasLoaded = m_loaded;
    // The old list is copied before m_threads is overwritten so the diff below has both sides.
    const QList<core::FeedbackThread> before = m_threads;
    m_threads = list->items;
    m_loaded = true;
    m_error = false;
    Q_EMIT threadsChanged();
    // On the first load every existing unread count would look like growth, so nothing is
    // announced until a list was already known.
    if (wasLoaded) {
        const QList<UnreadIncrease> grown = diffUnreadIncreases(before, m_threads);
        if (!grown.isEmpty())
            Q_EMIT unreadGrew(grown);
    }
    co_return core::Result<void>::success();
}

QCoro::Task<core::Result<void>> FeedbackStore::loadUnread() {
    QPointer<FeedbackStore> self(this);
    const int generation = m_generation;
    auto task = m_api.getUnreadCount();
    const auto count = co_await task;
    if (!self || generation != m_generation)
        co_return core::Error::validation(QStringLiteral("feedback unread total of another session"));
    if (!count.ok())
        co_return count.error();
    // A total equal to the current one emits nothing.
    setUnreadTotal(*count);
    co_return core::Result<void>::success();
}

void FeedbackStore::setUnreadTotal(int total) {
    if (total == m_unreadTotal)
        return;
    m_unreadTotal = total;
    Q_EMIT unreadTotalChanged();
}

void FeedbackStore::handleOutboxEvent(const core::ImOutboxEvent& event) {
    if (!event.eventType.startsWith(QLatin1String("MESSAGE_")) || !event.conversationId)
        return;
    // Before the first load every message event refreshes, since any conversation could belong to
    // a thread; after it, only conversations present in the list do.
    if (m_loaded && !threadOfConversation(*event.conversationId))
        return;
    refreshThreads();
    refreshUnread();
}

void FeedbackStore::handleResync() {
    refreshUnread();
    // An unloaded list stays unloaded; only the total is fetched.
    if (m_loaded)
        refreshThreads();
}

void FeedbackStore::invalidate() {
    // Bumping the generation makes any load still in flight discard its answer instead of
    // restoring the last user's data.
    ++m_generation;
    m_threads.clear();
    m_loaded = false;
    m_error = false;
    Q_EMIT threadsChanged();
    // Going through setUnreadTotal means unreadTotalChanged fires only if the total was not
    // already 0.
    setUnreadTotal(0);
}

} // namespace kiwa::social
