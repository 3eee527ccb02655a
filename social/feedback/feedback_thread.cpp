/*
 * Drives the thread screen: open selects a thread and load fetches the thread and its messages
 * together, storing them only when both answers succeed. After each successful load, markReadIfDue
 * sends a mark-read at most once per thread and sequence key. On success it refreshes the store's
 * total and list and reloads the thread, whose reload then sees no unread and stops. m_generation
 * discards answers for a thread no longer selected, and m_shown gates realtime reloads.
 * messageRows shapes the messages for QML with day separators, local times and the unread divider.
 */
#include "feedback_thread.h"

#include "core/clock.h"
#include "core/fire_and_forget.h"
#include "feedback_rules.h"
#include "feedback_store.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace kiwa::social {

namespace {

// URLs that isFeedbackVideo accepts go into videos as bare strings; every other URL becomes an
// image entry with its cache key.
QVariantMap messageRow(const core::FeedbackMessage& m) {
    QVariantList images, videos;
    for (const QString& url : m.screenshotUrls) {
        if (isFeedbackVideo(url))
            videos.append(url);
        else
            images.append(
                QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("key"), mediaCacheKey(url)}});
    }
    return {{QStringLiteral("messageId"), m.messageId},
            {QStringLiteral("fromUser"), m.fromUser()},
            {QStringLiteral("text"), m.text},
            {QStringLiteral("images"), images},
            {QStringLiteral("videos"), videos}};
}

} // namespace

FeedbackThreadView::FeedbackThreadView(core::FeedbackApi& api, FeedbackStore& store, core::Clock& clock,
                                       core::TextLookup translate, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_store(store)
    , m_clock(clock)
    , m_translate(std::move(translate)) {}

QVariantList FeedbackThreadView::messageRows() const {
    const QList<core::FeedbackMessage> shown = visibleMessages(m_messages);
    const int divider = unreadDividerIndex(int(shown.size()), unreadAtOpen());
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.now());
    QVariantList rows;
    // previous starts invalid; the first row always gets a separator through i == 0 rather than
    // through this value.
    QDateTime previous;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QVariantMap row = messageRow(shown[i]);
        const QDateTime at =
            QDateTime::fromString(shown[i].serverReceivedAt.value_or(QString()), Qt::ISODateWithMs);
        const bool newDay = i == 0 || !isSameCalendarDay(previous, at);
        row.insert(QStringLiteral("separator"),
                   newDay ? formatDaySeparator(at, now, m_translate) : QString());
        row.insert(QStringLiteral("time"),
                   at.isValid() ? at.toLocalTime().toString(QStringLiteral("HH:mm")) : QString());
        row.insert(QStringLiteral("divider"), i == divider);
        // A message without a parsable time does not move previous, so the next dated message is
        // compared with the last dated one.
        if (at.isValid())
            previous = at;
        rows.append(row);
    }
    return rows;
}

void FeedbackThreadView::open(const QString& threadId) {
    // Reopening the same id keeps the messages and unreadAtOpen, so the divider stays where it was
    // first placed; only a new id resets state and bumps the generation.
    if (threadId != m_threadId) {
        ++m_generation;
        m_threadId = threadId;
        m_thread.reset();
        m_messages.clear();
        m_unreadAtOpen.reset();
        m_loaded = false;
        Q_EMIT changed();
    }
    m_shown = true;
    reload();
}

void FeedbackThreadView::leave() {
    m_shown = false;
}

void FeedbackThreadView::reload() {
    if (!m_threadId.isEmpty())
        core::fireAndForget(load(), QStringLiteral("feedback thread"));
}

