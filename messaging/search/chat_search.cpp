/*
 * Searches one chat: setKeyword fills m_local from the cache and arms the debounce, search starts
 * runSearch, and loadMore starts runLoadMore from the page cursor. Each coroutine keeps the
 * generation it started under, and after its await does nothing if the object is gone or the
 * generation has moved on. takePage stores service pages, and showRows merges them with local hits
 * into the model.
 */
#include "chat_search.h"

#include "core/fire_and_forget.h"
#include "messaging/search/search_environment.h"
#include "messaging/search/search_rules.h"

#include <QSet>
#include <algorithm>

namespace kiwa::messaging {

namespace {

// Messages on screen in this chat's order: newest (largest sequence) first.
QList<core::ImMessage> newestFirst(QList<core::ImMessage> messages) {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const core::ImMessage& a, const core::ImMessage& b) {
                         return a.conversationSeq > b.conversationSeq;
                     });
    return messages;
}

bool sameMessages(const QList<SearchResultRow>& rows, const QList<core::ImMessage>& messages,
                  qsizetype count) {
    for (qsizetype i = 0; i < count; ++i)
        if (rows[i].message.messageId != messages[i].messageId)
            return false;
    return true;
}

} // namespace

ChatSearch::ChatSearch(SearchEnvironment& env, QString conversationId, bool isGroup, QObject* parent)
    : QObject(parent)
    , m_env(env)
    , m_conversationId(std::move(conversationId))
    , m_isGroup(isGroup)
    , m_debounce(env.clock()) {}

ChatSearch::~ChatSearch() = default;

void ChatSearch::setKeyword(const QString& keyword) {
    // Whitespace-only edits pass this check, so changing "cat" to "cat " starts a fresh search for
    // the same trimmed keyword.
    if (keyword == m_keyword)
        return;
    m_keyword = keyword;
    Q_EMIT keywordChanged();
    m_debounce.stop();
    const QString trimmed = keyword.trimmed();
    if (trimmed.isEmpty()) {
        clear();
        return;
    }
    // The cache answers at once; the service after the typing pauses.
    ++m_generation;
    m_searched = trimmed;
    m_local = m_env.searchLocal({trimmed, m_conversationId, SEARCH_PAGE_SIZE * 5});
    m_remote.clear();
    m_hasMore = false;
    m_loadingMore = false;
    m_cursor.reset();
    m_errorDetail.clear();
    m_status = Searching;
    // Emptying the model first makes showRows rebuild every row with the new keyword instead of
    // appending to rows built for the old one.
    m_model.replace({}); // the rows' highlights belong to the old keyword
    showRows();
    Q_EMIT changed();
    m_debounce.start(SEARCH_DEBOUNCE_MS, [this] { search(); });
}

void ChatSearch::clear() {
    ++m_generation;
    m_searched.clear();
    m_local.clear();
    m_remote.clear();
    m_hasMore = false;
    m_loadingMore = false;
    m_cursor.reset();
    m_errorDetail.clear();
    m_status = Idle;
    m_model.replace({});
    Q_EMIT changed();
}

void ChatSearch::search() {
    const QString trimmed = m_keyword.trimmed();
    if (trimmed.isEmpty())
        return;
    const quint64 generation = ++m_generation;
    m_searched = trimmed;
    m_status = Searching;
    m_errorDetail.clear();
    m_loadingMore = false;
    Q_EMIT changed();
    core::fireAndForget(runSearch(QPointer<ChatSearch>(this), generation, trimmed),
                        QStringLiteral("chat search"));
}

QCoro::Task<void> ChatSearch::runSearch(QPointer<ChatSearch> self, quint64 generation, QString keyword) {
    core::ImMessagePageQuery query;
    query.limit = SEARCH_PAGE_SIZE;
    auto task = self->m_env.searchService(self->m_conversationId, keyword, query);
    const auto page = co_await task;
    if (!self || self->m_generation != generation)
        co_return;
    if (!page.ok()) {
        self->m_errorDetail = searchErrorDetail(page.error());
        self->m_remote.clear();
        self->m_hasMore = false;
        self->m_cursor.reset();
        // When local hits exist, the failure is kept only as errorDetail and the status stays
        // Ready; because m_hasMore is now false, showRows shows every local hit.
        self->m_status = self->m_local.isEmpty() ? Error : Ready;
    } else {
        self->m_remote.clear();
        self->takePage(*page, false);
        self->m_status = Ready;
    }
    self->showRows();
    Q_EMIT self->changed();
}

