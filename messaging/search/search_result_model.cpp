/*
 * Exposes search result rows to QML as a flat list, one role per field of SearchResultRow, under
 * the names given by roleNames. A new search swaps every row at once with a model reset; a further
 * page is added with a row insertion, so the view keeps its scroll position. Both emit
 * countChanged afterwards so the `count` property follows.
 */
#include "search_result_model.h"

namespace kiwa::messaging {

int SearchResultModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SearchResultRow& r = m_rows.at(index.row());
    switch (role) {
    case MessageIdRole:
        return r.message.messageId;
    case ConversationIdRole:
        return r.message.conversationId;
    case SeqRole:
        return r.message.conversationSeq;
    case SenderNameRole:
        return r.senderName;
    case SenderAvatarRole:
        return r.senderAvatar;
    case TimeTextRole:
        return r.timeText;
    case SegmentsRole:
        return r.segments;
    case ChatNameRole:
        return r.chatName;
    case IsGroupRole:
        return r.isGroup;
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultModel::roleNames() const {
    return {{MessageIdRole, "messageId"},
            {ConversationIdRole, "conversationId"},
            {SeqRole, "seq"},
            {SenderNameRole, "senderName"},
            {SenderAvatarRole, "senderAvatar"},
            {TimeTextRole, "timeText"},
            {SegmentsRole, "segments"},
            {ChatNameRole, "chatName"},
            {IsGroupRole, "isGroup"}};
}

// A reset rather than per-row signals, since the whole content changes. countChanged is emitted
// even when the count is unchanged.
void SearchResultModel::replace(QList<SearchResultRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT countChanged();
}

void SearchResultModel::append(QList<SearchResultRow> rows) {
    // Returns with no signals at all, because an insertion of zero rows would give an invalid
    // range (last before first).
    if (rows.isEmpty())
        return;
    // For example, 20 rows plus a page of 5 announces rows 20 to 24.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size() - 1));
    m_rows.append(std::move(rows));
    endInsertRows();
    Q_EMIT countChanged();
}

} // namespace kiwa::messaging
