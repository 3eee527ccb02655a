/*
 * Turns the list store's groups into the rows of the Messages tab and keeps those rows in step
 * without ever resetting the model. Each rebuild pass gives every card a unique key and reuses its
 * cached row unless the group, its server position, its archived flag or the text stamp changed.
 * Drafts are laid over a copy of the row and never cached. Active rows are put into display order,
 * and archived rows follow in server order. applyRows then diffs the result against the shown rows
 * in four steps: removals, moves, inserts, then data changes.
 */
#include "conversation_list_model.h"

#include "chat_draft_store.h"
#include "clock.h"
#include "conversations_store.h"
#include "message_time.h"

#include <algorithm>
#include <vector>

namespace kiwa::messaging {

namespace {

QString rowKind(const ConversationCardRow& row) {
    return row.archived ? QStringLiteral("archived") : QStringLiteral("active");
}

// The first character of a name, kept whole when it is a surrogate pair.
QString firstLetter(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Takes two units only when a high surrogate is followed by its partner, so an emoji's first
    // letter is not cut in half; a lone trailing high surrogate is returned alone.
    return trimmed.left(trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1);
}

// n is zero-based and counts only USER members in member order: for n = 1, the first user
// decrements n to 0 and the second user matches.
const core::ImParticipantItem* nthUser(const ConversationGroup& group, int n) {
    for (const core::ImParticipantItem& m : group.members) {
        if (m.participantType == PARTICIPANT_TYPE_USER && n-- == 0)
            return &m;
    }
    return nullptr;
}

const core::ImParticipantItem* agentOf(const ConversationGroup& group) {
    // Scans from the end, so with several AI_AGENT members the last one listed wins.
    for (auto it = group.members.crbegin(); it != group.members.crend(); ++it) {
        if (it->participantType == PARTICIPANT_TYPE_AI_AGENT)
            return &*it;
    }
    return nullptr;
}

// Longest strictly increasing subsequence of `seq`, as a membership mask.
std::vector<bool> longestIncreasingRun(const std::vector<int>& seq) {
    std::vector<std::size_t> tailIndex; // tailIndex[k]: index in seq ending a run of length k+1
    std::vector<std::ptrdiff_t> previous(seq.size(), -1);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        auto pos = std::lower_bound(tailIndex.begin(), tailIndex.end(), seq[i],
                                    [&seq](std::size_t index, int value) { return seq[index] < value; });
        const auto k = pos - tailIndex.begin();
        if (k > 0)
            previous[i] = std::ptrdiff_t(tailIndex[std::size_t(k - 1)]);
        if (pos == tailIndex.end())
            tailIndex.push_back(i);
        else
            *pos = i;
    }
    std::vector<bool> keep(seq.size(), false);
    // Walks the predecessor chain back from the end of the longest run; an empty seq leaves every
    // entry false.
    for (std::ptrdiff_t i = tailIndex.empty() ? -1 : std::ptrdiff_t(tailIndex.back()); i >= 0;
         i = previous[std::size_t(i)])
        keep[std::size_t(i)] = true;
    return keep;
}

} // namespace

IslandFace islandFaceOf(const ConversationGroup& g) {
    // The second USER member is taken as the partner; with fewer than two users the pending
    // avatar, if any, stands in.
    const core::ImParticipantItem* partner = nthUser(g, 1);
    const core::ImParticipantItem* agent = agentOf(g);
    IslandFace face;
    face.partnerAvatar =
        partner && partner->avatar ? *partner->avatar : g.pendingPartnerAvatar.value_or(QString());
    face.partnerInitial = partner ? firstLetter(partner->displayName.value_or(QString())) : QString();
    // True even when only pendingPartnerAvatar is set, so an unclaimed seat still draws a partner
    // slot.
    face.hasPartner = partner || g.pendingPartnerAvatar;
    face.agentAvatar = agent ? agent->avatar.value_or(QString()) : QString();
    return face;
}

// "Now" is read once here; time labels stay frozen until refreshNow or setNowMs moves it.
ConversationListModel::ConversationListModel(ConversationsStore& store, ChatDraftStore& drafts,
                                             core::TextLookup translate, core::Clock& clock, QString locale,
                                             QObject* parent)
    : QAbstractListModel(parent)
    , m_store(&store)
    , m_drafts(&drafts)
    , m_translate(std::move(translate))
    , m_clock(clock)
    , m_locale(std::move(locale))
    , m_nowMs(clock.now()) {
    m_draftPrefix = text(DRAFT_PREFIX_KEY);
    // Every store or draft change leads to a full rebuild; the per-card cache and the diff keep
    // that cheap and keep the view's signals small.
    connect(&store, &ConversationsStore::groupsChanged, this, &ConversationListModel::rebuild);
    connect(&store, &ConversationsStore::localBumpsChanged, this, &ConversationListModel::rebuild);
    connect(&drafts, &ChatDraftStore::draftChanged, this, &ConversationListModel::rebuild);
    rebuild();
}

