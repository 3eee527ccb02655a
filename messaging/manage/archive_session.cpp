#include "messaging/manage/archive_session.h"

#include "core/fire_and_forget.h"
#include "core/friend/friend_api.h"
#include "core/navigation.h"
#include "core/session/client_session.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/manage/manage_context.h"
#include "messaging/manage/manage_rules.h"

#include <algorithm>

namespace kiwa::messaging::manage {

using namespace Qt::StringLiterals;

// ---- Model -------------------------------------------------------------------------------------

ArchiveMessageModel::ArchiveMessageModel(QString unsupportedText, QObject* parent)
    : QAbstractListModel(parent)
    , m_unsupported(std::move(unsupportedText)) {}

int ArchiveMessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariantMap ArchiveMessageModel::rowAt(int row) const {
    if (row < 0 || row >= m_messages.size())
        return {};
    return archiveRow(m_messages.at(row), row > 0 ? &m_messages.at(row - 1) : nullptr, m_unsupported);
}

QVariant ArchiveMessageModel::data(const QModelIndex& index, int role) const {
    const QByteArray name = roleNames().value(role);
    if (!index.isValid() || name.isEmpty())
        return {};
    const QVariant value = rowAt(index.row()).value(QString::fromLatin1(name));
    if (value.isValid())
        return value;
    // Every row answers every role: a picture's size is 0 and a text is "" where the kind has none.
    const bool number = role == SeqRole || role == ImageWidthRole || role == ImageHeightRole;
    return number ? QVariant(0.0) : QVariant(QString());
}

QHash<int, QByteArray> ArchiveMessageModel::roleNames() const {
    return {{SeqRole, "seq"},
            {KindRole, "kind"},
            {TextRole, "text"},
            {ImageUrlRole, "imageUrl"},
            {ImageWidthRole, "imageWidth"},
            {ImageHeightRole, "imageHeight"},
            {TimeRole, "time"},
            {DateLineRole, "dateLine"}};
}

void ArchiveMessageModel::replace(QList<core::ImMessage> oldestFirst) {
    beginResetModel();
    m_messages = std::move(oldestFirst);
    endResetModel();
    Q_EMIT countChanged();
}

void ArchiveMessageModel::prepend(QList<core::ImMessage> oldestFirst) {
    if (oldestFirst.isEmpty())
        return;
    const int added = int(oldestFirst.size());
    beginInsertRows({}, 0, added - 1);
    oldestFirst.append(m_messages);
    m_messages = std::move(oldestFirst);
    endInsertRows();
    // The row that was first may lose its date line now that its day starts above it.
    if (added < m_messages.size())
        Q_EMIT dataChanged(index(added), index(added), {DateLineRole});
    Q_EMIT countChanged();
}

// ---- Session -----------------------------------------------------------------------------------

ArchiveSession::ArchiveSession(ManageContext& context, QString spaceNo, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_spaceNo(std::move(spaceNo))
    , m_model(context.text(u"archive.unsupported"_s)) {
    connect(context.deps().conversations, &ConversationsStore::groupsChanged, this,
            &ArchiveSession::titleChanged);
    if (!m_spaceNo.isEmpty())
        reload();
}

QString ArchiveSession::title() const {
    for (const ConversationGroup& g : m_context.deps().conversations->archivedGroups())
        if (g.spaceNo == m_spaceNo && !g.displayName.isEmpty())
            return g.displayName;
    return m_context.text(u"archive.title"_s);
}

void ArchiveSession::reload() {
    m_mode = Mode::Browse;
    m_loading = true;
    m_failed = false;
    m_loadingOlder = false;
    Q_EMIT changed();
    runPage(QPointer<ArchiveSession>(this), ++m_generation, std::nullopt);
}

void ArchiveSession::loadOlder() {
    if (m_mode != Mode::Browse || m_loading || m_loadingOlder || !m_hasMore || !m_cursor)
        return;
    m_loadingOlder = true;
    runPage(QPointer<ArchiveSession>(this), m_generation, m_cursor);
}

QCoro::Task<void> ArchiveSession::runPage(QPointer<ArchiveSession> self, quint64 generation,
                                          std::optional<double> before) {
    core::HttpClient& http = self->m_context.deps().session->http();
    const auto page =
        co_await core::callFriendArchiveMessages(http, self->m_spaceNo, before, ARCHIVE_PAGE_SIZE);
    if (!self || generation != self->m_generation || self->m_mode != Mode::Browse)
        co_return;
    const bool older = before.has_value();
    if (older)
        self->m_loadingOlder = false;
    else
        self->m_loading = false;
    if (!page.ok()) {
        if (!older)
            self->m_failed = true; // an older page failing stays silent
        Q_EMIT self->changed();
        co_return;
    }
    QList<core::ImMessage> items = page->items;
    std::reverse(items.begin(), items.end()); // the archive answers newest first
    self->m_hasMore = page->hasMore == true;
    if (!items.isEmpty())
        self->m_cursor = items.first().conversationSeq;
    if (older) {
        self->m_model.prepend(items);
        Q_EMIT self->olderLoaded(int(items.size()));
    } else {
        self->m_model.replace(items);
        Q_EMIT self->positionAt(self->m_model.count() - 1);
    }
    Q_EMIT self->changed();
}

void ArchiveSession::startSearch() {
    m_mode = Mode::Search;
    m_searchText.clear();
    m_results.clear();
    m_searched = false;
    Q_EMIT changed();
}

void ArchiveSession::closeSearch() {
    ++m_searchGeneration;
    m_searchText.clear();
    m_results.clear();
    m_searched = false;
    if (m_mode == Mode::Search) {
        m_mode = Mode::Browse;
        Q_EMIT changed();
    }
}

void ArchiveSession::search(const QString& text) {
    const QString keyword = text.trimmed();
    m_searchText = keyword;
    m_results.clear();
    m_searched = false;
    const quint64 generation = ++m_searchGeneration;
    Q_EMIT changed();
    if (!keyword.isEmpty())
        runSearch(QPointer<ArchiveSession>(this), generation, keyword);
}

QVariantMap ArchiveSession::resultRow(const core::ImMessage& message) const {
    const QDateTime at = messageLocalTime(message);
    return {{u"seq"_s, message.conversationSeq},
            {u"preview"_s, message.displayTextPreview.value_or(QString())},
            {u"when"_s, at.isValid() ? at.toString(u"yyyy-MM-dd HH:mm"_s) : QString()}};
}

QCoro::Task<void> ArchiveSession::runSearch(QPointer<ArchiveSession> self, quint64 generation,
                                            QString keyword) {
    core::HttpClient& http = self->m_context.deps().session->http();
    const auto page = co_await core::callFriendArchiveSearch(http, self->m_spaceNo, keyword, std::nullopt,
                                                             ARCHIVE_SEARCH_PAGE_SIZE);
    if (!self || generation != self->m_searchGeneration)
        co_return;
    self->m_results.clear();
    if (page.ok()) // a failure shows no results
        for (const core::ImMessage& m : page->items)
            self->m_results.append(self->resultRow(m));
    self->m_searched = true;
    Q_EMIT self->changed();
}

void ArchiveSession::openResult(double seq) {
    runAround(QPointer<ArchiveSession>(this), ++m_generation, seq);
}

QCoro::Task<void> ArchiveSession::runAround(QPointer<ArchiveSession> self, quint64 generation, double seq) {
    core::HttpClient& http = self->m_context.deps().session->http();
    const auto page =
        co_await core::callFriendArchiveAround(http, self->m_spaceNo, seq, ARCHIVE_AROUND_LIMIT);
    if (!self || generation != self->m_generation || !page.ok())
        co_return; // a failure leaves the list as it was
    self->m_mode = Mode::Anchor;
    self->m_loading = false;
    self->m_loadingOlder = false;
    self->m_failed = false;
    self->m_hasMore = false;
    self->m_model.replace(page->items);
    int row = 0;
    for (int i = 0; i < page->items.size(); ++i)
        if (page->items.at(i).conversationSeq == seq)
            row = i;
    Q_EMIT self->changed();
    Q_EMIT self->positionAt(row);
}

void ArchiveSession::remove() {
    if (m_removing)
        return;
    m_removing = true;
    Q_EMIT changed();
    runRemove(QPointer<ArchiveSession>(this));
}

QCoro::Task<void> ArchiveSession::runRemove(QPointer<ArchiveSession> self) {
    const ManageDeps deps = self->m_context.deps();
    const auto result = co_await core::callFriendArchiveRemove(deps.session->http(), self->m_spaceNo);
    if (result.ok())
        core::fireAndForget(deps.conversations->syncLatest(), u"island list after an archive removal"_s);
    if (!self)
        co_return;
    self->m_removing = false;
    Q_EMIT self->changed();
    if (!result.ok()) {
        self->m_context.showNotice(self->m_context.text(u"archive.removeFailed"_s));
        co_return;
    }
    deps.navigator->back();
}

} // namespace kiwa::messaging::manage