void ChatSearch::loadMore() {
    if (m_searched.isEmpty() || !m_hasMore || !m_cursor || m_loadingMore || m_status != Ready)
        return;
    m_loadingMore = true;
    Q_EMIT changed();
    // m_generation is passed without a bump, so a new search or close() drops this page's answer.
    core::fireAndForget(runLoadMore(QPointer<ChatSearch>(this), m_generation, m_searched, *m_cursor),
                        QStringLiteral("chat search page"));
}

QCoro::Task<void> ChatSearch::runLoadMore(QPointer<ChatSearch> self, quint64 generation, QString keyword,
                                          double cursor) {
    core::ImMessagePageQuery query;
    query.limit = SEARCH_PAGE_SIZE;
    query.beforeSeq = cursor;
    auto task = self->m_env.searchService(self->m_conversationId, keyword, query);
    const auto page = co_await task;
    if (!self || self->m_generation != generation)
        co_return;
    // A failed page leaves hasMore and the cursor as they were, so loadMore can request the same
    // page again.
    self->m_loadingMore = false;
    if (page.ok()) {
        self->takePage(*page, true);
        self->showRows();
    }
    Q_EMIT self->changed();
}

void ChatSearch::takePage(const core::ImMessagePage& page, bool append) {
    if (!append)
        m_remote.clear();
    m_remote.append(page.items);
    m_hasMore = page.hasMore.value_or(false);
    m_cursor.reset();
    if (page.nextCursor) {
        bool ok = false;
        // The cursor arrives as text, e.g. "1200" becomes 1200.0; a missing or non-numeric cursor
        // ends paging by clearing m_hasMore.
        const double cursor = page.nextCursor->toDouble(&ok);
        if (ok)
            m_cursor = cursor;
    }
    if (!m_cursor)
        m_hasMore = false;
}

void ChatSearch::showRows() {
    QList<core::ImMessage> shown = m_remote;
    QSet<QString> ids;
    for (const core::ImMessage& m : std::as_const(m_remote))
        ids.insert(m.messageId);
    for (const core::ImMessage& m : std::as_const(m_local)) {
        // While more service pages remain, a local hit shows only once paging has reached its
        // sequence: with cursor 1200, a hit at 1500 shows and one at 900 waits. Before the service
        // answers (status Searching), every local hit shows.
        const bool reached = m_status != Ready || !m_hasMore || !m_cursor || m.conversationSeq >= *m_cursor;
        // Service results went into ids first, so a message found both ways appears once, as its
        // service copy.
        if (reached && !ids.contains(m.messageId)) {
            ids.insert(m.messageId);
            shown.append(m);
        }
    }
    shown = newestFirst(std::move(shown));
    const QList<SearchResultRow>& now = m_model.rows();
    // When the current rows are an unchanged prefix of the new list, only the new tail is built
    // and appended; any other change rebuilds all rows.
    const bool grows = shown.size() >= now.size() && sameMessages(now, shown, now.size());
    QList<SearchResultRow> rows;
    for (qsizetype i = grows ? now.size() : 0; i < shown.size(); ++i)
        rows.append(m_env.row(shown[i], m_searched, false));
    if (grows)
        m_model.append(std::move(rows));
    else
        m_model.replace(std::move(rows));
}

void ChatSearch::retry() {
    // Stopping the timer keeps a pending debounced search from running a second time after this
    // one.
    m_debounce.stop();
    search();
}

void ChatSearch::openResult(int row) {
    if (row < 0 || row >= m_model.count())
        return;
    const core::ImMessage& m = m_model.rows().at(row).message;
    m_env.openMessage(m_conversationId, m.conversationSeq, m_isGroup, true);
}

void ChatSearch::close() {
    m_debounce.stop();
    // Bumping the generation makes running searches and page loads drop their answers; the rows
    // and status stay as they were.
    ++m_generation;
    m_loadingMore = false;
}

} // namespace kiwa::messaging
