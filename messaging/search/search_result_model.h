#pragma once

// The rows of a search view: the message found, with what its row shows already worked out (sender,
// time, the text split into highlighted stretches, and for a search across chats the chat's name).

#include "core/records.h"

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>

namespace kiwa::messaging {

struct SearchResultRow {
    core::ImMessage message;
    QString senderName;
    QString senderAvatar;
    QString timeText;
    QVariantList segments; // [{text, hit}]
    QString chatName;      // searches across chats only
    bool isGroup = true;
};

class SearchResultModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        ConversationIdRole,
        SeqRole,
        SenderNameRole,
        SenderAvatarRole,
        TimeTextRole,
        SegmentsRole,
        ChatNameRole,
        IsGroupRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<SearchResultRow>& rows() const { return m_rows; }
    void replace(QList<SearchResultRow> rows);
    void append(QList<SearchResultRow> rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<SearchResultRow> m_rows;
};

} // namespace kiwa::messaging
