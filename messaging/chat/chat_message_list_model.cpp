#include "chat_message_list_model.h"

#include "core/message_payload.h"
#include "core/server_time.h"
#include "messaging/conversations/message_time.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kiwa::messaging {

namespace {

const QLatin1String RECALLED{"RECALLED"};

QString trimmed(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

QString pendingMessageType(const QString& kind) {
    if (kind == PENDING_IMAGE)
        return QString(core::IM_IMAGE_MESSAGE_TYPE);
    if (kind == PENDING_VOICE)
        return QString(core::IM_VOICE_MESSAGE_TYPE);
    if (kind == PENDING_STICKER)
        return QString(core::IM_STICKER_MESSAGE_TYPE);
    return QString(core::IM_TEXT_MESSAGE_TYPE);
}

// Marks the positions of one longest strictly increasing subsequence of `values` (-1 entries never
// take part). Rows on it keep their place; every other row is removed and inserted again.
std::vector<bool> longestIncreasingRun(const std::vector<int>& values) {
    std::vector<int> tailValue, tailIndex;
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        const int v = values[std::size_t(i)];
        if (v < 0)
            continue;
        const auto at = std::lower_bound(tailValue.begin(), tailValue.end(), v);
        const auto length = std::size_t(at - tailValue.begin());
        if (length > 0)
            previous[std::size_t(i)] = tailIndex[length - 1];
        if (at == tailValue.end()) {
            tailValue.push_back(v);
            tailIndex.push_back(i);
        } else {
            *at = v;
            tailIndex[length] = i;
        }
    }
    std::vector<bool> keep(values.size(), false);
    for (int i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[std::size_t(i)])
        keep[std::size_t(i)] = true;
    return keep;
}

} // namespace

QString chatParticipantName(const core::ImParticipantItem* participant, const QString& agentName,
                            const TranslateFn& translate) {
    if (!participant)
        return translate(QStringLiteral("chat.memberFallback"), {});
    if (participant->participantType == island::PARTICIPANT_TYPE_AI_AGENT) {
        if (!agentName.trimmed().isEmpty())
            return agentName.trimmed();
        const QString own = trimmed(participant->displayName);
        return own.isEmpty() ? translate(QStringLiteral("group.mascotName"), {}) : own;
    }
    if (participant->participantType == QLatin1String("SYSTEM"))
        return translate(QStringLiteral("chat.systemFallback"), {});
    if (const QString own = trimmed(participant->displayName); !own.isEmpty())
        return own;
    if (const QString number = trimmed(participant->personNo); !number.isEmpty())
        return number;
    return translate(QStringLiteral("chat.memberFallback"), {});
}

ChatMessageListModel::ChatMessageListModel(TranslateFn translate, QObject* parent)
    : QAbstractListModel(parent)
    , m_translate(std::move(translate)) {}

int ChatMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatMessageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessageRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return r.text;
    case KeyRole:
        return r.key;
    case RowKindRole:
        return r.rowKind;
    case MessageIdRole:
        return r.messageId;
    case ClientMessageIdRole:
        return r.clientMessageId;
    case SeqRole:
        return r.seq;
    case SenderParticipantIdRole:
        return r.senderParticipantId;
    case SenderNameRole:
        return r.senderName;
    case IsMineRole:
        return r.isMine;
    case IsAgentRole:
        return r.isAgent;
    case MessageTypeRole:
        return r.messageType;
    case DisplayStatusRole:
        return r.displayStatus;
    case TimeTextRole:
        return r.timeText;
    case SentAtMsRole:
        return double(r.sentAtMs);
    case PendingRole:
        return r.pending;
    case FailedRole:
        return r.failed;
    case UploadStateRole:
        return r.uploadState;
    case HasQuoteRole:
        return r.hasQuote;
    case QuoteSenderNameRole:
        return r.quoteSenderName;
    case QuoteTextRole:
        return r.quoteText;
    case PayloadRole:
        return r.payload.toVariantMap();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const {
    return {{KeyRole, "key"},
            {RowKindRole, "rowKind"},
            {MessageIdRole, "messageId"},
            {ClientMessageIdRole, "clientMessageId"},
            {SeqRole, "seq"},
            {SenderParticipantIdRole, "senderParticipantId"},
            {SenderNameRole, "senderName"},
            {IsMineRole, "isMine"},
            {IsAgentRole, "isAgent"},
            {MessageTypeRole, "messageType"},
            {TextRole, "text"},
            {DisplayStatusRole, "displayStatus"},
            {TimeTextRole, "timeText"},
            {SentAtMsRole, "sentAtMs"},
            {PendingRole, "pending"},
            {FailedRole, "failed"},
            {UploadStateRole, "uploadState"},
            {HasQuoteRole, "hasQuote"},
            {QuoteSenderNameRole, "quoteSenderName"},
            {QuoteTextRole, "quoteText"},
            {PayloadRole, "payload"}};
}

