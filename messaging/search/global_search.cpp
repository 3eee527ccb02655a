/*
 * Answers every keystroke from the local index alone, across all chats (an empty conversation id),
 * and rebuilds the whole model each time; opening a row shows that row's own chat at its message
 * and emits opened.
 */
#include "global_search.h"

#include "messaging/search/search_environment.h"

namespace kiwa::messaging {

GlobalSearch::GlobalSearch(SearchEnvironment& env, QObject* parent)
    : QObject(parent)
    , m_env(env) {}

void GlobalSearch::setKeyword(const QString& keyword) {
    if (keyword == m_keyword)
        return;
    m_keyword = keyword;
    const QString trimmed = keyword.trimmed();
    QList<SearchResultRow> rows;
    // A blank keyword leaves the list empty; otherwise it holds at most GLOBAL_SEARCH_LIMIT hits.
    if (!trimmed.isEmpty()) {
        for (const core::ImMessage& m : m_env.searchLocal({trimmed, QString(), GLOBAL_SEARCH_LIMIT}))
            rows.append(m_env.row(m, trimmed, true));
    }
    m_model.replace(std::move(rows));
    Q_EMIT keywordChanged();
}

void GlobalSearch::openResult(int row) {
    if (row < 0 || row >= m_model.count())
        return;
    const SearchResultRow r = m_model.rows().at(row);
    m_env.openMessage(r.message.conversationId, r.message.conversationSeq, r.isGroup, false);
    Q_EMIT opened();
}

} // namespace kiwa::messaging
