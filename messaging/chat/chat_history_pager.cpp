/*
 * Loads pages of a conversation's history into the message cache and tells callers what happened.
 * loadOlder extends the newest window backwards. jumpToSeq either answers from the messages
 * already loaded or fetches a window around the target and enters the cache's detached mode.
 * loadDetachedOlder and loadNewer then grow that window in each direction. Every coroutine copies
 * the conversation id before it awaits; on resuming it first checks live(), then drops the answer
 * if another conversation is now open. When loadNewer finds nothing after the window, a delayed
 * task merges it back into the newest window.
 */
#include "chat_history_pager.h"

#include "core/analytics.h"
#include "core/fire_and_forget.h"
#include "core/im/im_api.h"
#include "core/im/merge_messages.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_session_state.h"

#include <algorithm>

namespace kiwa::messaging {

using namespace Qt::Literals::StringLiterals;
using core::ImMessage;
using core::Result;
using core::AnalyticsEvent::CHAT_HISTORY_LOAD;

namespace {

// Returns the lowest positive conversationSeq, or 0 when no message has one; for seqs {0, 12, 7}
// the result is 7. Callers treat 0 as "no anchor to page from".
double minSeq(const QList<ImMessage>& messages) {
    double lowest = 0;
    for (const ImMessage& m : messages) {
        if (m.conversationSeq > 0 && (lowest == 0 || m.conversationSeq < lowest))
            lowest = m.conversationSeq;
    }
    return lowest;
}

core::FetchMessagesQuery pageBefore(double seq, int limit) {
    core::FetchMessagesQuery query;
    query.beforeSeq = seq;
    query.limit = limit;
    return query;
}

core::FetchMessagesQuery pageAfter(double seq, int limit) {
    core::FetchMessagesQuery query;
    query.afterSeq = seq;
    query.limit = limit;
    return query;
}

} // namespace

// Keeps a reference to the session state, so the state must outlive the pager; every query below
// reads the current conversation through it.
ChatHistoryPager::ChatHistoryPager(ChatSessionState& state, QObject* parent)
    : QObject(parent)
    , m_state(state) {}

// A QPointer turns null once the pager is destroyed. The flag catches the session being torn down
// while the pager still exists. Every coroutine calls this after each await before touching
// members or the cache.
bool ChatHistoryPager::live(const QPointer<ChatHistoryPager>& pager) {
    return pager && !pager->m_state.destroying;
}

// With no cache entry for the open conversation, there is nothing to page.
bool ChatHistoryPager::hasMoreOlder() const {
    const ConversationCache* entry = m_state.entryOf(m_state.conversationId);
    if (!entry)
        return false;
    return entry->detached ? entry->detached->hasMoreBefore : entry->hasMoreOlder;
}

bool ChatHistoryPager::detachedHasMoreAfter() const {
    const ConversationCache* entry = m_state.entryOf(m_state.conversationId);
    return entry && entry->detached && entry->detached->hasMoreAfter;
}

std::optional<double> ChatHistoryPager::jumpAnchorSeq() const {
    const ConversationCache* entry = m_state.entryOf(m_state.conversationId);
    if (!entry || !entry->detached)
        return std::nullopt;
    return entry->detached->anchorSeq;
}

// Counts messages in the newest window whose seq is above the baseline noted by noteJumpBaseline.
// With a baseline of 40 and seqs {38, 41, 42}, the answer is 2.
int ChatHistoryPager::arrivedSinceJump() const {
    const ConversationCache* entry = m_state.entryOf(m_state.conversationId);
    if (!entry || !entry->detached || !m_latestSeqAtJump)
        return 0;
    const double baseline = *m_latestSeqAtJump;
    return int(std::count_if(entry->messages.cbegin(), entry->messages.cend(),
                             [baseline](const ImMessage& m) { return m.conversationSeq > baseline; }));
}

// Sets the baseline only once per detached period, so later calls keep the newest seq from when
// the jump began. Leaving detached mode, or having no conversation open, forgets it. An empty
// newest window gives a baseline of 0, so every message with a positive seq counts as arrived.
void ChatHistoryPager::noteJumpBaseline() {
    const ConversationCache* entry =
        m_state.conversationId.isEmpty() ? nullptr : m_state.entryOf(m_state.conversationId);
    if (!entry || !entry->detached) {
        m_latestSeqAtJump.reset();
        return;
    }
    if (!m_latestSeqAtJump)
        m_latestSeqAtJump = entry->messages.isEmpty() ? 0.0 : entry->messages.last().conversationSeq;
}

// Emits even when the value does not change.
void ChatHistoryPager::setLoadingOlder(bool loading) {
    m_loadingOlder = loading;
    Q_EMIT loadingOlderChanged();
}

// Captured before any await so live() can tell whether the pager survived it.
QCoro::Task<bool> ChatHistoryPager::loadOlder() {
    QPointer<ChatHistoryPager> self(this);
    // While a jump window is shown, "older" means older than that window, so the detached path
    // takes over entirely.
    if (m_state.detached()) {
        auto task = loadDetachedOlder();
        const bool loaded = co_await task;
        co_return loaded;
    }
    const QString conversationId = m_state.conversationId;
    const ConversationCache* entry = m_state.entryOf(conversationId);
    // A load already in flight, a missing entry or no more history all count as success, so
    // callers do not retry.
    if (m_loadingOlder || !entry || !entry->hasMoreOlder)
        co_return true;
    // Pages before the lowest positive seq already loaded; 0 means nothing has a seq yet and there
    // is nothing to anchor to.
    const double before = minSeq(m_state.loadedOf(conversationId));
    if (before <= 0)
        co_return true;
    // Read before the await and used afterwards.
    MessageCacheStore* cache = m_state.cache;
    setLoadingOlder(true);
    const qint64 startedAt = m_state.services.clock->monotonicMs();
    auto task = m_state.services.api->fetchMessages(conversationId, pageBefore(before, PAGE_SIZE));
    const Result<core::ImMessagePage> page = co_await task;
    // If the pager is gone, the loading flag is left as it was and nothing else is touched.
    if (!live(self))
        co_return false;
    setLoadingOlder(false);
    // The flag is cleared before this check, so switching conversations mid-load does not leave
    // the spinner on; the page itself is dropped.
    if (m_state.conversationId != conversationId)
        co_return false;
    // The report is tracked for failures as well; count and has_more are added only on success.
    QJsonObject report{{u"conversation_id"_s, conversationId},
                       {u"before_seq"_s, before},
                       {u"duration_ms"_s, m_state.services.clock->monotonicMs() - startedAt},
                       {u"success"_s, page.ok()}};
    if (page.ok()) {
        // A missing hasMore reads as false, which stops further older paging for this
        // conversation.
        const bool hasMore = page->hasMore.value_or(false);
        cache->appendOlder(conversationId, page->items);
        cache->setHasMoreOlder(conversationId, hasMore);
        report.insert(u"count"_s, page->items.size());
        report.insert(u"has_more"_s, hasMore);
    }
    m_state.track(CHAT_HISTORY_LOAD, report);
    co_return page.ok();
}

// Messages already loaded can answer without a request. First and last are taken as the lowest and
// highest seq. A seq inside that range is either present ("local") or absent from a continuous
// range ("missing").
QCoro::Task<QString> ChatHistoryPager::jumpToSeq(double seq) {
    QPointer<ChatHistoryPager> self(this);
    const QString conversationId = m_state.conversationId;
    const QList<ImMessage> list = m_state.sourceMessages();
    if (!list.isEmpty() && seq >= list.first().conversationSeq && seq <= list.last().conversationSeq) {
        const bool present = std::any_of(list.cbegin(), list.cend(),
                                         [seq](const ImMessage& m) { return m.conversationSeq == seq; });
        co_return present ? QStringLiteral("local") : QStringLiteral("missing");
    }
    MessageCacheStore* cache = m_state.cache;
    // Without a cache there is nowhere to store a jump window.
    if (!cache)
        co_return QStringLiteral("failed");
    auto task = m_state.services.api->fetchMessagesAround(conversationId, seq, AROUND_PER_SIDE);
    const Result<core::ImMessageAroundPage> around = co_await task;
    // Any of these ends in "failed": the pager is gone, the conversation changed during the
    // request, or the request failed.
    if (!live(self) || m_state.conversationId != conversationId || !around.ok())
        co_return QStringLiteral("failed");
    if (around->items.isEmpty())
        co_return QStringLiteral("missing");
    // Missing hasMoreBefore or hasMoreAfter flags read as false; the requested seq becomes the
    // window's anchor.
    cache->enterDetached(conversationId, around->items, around->hasMoreBefore.value_or(false),
                         around->hasMoreAfter.value_or(false), seq);
    co_return QStringLiteral("detached");
}

// Mirrors loadOlder for the jump window. It does not flip the loadingOlder property and sends no
// analytics, and it reports true when there is nothing to load.
QCoro::Task<bool> ChatHistoryPager::loadDetachedOlder() {
    QPointer<ChatHistoryPager> self(this);
    const QString conversationId = m_state.conversationId;
    const ConversationCache* entry = m_state.entryOf(conversationId);
    if (!entry || !entry->detached || !entry->detached->hasMoreBefore || m_loadingDetachedOlder)
        co_return true;
    const double before = minSeq(entry->detached->messages);
    if (before <= 0)
        co_return true;
    MessageCacheStore* cache = m_state.cache;
    m_loadingDetachedOlder = true;
    auto task = m_state.services.api->fetchMessages(conversationId, pageBefore(before, DETACHED_PAGE_SIZE));
    const Result<core::ImMessagePage> page = co_await task;
    if (!live(self))
        co_return false;
    // Cleared before the conversation check, as in loadOlder.
    m_loadingDetachedOlder = false;
    if (m_state.conversationId != conversationId || !page.ok())
        co_return false;
    cache->appendDetachedOlder(conversationId, page->items, page->hasMore.value_or(false));
    co_return true;
}

QCoro::Task<QString> ChatHistoryPager::loadNewer() {
    QPointer<ChatHistoryPager> self(this);
    const QString conversationId = m_state.conversationId;
    const ConversationCache* entry = m_state.entryOf(conversationId);
    if (!entry || !entry->detached || !entry->detached->hasMoreAfter || m_loadingDetachedNewer)
        co_return QStringLiteral("noop");
    // Pages after the highest seq in the jump window. The anchor is read before the await, so the
    // merge later uses the anchor of the window that was paged.
    const double after = core::maxSeq(entry->detached->messages);
    const double anchor = entry->detached->anchorSeq;
    MessageCacheStore* cache = m_state.cache;
    m_loadingDetachedNewer = true;
    auto task = m_state.services.api->fetchMessages(conversationId, pageAfter(after, DETACHED_PAGE_SIZE));
    const Result<core::ImMessagePage> page = co_await task;
    if (!live(self))
        co_return QStringLiteral("failed");
    m_loadingDetachedNewer = false;
    if (m_state.conversationId != conversationId || !page.ok())
        co_return QStringLiteral("failed");
    const bool hasMore = page->hasMore.value_or(false);
    cache->appendDetachedNewer(conversationId, page->items, hasMore);
    // More pages remain after this one, so the window stays detached.
    if (hasMore)
        co_return QStringLiteral("appended");
    // No more after this page means the window now reaches the present. The merge runs in the
    // background after a delay, and this call reports "merged" at once.
    core::fireAndForget(mergeBackLater(conversationId, anchor), QStringLiteral("chat jump window merge"));
    co_return QStringLiteral("merged");
}

// The conversation id is taken by value so it stays valid in the coroutine frame across the sleep.
QCoro::Task<void> ChatHistoryPager::mergeBackLater(QString conversationId, double anchorSeq) {
    QPointer<ChatHistoryPager> self(this);
    MessageCacheStore* cache = m_state.cache;
    if (!cache)
        co_return;
    // Waits MERGE_SETTLE_MS before merging. The merge uses the id passed in, even if another
    // conversation has been opened meanwhile.
    co_await m_state.services.clock->sleep(MERGE_SETTLE_MS);
    if (!live(self))
        co_return;
    cache->mergeDetachedIntoLatest(conversationId, anchorSeq);
}

} // namespace kiwa::messaging