QString ConversationListModel::text(QLatin1String key) const {
    // With no translator the key itself is shown, which keeps fallbacks visible instead of blank.
    return m_translate ? m_translate(QString(key), {}) : QString(key);
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {
        {RowKindRole, "rowKind"},
        {SpaceNoRole, "spaceNo"},
        {ConversationIdRole, "conversationId"},
        {ServerIndexRole, "serverIndex"},
        {AccentIndexRole, "accentIndex"},
        {TitleRole, "title"},
        {PartnerLeftRole, "partnerLeft"},
        {HasPartnerRole, "hasPartner"},
        {PartnerAvatarRole, "partnerAvatar"},
        {PartnerInitialRole, "partnerInitial"},
        {AgentAvatarRole, "agentAvatar"},
        {PreviewRole, "preview"},
        {DraftPrefixRole, "draftPrefix"},
        {DraftTextRole, "draftText"},
        {TimeLabelRole, "timeLabel"},
        {UnreadCountRole, "unreadCount"},
        {UnreadLabelRole, "unreadLabel"},
        {HasDirectAiRole, "hasDirectAi"},
        {DmConversationIdRole, "dmConversationId"},
        {DmTitleRole, "dmTitle"},
        {DmAvatarRole, "dmAvatar"},
        {DmPreviewRole, "dmPreview"},
        {DmDraftPrefixRole, "dmDraftPrefix"},
        {DmDraftTextRole, "dmDraftText"},
        {DmTimeLabelRole, "dmTimeLabel"},
        {DmUnreadCountRole, "dmUnreadCount"},
        {DmUnreadLabelRole, "dmUnreadLabel"},
        {HasUnreadRole, "hasUnread"},
    };
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes from other models, indexes out of range and indexes with a valid parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const ConversationCardRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return r.title;
    case RowKindRole:
        return rowKind(r);
    case SpaceNoRole:
        return r.spaceNo;
    case ConversationIdRole:
        return r.conversationId;
    case ServerIndexRole:
        return r.serverIndex;
    case AccentIndexRole:
        // The accent follows the server position rather than the display position, so a card keeps
        // its colour when activity reorders it.
        return r.serverIndex % 3;
    case PartnerLeftRole:
        return r.partnerLeft;
    case HasPartnerRole:
        return r.hasPartner;
    case PartnerAvatarRole:
        return r.partnerAvatar;
    case PartnerInitialRole:
        return r.partnerInitial;
    case AgentAvatarRole:
        return r.agentAvatar;
    case PreviewRole:
        return r.preview;
    case DraftPrefixRole:
        // The prefix lives on the model, not in the row, and is shown only while the row holds a
        // draft.
        return r.draftText.isEmpty() ? QString() : m_draftPrefix;
    case DraftTextRole:
        return r.draftText;
    case TimeLabelRole:
        return r.timeLabel;
    case UnreadCountRole:
        return r.unreadCount;
    case UnreadLabelRole:
        return unreadPillLabel(r.unreadCount);
    case HasDirectAiRole:
        return r.hasDirectAi;
    case DmConversationIdRole:
        return r.dmConversationId;
    case DmTitleRole:
        return r.dmTitle;
    case DmAvatarRole:
        return r.dmAvatar;
    case DmPreviewRole:
        return r.dmPreview;
    case DmDraftPrefixRole:
        return r.dmDraftText.isEmpty() ? QString() : m_draftPrefix;
    case DmDraftTextRole:
        return r.dmDraftText;
    case DmTimeLabelRole:
        return r.dmTimeLabel;
    case DmUnreadCountRole:
        return r.dmUnreadCount;
    case DmUnreadLabelRole:
        return unreadPillLabel(r.dmUnreadCount);
    case HasUnreadRole:
        return r.hasUnread();
    default:
        return QVariant();
    }
}