int ChatMessageListModel::indexOfKey(const QString& key) const {
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (m_rows[i].key == key)
            return i;
    }
    return -1;
}

int ChatMessageListModel::indexOfSeq(double seq) const {
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!m_rows[i].pending && m_rows[i].seq == seq)
            return i;
    }
    return -1;
}

QString ChatMessageListModel::keyAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].key : QString();
}

bool ChatMessageListModel::pendingAt(int row) const {
    return row >= 0 && row < m_rows.size() && m_rows[row].pending;
}

void ChatMessageListModel::update(const QList<core::ImMessage>& messages, const QList<PendingItem>& pending,
                                  const ChatRowContext& context) {
    applyRows(buildRows(messages, pending, context));
}

void ChatMessageListModel::clear() {
    applyRows({});
}

QString ChatMessageListModel::text(QLatin1String key, const QVariantMap& params) const {
    return m_translate ? m_translate(QString(key), params) : QString(key);
}

const QPair<qint64, QString>& ChatMessageListModel::timeOf(const QString& serverReceivedAt,
                                                           const ChatRowContext& context) {
    if (m_timesNow != context.nowMs || m_timesLocale != context.locale) {
        m_times.clear();
        m_timesNow = context.nowMs;
        m_timesLocale = context.locale;
    }
    auto found = m_times.find(serverReceivedAt);
    if (found != m_times.end())
        return *found;
    const double ms = core::parseServerTimestampMs(serverReceivedAt);
    QPair<qint64, QString> value{0, QString()};
    if (!std::isnan(ms)) {
        value.first = qint64(ms);
        value.second = formatMessageTime(QDateTime::fromMSecsSinceEpoch(value.first),
                                         QDateTime::fromMSecsSinceEpoch(context.nowMs), context.locale);
    }
    return *m_times.insert(serverReceivedAt, value);
}

QList<ChatMessageRow> ChatMessageListModel::buildRows(const QList<core::ImMessage>& messages,
                                                      const QList<PendingItem>& pending,
                                                      const ChatRowContext& context) {
    QHash<QString, const core::ImParticipantItem*> byId;
    byId.reserve(context.participants.size());
    for (const core::ImParticipantItem& p : context.participants)
        byId.insert(p.participantId, &p);

    QList<ChatMessageRow> rows;
    rows.reserve(messages.size() + pending.size());
    QSet<QString> keys;
    keys.reserve(messages.size() + pending.size());
    for (const core::ImMessage& message : messages) {
        if (message.messageType == core::IM_SYSTEM_EVENT_MESSAGE_TYPE || keys.contains(message.messageId))
            continue;
        const core::ImParticipantItem* sender =
            message.senderParticipantId ? byId.value(*message.senderParticipantId) : nullptr;
        const bool fromAgent = sender && sender->participantType == island::PARTICIPANT_TYPE_AI_AGENT;
        // The agent answers "[skip]" when it chooses to stay quiet: nothing to show.
        if (fromAgent && core::messageText(message).trimmed() == QLatin1String("[skip]"))
            continue;
        ChatMessageRow row = messageRow(message, context, byId);
        // The private agent chat is the user and the agent only, whatever else arrives.
        if (context.privateChat && row.rowKind == CHAT_ROW_MESSAGE && !row.isMine && !row.isAgent)
            continue;
        keys.insert(row.key);
        rows.append(std::move(row));
    }
    for (const PendingItem& item : pending) {
        if (keys.contains(item.clientMessageId))
            continue;
        keys.insert(item.clientMessageId);
        rows.append(pendingRow(item));
    }
    return rows;
}