QCoro::Task<bool> FeedbackThreadView::load() {
    QPointer<FeedbackThreadView> self(this);
    const int generation = m_generation;
    // The id is copied so both requests name the thread that was selected when the load began.
    const QString id = m_threadId;
    auto threadTask = m_api.getThread(id);
    // Both requests start before either is awaited, so they run at the same time.
    auto messagesTask = m_api.listMessages(id, core::FEEDBACK_MESSAGES_LIMIT);
    const auto detail = co_await threadTask;
    const auto messages = co_await messagesTask;
    if (!self || generation != m_generation)
        co_return false;
    // If either request fails, earlier state is kept and m_loaded is not set, so a later load can
    // still succeed.
    if (!detail.ok() || !messages.ok())
        co_return false;
    m_thread = detail->thread;
    m_messages = messages->items;
    // This is set only on the first successful load after an open. Example: 2 unread at that load,
    // then a mark-read, then a reload that sees 0: the divider still stands before the last 2
    // rows.
    if (!m_unreadAtOpen)
        m_unreadAtOpen = int(m_thread->unreadCount);
    m_loaded = true;
    Q_EMIT changed();
    markReadIfDue();
    co_return true;
}

void FeedbackThreadView::markReadIfDue() {
    if (!m_thread || m_thread->unreadCount <= 0 || !m_thread->lastMessageSeq)
        return;
    const qint64 seq = qint64(*m_thread->lastMessageSeq);
    // Example: thread "t1" with last sequence 7 gives the key "t1:7". A reload still at 7 sends
    // nothing, and a new message at 8 sends again.
    const QString key = m_thread->threadId + QLatin1Char(':') + QString::number(seq);
    if (key == m_markedKey)
        return;
    // The key is stored before the request, so loads that finish while it is in flight do not send
    // a second one.
    m_markedKey = key;
    core::fireAndForget(runMarkRead(m_thread->threadId, seq), QStringLiteral("feedback mark read"));
}

QCoro::Task<void> FeedbackThreadView::runMarkRead(QString threadId, qint64 seq) {
    QPointer<FeedbackThreadView> self(this);
    auto task = m_api.markThreadRead(threadId);
    const auto marked = co_await task;
    if (!self)
        co_return;
    if (!marked.ok()) {
        // A later load tries again.
        if (m_markedKey == threadId + QLatin1Char(':') + QString::number(seq))
            m_markedKey.clear();
        co_return;
    }
    m_store.refreshUnread();
    m_store.refreshThreads();
    // The reload happens only if the same thread is still selected.
    if (threadId == m_threadId)
        reload();
}

void FeedbackThreadView::closeThread() {
    core::fireAndForget(runClose(), QStringLiteral("feedback close"));
}

QCoro::Task<bool> FeedbackThreadView::runClose() {
    QPointer<FeedbackThreadView> self(this);
    // This check runs synchronously, before the first await, so a second call while closing
    // returns false at once.
    if (m_threadId.isEmpty() || m_closing)
        co_return false;
    m_closing = true;
    Q_EMIT closingChanged();
    auto task = m_api.closeThread(m_threadId, QString(FEEDBACK_CLOSE_REASON));
    const auto closed = co_await task;
    if (!self)
        co_return false;
    // m_closing is cleared whether the close succeeded or failed.
    m_closing = false;
    Q_EMIT closingChanged();
    if (!closed.ok()) {
        Q_EMIT notice(m_translate(QStringLiteral("feedback.closeFailed"), {}));
        co_return false;
    }
    reload();
    m_store.refreshThreads();
    co_return true;
}

void FeedbackThreadView::openVideo(const QString& url) {
    const QUrl address(url);
    // Only http and https addresses are opened; any other scheme is ignored without a notice.
    if (address.isValid() &&
        (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(address);
}

void FeedbackThreadView::handleOutboxEvent(const core::ImOutboxEvent& event) {
    // Events are ignored unless the screen is shown and a thread has loaded.
    if (!m_shown || !m_thread || !event.conversationId ||
        !event.eventType.startsWith(QLatin1String("MESSAGE_")))
        return;
    if (*event.conversationId == m_thread->conversationId)
        reload();
}

void FeedbackThreadView::invalidate() {
    // This is the same reset as opening a new id, but it also ends showing and forgets the
    // mark-read key; m_closing is left as it is.
    ++m_generation;
    m_threadId.clear();
    m_thread.reset();
    m_messages.clear();
    m_unreadAtOpen.reset();
    m_loaded = false;
    m_shown = false;
    m_markedKey.clear();
    Q_EMIT changed();
}

} // namespace kiwa::social