// A locale change makes every cached text stale through the stamp, so titles, previews and time
// labels are rebuilt for each card.
void ConversationListModel::setLocale(const QString& locale) {
    if (locale == m_locale)
        return;
    m_locale = locale;
    m_draftPrefix = text(DRAFT_PREFIX_KEY);
    ++m_textStamp;
    Q_EMIT localeChanged();
    rebuild();
    // The draft prefix is not part of a row's own data.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {DraftPrefixRole, DmDraftPrefixRole});
}

void ConversationListModel::refreshNow() {
    setNowMs(m_clock.now());
}

// Bumping the stamp forces each card's time labels to be recomputed against the new now.
void ConversationListModel::setNowMs(qint64 nowMs) {
    if (nowMs == m_nowMs)
        return;
    m_nowMs = nowMs;
    ++m_textStamp;
    Q_EMIT nowMsChanged();
    rebuild();
}

ConversationCardRow ConversationListModel::buildRow(const ConversationGroup& g, int serverIndex,
                                                    bool archived) const {
    ConversationCardRow r;
    r.archived = archived;
    r.serverIndex = serverIndex;
    r.spaceNo = g.spaceNo;
    r.conversationId = g.conversationId;
    const QString name = g.displayName.trimmed();
    r.unreadCount = g.unreadCount;
    // Archived rows get only a title, the raw preview and the unread count: no face, no time label
    // and no private row.
    if (archived) {
        r.title = name.isEmpty() ? text(ARCHIVED_TITLE_FALLBACK_KEY) : name;
        r.preview = g.lastMessagePreview.value_or(QString());
        return r;
    }
    r.title = name.isEmpty() ? text(GROUP_TITLE_FALLBACK_KEY) : name;
    r.partnerLeft = hasPartnerLeft(g);
    const IslandFace face = islandFaceOf(g);
    r.partnerAvatar = face.partnerAvatar;
    r.partnerInitial = face.partnerInitial;
    r.hasPartner = face.hasPartner;
    r.agentAvatar = face.agentAvatar;
    // The subtitle key is handed to localizePreview for it to use when the group has no preview of
    // its own.
    r.preview = localizePreview(g.lastMessagePreview, m_translate, QString(GROUP_SUBTITLE_KEY));
    r.timeLabel = messageTimeLabel(g.lastMessageAt, m_nowMs, m_locale);
    if (g.directAi) {
        r.hasDirectAi = true;
        r.dmConversationId = g.directAi->conversationId;
        const core::ImParticipantItem* agent = agentOf(g);
        const QString agentName = agent ? agent->displayName.value_or(QString()).trimmed() : QString();
        // The private row is titled with the agent's trimmed name, or with the fallback when no
        // agent is found or its name is blank.
        r.dmTitle = agentName.isEmpty() ? text(DM_TITLE_FALLBACK_KEY) : agentName;
        // The private row reuses the same agent avatar that badges the island.
        r.dmAvatar = r.agentAvatar;
        r.dmPreview = localizePreview(g.directAi->lastMessagePreview, m_translate, QString(DM_SUBTITLE_KEY));
        r.dmTimeLabel = messageTimeLabel(g.directAi->lastMessageAt, m_nowMs, m_locale);
        r.dmUnreadCount = g.directAi->unreadCount;
    }
    return r;
}

// Returns a reference into m_cache. A later insert can move entries, so callers copy what they
// need before calling again.
ConversationListModel::CachedCard& ConversationListModel::cachedCard(const QString& key,
                                                                     const ConversationGroup& group,
                                                                     int serverIndex, bool archived) {
    auto it = m_cache.find(key);
    // Reuse needs all four of these to match; ConversationGroup equality covers every server field
    // the row reads.
    const bool fresh = it != m_cache.end() && it->textStamp == m_textStamp &&
                       it->serverIndex == serverIndex && it->row.archived == archived && it->source == group;
    if (!fresh) {
        CachedCard card;
        card.source = group;
        card.serverIndex = serverIndex;
        card.textStamp = m_textStamp;
        // Archived cards are never sorted by activity, so they skip that computation.
        card.activityMs = archived ? 0 : groupActivityMs(group);
        card.row = buildRow(group, serverIndex, archived);
        card.row.key = key;
        it = m_cache.insert(key, std::move(card));
    }
    // Marks the entry as live in this pass; rebuild prunes entries left unmarked.
    it->seen = m_pass;
    return *it;
}