ChatMessageRow ChatMessageListModel::messageRow(const core::ImMessage& message, const ChatRowContext& context,
                                                const QHash<QString, const core::ImParticipantItem*>& byId) {
    ChatMessageRow row;
    row.key = message.messageId;
    row.messageId = message.messageId;
    row.seq = message.conversationSeq;
    row.senderParticipantId = message.senderParticipantId.value_or(QString());
    const core::ImParticipantItem* sender = byId.value(row.senderParticipantId);
    row.isMine = !context.myParticipantId.isEmpty() && row.senderParticipantId == context.myParticipantId;
    row.isAgent = sender && sender->participantType == island::PARTICIPANT_TYPE_AI_AGENT;
    row.messageType = message.messageType;
    row.displayStatus = message.displayStatus.value_or(QString());
    if (message.serverReceivedAt) {
        const auto& [ms, label] = timeOf(*message.serverReceivedAt, context);
        row.sentAtMs = ms;
        row.timeText = label;
    }
    const QString name = chatParticipantName(sender, context.agentName, m_translate);
    row.senderName = row.isMine ? QString() : name;
    row.payload = message.displayPayload.value_or(QJsonObject());

    if (row.displayStatus == RECALLED) {
        row.rowKind = QString(CHAT_ROW_SYSTEM);
        row.text = row.isMine ? text(QLatin1String("chat.recalledByMe"))
                              : text(QLatin1String("chat.recalledByOther"), {{QStringLiteral("name"), name}});
        return row;
    }
    if (sender && sender->participantType == QLatin1String("SYSTEM")) {
        row.rowKind = QString(CHAT_ROW_SYSTEM);
        row.text = core::messageText(message);
        return row;
    }
    row.rowKind = QString(CHAT_ROW_MESSAGE);
    const bool media = message.messageType == core::IM_IMAGE_MESSAGE_TYPE ||
                       message.messageType == core::IM_VOICE_MESSAGE_TYPE ||
                       message.messageType == core::IM_STICKER_MESSAGE_TYPE;
    if (!media) {
        row.text = core::messageText(message);
        if (row.text.isEmpty() && message.messageType == core::IM_CARD_MESSAGE_TYPE)
            row.text = text(QLatin1String("chat.card.fallback"));
    }
    if (message.quotedMessage) {
        row.hasQuote = true;
        const core::ImQuotedMessage& quote = *message.quotedMessage;
        const core::ImParticipantItem* quoted =
            quote.senderParticipantId ? byId.value(*quote.senderParticipantId) : nullptr;
        const QString quotedName = trimmed(quote.senderDisplayName);
        row.quoteSenderName = quoted ? chatParticipantName(quoted, context.agentName, m_translate)
                              : quotedName.isEmpty() ? text(QLatin1String("chat.memberFallback"))
                                                     : quotedName;
        row.quoteText = quoteText(quote);
    }
    return row;
}

// The line under a quoted sender: the state's notice, the preview, or the type's label.
QString ChatMessageListModel::quoteText(const core::ImQuotedMessage& quote) const {
    if (quote.quoteState == QLatin1String("RECALLED"))
        return text(QLatin1String("chat.quoteRecalled"));
    if (quote.quoteState == QLatin1String("UNAVAILABLE"))
        return text(QLatin1String("chat.quoteUnavailable"));
    const QString type = quote.messageType.value_or(QString());
    if (type == core::IM_STICKER_MESSAGE_TYPE)
        return text(QLatin1String("chat.quotePreviewSticker"));
    const QString preview = quote.contentPreview.value_or(QString());
    if (!preview.isEmpty() && !isTypePlaceholderPreview(type, preview))
        return preview;
    if (type == core::IM_IMAGE_MESSAGE_TYPE)
        return text(QLatin1String("chat.quotePreviewImage"));
    if (type == core::IM_VOICE_MESSAGE_TYPE)
        return text(QLatin1String("chat.quotePreviewVoice"));
    if (type == core::IM_CARD_MESSAGE_TYPE)
        return text(QLatin1String("chat.quotePreviewCard"));
    return QString();
}

