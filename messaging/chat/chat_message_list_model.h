#pragma once

// The rows of one open chat, oldest first: the session's visible messages, then its pending items in
// the order they were created. Each update is diffed by row key (the message id, or the client message
// id of a pending item) into single-row inserts, removes and dataChanged, so the list view keeps its
// scroll position and delegates when a push arrives, an older page lands on top or a pending row turns
// into its confirmed message. The model resets only never: the first fill is one insert.
//
// What a row holds is named by content (text, sender, quote, payload) so richer row rendering can add
// roles without renaming these.

#include "core/records.h"
#include "messaging/chat/pending_item.h"
#include "messaging/conversations/conversation_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace kiwa::messaging {

inline constexpr QLatin1String CHAT_ROW_MESSAGE{"message"};
inline constexpr QLatin1String CHAT_ROW_SYSTEM{"system"}; // recall notices, system senders

struct ChatMessageRow {
    QString key;
    QString rowKind;         // CHAT_ROW_MESSAGE or CHAT_ROW_SYSTEM
    QString messageId;       // "" for pending rows
    QString clientMessageId; // pending rows only
    double seq = 0;
    QString senderParticipantId;
    QString senderName; // "" for the user's own rows
    bool isMine = false;
    bool isAgent = false;
    QString messageType;
    QString text;
    QString displayStatus;
    QString timeText;
    qint64 sentAtMs = 0; // serverReceivedAt in epoch ms, 0 when unknown
    bool pending = false;
    bool failed = false;
    QString uploadState; // pending images and voice
    bool hasQuote = false;
    QString quoteSenderName, quoteText;
    QJsonObject payload;

    bool operator==(const ChatMessageRow&) const = default;
};

// Who is in the chat and how rows are labelled.
struct ChatRowContext {
    QList<core::ImParticipantItem> participants;
    QString myParticipantId;
    QString agentName;        // the conversation list's name for the agent; "" when it has none
    bool privateChat = false; // the private agent chat shows no one but the user and the agent
    qint64 nowMs = 0;         // time labels are relative to this
    QString locale = QStringLiteral("zh-CN");
};

// The name a participant goes by in the chat; `agentName` (from the conversation list) wins for the
// agent. A null participant is an unknown sender.
QString chatParticipantName(const core::ImParticipantItem* participant, const QString& agentName,
                            const TranslateFn& translate);

class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        RowKindRole,
        MessageIdRole,
        ClientMessageIdRole,
        SeqRole,
        SenderParticipantIdRole,
        SenderNameRole,
        IsMineRole,
        IsAgentRole,
        MessageTypeRole,
        TextRole,
        DisplayStatusRole,
        TimeTextRole,
        SentAtMsRole,
        PendingRole,
        FailedRole,
        UploadStateRole,
        HasQuoteRole,
        QuoteSenderNameRole,
        QuoteTextRole,
        PayloadRole, // the message's displayPayload as a map
    };
    Q_ENUM(Role)

    explicit ChatMessageListModel(TranslateFn translate, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const ChatMessageRow& row(int i) const { return m_rows[i]; }
    // -1 when absent.
    Q_INVOKABLE int indexOfKey(const QString& key) const;
    Q_INVOKABLE int indexOfSeq(double seq) const;
    // For the view: the row's key ("" out of range) and whether it is a pending row of the user.
    Q_INVOKABLE QString keyAt(int row) const;
    Q_INVOKABLE bool pendingAt(int row) const;

    // Brings the rows in line with what the session shows.
    void update(const QList<core::ImMessage>& messages, const QList<PendingItem>& pending,
                const ChatRowContext& context);
    // Drops every row (the chat switched to another conversation).
    void clear();

Q_SIGNALS:
    void countChanged();

private:
    QList<ChatMessageRow> buildRows(const QList<core::ImMessage>& messages, const QList<PendingItem>& pending,
                                    const ChatRowContext& context);
    ChatMessageRow messageRow(const core::ImMessage& message, const ChatRowContext& context,
                              const QHash<QString, const core::ImParticipantItem*>& byId);
    ChatMessageRow pendingRow(const PendingItem& item) const;
    QString quoteText(const core::ImQuotedMessage& quote) const;
    const QPair<qint64, QString>& timeOf(const QString& serverReceivedAt, const ChatRowContext& context);
    void applyRows(QList<ChatMessageRow> desired);
    QString text(QLatin1String key, const QVariantMap& params = {}) const;

    TranslateFn m_translate;
    QList<ChatMessageRow> m_rows;
    // Parsed times and labels by server text, valid for one minute and locale.
    QHash<QString, QPair<qint64, QString>> m_times;
    qint64 m_timesNow = -1;
    QString m_timesLocale;
};

} // namespace kiwa::messaging