// Drafts are applied on each rebuild's copy, never cached, so typing a draft never invalidates
// cached texts. Archived rows never show drafts.
void ConversationListModel::applyDrafts(ConversationCardRow& row) const {
    if (row.archived || !m_drafts)
        return;
    const QHash<QString, QString>& drafts = m_drafts->byConversation();
    if (drafts.isEmpty())
        return;
    row.draftText = drafts.value(row.conversationId);
    if (row.hasDirectAi)
        row.dmDraftText = drafts.value(row.dmConversationId);
}

// Does nothing once the store has been destroyed, because m_store is a guarded pointer.
void ConversationListModel::rebuild() {
    if (!m_store)
        return;
    ++m_pass;
    const QList<ConversationGroup>& active = m_store->groups();
    const QList<ConversationGroup>& archived = m_store->archivedGroups();
    const LocalBumps& bumps = m_store->localBumps();

    QHash<QString, int> keyUses;
    // Repeated ids get a numbered suffix so each row key stays unique. Example: ids A, B, A give
    // keys A, B, A#1. The counter is shared with archived cards, so an archived card repeating an
    // active id is suffixed too.
    auto keyFor = [&keyUses](const QString& id) {
        const int uses = keyUses[id]++;
        return uses == 0 ? id : id + QLatin1Char('#') + QString::number(uses);
    };

    QList<ConversationCardRow> activeRows;
    QList<double> orderKeys;
    activeRows.reserve(active.size());
    orderKeys.reserve(active.size());
    for (qsizetype i = 0; i < active.size(); ++i) {
        const ConversationGroup& g = active[i];
        const CachedCard& card = cachedCard(keyFor(g.conversationId), g, int(i), false);
        activeRows.append(card.row);
        applyDrafts(activeRows.last());
        // The order key combines the cached activity time with any local send bump from the store,
        // so a message just sent moves its card up before the server reports it.
        orderKeys.append(groupOrderKey(card.activityMs, g, bumps));
    }

    QList<ConversationCardRow> desired;
    desired.reserve(active.size() + archived.size());
    // displayOrderByKeys yields indices into activeRows, so each row is moved out exactly once.
    for (qsizetype i : displayOrderByKeys(orderKeys))
        desired.append(std::move(activeRows[i]));
    for (qsizetype i = 0; i < archived.size(); ++i)
        desired.append(cachedCard(keyFor(archived[i].conversationId), archived[i], int(i), true).row);

    // Keys are unique, so each desired row marks exactly one entry; the cache can only be larger
    // when stale entries remain, and only then is it pruned.
    if (m_cache.size() > desired.size())
        m_cache.removeIf([pass = m_pass](const std::pair<const QString&, CachedCard&>& entry) {
            return entry.second.seen != pass;
        });

    applyRows(std::move(desired));
}

void ConversationListModel::applyRows(QList<ConversationCardRow> desired) {
    const int before = int(m_rows.size());
    // Going from no rows to some is one block insert; the diff path is only taken when rows are
    // already shown.
    if (m_rows.isEmpty()) {
        if (!desired.isEmpty()) {
            beginInsertRows(QModelIndex(), 0, int(desired.size()) - 1);
            m_rows = std::move(desired);
            endInsertRows();
        }
    } else {
        QHash<QString, int> desiredIndex;
        desiredIndex.reserve(desired.size());
        for (int i = 0; i < desired.size(); ++i)
            desiredIndex.insert(desired[i].key, i);
        // The order of these steps matters. Moves need only surviving rows, inserts need survivors
        // already in target order, and updateChanged needs both lists the same length and aligned
        // by index.
        removeMissing(desiredIndex);
        moveIntoOrder(desiredIndex);
        insertNew(desired);
        updateChanged(desired);
    }
    if (int(m_rows.size()) != before)
        Q_EMIT countChanged();
}

void ConversationListModel::removeMissing(const QHash<QString, int>& desiredIndex) {
    // Works from the back so earlier indices stay valid, and removes each run of missing rows as
    // one block. Example: rows [A,X,Y,B] with X and Y gone gives a single removal of rows 1 to 2.
    for (int end = int(m_rows.size()) - 1; end >= 0;) {
        if (desiredIndex.contains(m_rows[end].key)) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !desiredIndex.contains(m_rows[first - 1].key))
            --first;
        beginRemoveRows(QModelIndex(), first, end);
        m_rows.remove(first, end - first + 1);
        endRemoveRows();
        end = first - 1;
    }
}