ChatMessageRow ChatMessageListModel::pendingRow(const PendingItem& item) const {
    ChatMessageRow row;
    row.key = item.clientMessageId;
    row.rowKind = QString(CHAT_ROW_MESSAGE);
    row.clientMessageId = item.clientMessageId;
    row.isMine = true;
    row.pending = true;
    row.messageType = pendingMessageType(item.kind);
    row.text = item.kind == PENDING_TEXT ? item.text : QString();
    row.failed = item.isFailed();
    row.uploadState = item.uploadState;
    if (item.quotedMessage) {
        row.hasQuote = true;
        row.quoteSenderName = trimmed(item.quotedMessage->senderDisplayName);
        row.quoteText = quoteText(*item.quotedMessage);
    }
    if (item.kind == PENDING_IMAGE || item.kind == PENDING_VOICE) {
        row.payload.insert(QStringLiteral("localUri"), item.localUri);
        row.payload.insert(QStringLiteral("width"), item.width);
        row.payload.insert(QStringLiteral("height"), item.height);
        row.payload.insert(QStringLiteral("durationMs"), item.durationMs);
    } else if (item.kind == PENDING_STICKER) {
        row.payload.insert(QStringLiteral("memeId"), double(item.memeId));
        row.payload.insert(QStringLiteral("url"), item.url);
        row.payload.insert(QStringLiteral("source"), item.source);
        row.payload.insert(QStringLiteral("cacheKey"), item.cacheKey);
    }
    return row;
}

void ChatMessageListModel::applyRows(QList<ChatMessageRow> desired) {
    const int before = int(m_rows.size());
    if (m_rows.isEmpty()) {
        if (!desired.isEmpty()) {
            beginInsertRows(QModelIndex(), 0, int(desired.size()) - 1);
            m_rows = std::move(desired);
            endInsertRows();
        }
        if (int(m_rows.size()) != before)
            Q_EMIT countChanged();
        return;
    }

    QHash<QString, int> desiredIndex;
    desiredIndex.reserve(desired.size());
    for (int i = 0; i < desired.size(); ++i)
        desiredIndex.insert(desired[i].key, i);

    // Removes: rows that went, and the few that changed place (they come back as inserts).
    std::vector<int> target(std::size_t(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i)
        target[std::size_t(i)] = desiredIndex.value(m_rows[i].key, -1);
    const std::vector<bool> stays = longestIncreasingRun(target);
    for (int end = int(m_rows.size()) - 1; end >= 0;) {
        if (stays[std::size_t(end)]) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !stays[std::size_t(first - 1)])
            --first;
        beginRemoveRows(QModelIndex(), first, end);
        m_rows.remove(first, end - first + 1);
        endRemoveRows();
        end = first - 1;
    }

    // Inserts: what remains is in desired order, so every mismatch starts a run of new rows.
    for (int i = 0; i < desired.size();) {
        if (i < m_rows.size() && m_rows[i].key == desired[i].key) {
            ++i;
            continue;
        }
        const QString nextExisting = i < m_rows.size() ? m_rows[i].key : QString();
        int end = i;
        while (end + 1 < desired.size() && (nextExisting.isNull() || desired[end + 1].key != nextExisting))
            ++end;
        beginInsertRows(QModelIndex(), i, end);
        for (int k = i; k <= end; ++k)
            m_rows.insert(k, desired[k]);
        endInsertRows();
        i = end + 1;
    }

    // Changes in place.
    for (int i = 0; i < m_rows.size();) {
        if (m_rows[i] == desired[i]) {
            ++i;
            continue;
        }
        int end = i;
        m_rows[i] = std::move(desired[i]);
        while (end + 1 < m_rows.size() && !(m_rows[end + 1] == desired[end + 1])) {
            ++end;
            m_rows[end] = std::move(desired[end]);
        }
        Q_EMIT dataChanged(index(i), index(end));
        i = end + 1;
    }
    if (int(m_rows.size()) != before)
        Q_EMIT countChanged();
}

} // namespace kiwa::messaging