// Rows on the longest run already in order stay put; every other row moves, one at a time in target
// order, to just after the row that precedes it there. A card that jumps to the top is one move.
void ConversationListModel::moveIntoOrder(const QHash<QString, int>& desiredIndex) {
    std::vector<int> target(std::size_t(m_rows.size()));
    // Every surviving key is in desiredIndex, so value() never falls back to 0 here. Targets are
    // distinct but may have gaps where new cards will be inserted.
    for (std::size_t i = 0; i < target.size(); ++i)
        target[i] = desiredIndex.value(m_rows[qsizetype(i)].key);
    const std::vector<bool> inOrder = longestIncreasingRun(target);
    std::vector<int> movers;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (!inOrder[i])
            movers.push_back(target[i]);
    }
    // Movers go in ascending target order, so each one's predecessor is either a row on the kept
    // run or a mover already placed.
    std::sort(movers.begin(), movers.end());
    for (int wanted : movers) {
        int from = -1;
        int predecessor = -1; // position of the row with the largest target below `wanted`
        int predecessorTarget = -1;
        for (int i = 0; i < int(target.size()); ++i) {
            const int t = target[std::size_t(i)];
            if (t == wanted)
                from = i;
            else if (t < wanted && t > predecessorTarget) {
                predecessorTarget = t;
                predecessor = i;
            }
        }
        // Example: rows [B,C,A] with targets [1,2,0]. The kept run is B,C; A has no predecessor,
        // so destination is 0 and from is 2, giving one move and rows [A,B,C].
        const int destination = predecessor + 1; // in the numbering before the move
        // Both cases leave the row where it is, and beginMoveRows rejects them.
        if (destination == from || destination == from + 1)
            continue;
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination);
        // Moving down, removing the row at from shifts the destination back by one in the list's
        // own numbering.
        const int to = destination > from ? destination - 1 : destination;
        m_rows.move(from, to);
        const int moved = target[std::size_t(from)];
        // target is kept in step with m_rows so later movers find their current positions.
        target.erase(target.begin() + from);
        target.insert(target.begin() + to, moved);
        endMoveRows();
    }
}

// After the moves the rows present are in target order, so every mismatch is a new card.
void ConversationListModel::insertNew(const QList<ConversationCardRow>& desired) {
    // Each run of new cards is inserted as one block that ends just before the next surviving key,
    // or at the end once no survivors remain. Example: rows [A,C] and desired [A,B,D,C,E] give two
    // inserts: rows 1 to 2, then row 4.
    for (int i = 0; i < desired.size();) {
        if (i < m_rows.size() && m_rows[i].key == desired[i].key) {
            ++i;
            continue;
        }
        const bool existingFollows = i < m_rows.size();
        const QString nextExisting = existingFollows ? m_rows[i].key : QString();
        int end = i;
        while (end + 1 < desired.size() && (!existingFollows || desired[end + 1].key != nextExisting))
            ++end;
        beginInsertRows(QModelIndex(), i, end);
        for (int k = i; k <= end; ++k)
            m_rows.insert(k, desired[k]);
        endInsertRows();
        i = end + 1;
    }
}

void ConversationListModel::updateChanged(const QList<ConversationCardRow>& desired) {
    for (int i = 0; i < m_rows.size();) {
        // Uses whole-row equality, drafts included, so a draft edit alone is reported; each run of
        // changed rows becomes one dataChanged that covers all roles.
        if (m_rows[i] == desired[i]) {
            ++i;
            continue;
        }
        int end = i;
        m_rows[i] = desired[i];
        while (end + 1 < m_rows.size() && !(m_rows[end + 1] == desired[end + 1])) {
            ++end;
            m_rows[end] = desired[end];
        }
        Q_EMIT dataChanged(index(i), index(end));
        i = end + 1;
    }
}

int ConversationListModel::locateNextUnread() {
    // Ids are collected in display order; hasUnread already leaves archived rows out.
    QStringList unread;
    for (const ConversationCardRow& r : m_rows) {
        if (r.hasUnread())
            unread.append(r.conversationId);
    }
    const std::optional<QString> next = nextLocateUnreadTarget(unread, m_lastLocated);
    // The target is remembered even when it is empty, so the next call starts the cycle afresh.
    m_lastLocated = next;
    int row = -1;
    if (next) {
        for (int i = 0; i < m_rows.size() && row < 0; ++i) {
            // Matches only active rows, because an archived card can share the conversation id.
            if (!m_rows[i].archived && m_rows[i].conversationId == *next)
                row = i;
        }
    }
    Q_EMIT locateRequested(row);
    return row;
}

} // namespace kiwa::messaging
