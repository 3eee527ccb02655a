/*
 * Turns server messages and pending sends into display rows for a QML list and applies each
 * rebuild as the smallest set of remove, insert and dataChanged notifications it finds. buildRows
 * filters messages, adds time dividers and fills each row through messageRow or pendingRow, which
 * use the fill helpers for media, text, quotes and size buckets. applyRows diffs the rows by key,
 * keeping a longest in-order run in place and moving the rest. Two caches survive between
 * rebuilds: time labels, kept while the context's now and locale stay the same, and rendered text,
 * kept while the mention labels, link setting and accent colour stay the same.
 */
#include "chat_message_list_model.h"

#include "core/message_payload.h"
#include "core/server_time.h"
#include "messaging/cards/card_model.h"
#include "messaging/conversations/message_time.h"
#include "messaging/rows/chat_row_rules.h"
#include "messaging/rows/message_links.h"
#include "messaging/stickers/meme_catalog.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kiwa::messaging {

namespace {

const QLatin1String RECALLED{"RECALLED"};
const QLatin1String AI_AGENT{"AI_AGENT"};

// An absent value and an all-whitespace value both become an empty string.
QString trimmed(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// Each block becomes a map of kind, html, code and rows, with every table row as a string list.
QVariantList blocksToVariant(const QList<MarkdownBlock>& blocks) {
    QVariantList out;
    out.reserve(blocks.size());
    for (const MarkdownBlock& b : blocks) {
        QVariantList rows;
        for (const QStringList& cells : b.rows)
            rows.append(QVariant(cells));
        out.append(QVariantMap{{QStringLiteral("kind"), b.kind},
                               {QStringLiteral("html"), b.html},
                               {QStringLiteral("code"), b.code},
                               {QStringLiteral("rows"), rows}});
    }
    return out;
}

// Plain text, links and mentions as Qt rich text: links underlined (white on the user's own bubble),
// mentions bold (and in the accent colour where the text is dark).
QString segmentsToRichText(const QList<LinkedSegment>& segments, bool onOwnBubble, const QString& accent) {
    // White links show on the user's own bubble; elsewhere links use the accent colour.
    const QString linkColor = onOwnBubble ? QStringLiteral("#FFFFFF") : accent;
    QString html;
    for (const LinkedSegment& s : segments) {
        // Escaping comes before the newline replacement, so the inserted <br/> stays markup while
        // the message text cannot add tags.
        QString escaped = s.text.toHtmlEscaped();
        escaped.replace(u'\n', QStringLiteral("<br/>"));
        if (s.kind == QLatin1String("link")) {
            // The URL is escaped as well because it sits inside a quoted attribute.
            html += QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:underline\">%3</a>")
                        .arg(s.url.toHtmlEscaped(), linkColor, escaped);
        } else if (s.kind == QLatin1String("mention")) {
            html += onOwnBubble ? QStringLiteral("<b>%1</b>").arg(escaped)
                                : QStringLiteral("<b style=\"color:%1\">%2</b>").arg(accent, escaped);
        } else {
            html += escaped;
        }
    }
    return html;
}

// Motion stickers (and GIFs whose kind is not given) play; the rest are still pictures.
bool isAnimatedSticker(const core::MessageSticker& sticker) {
    // When a media kind is given, it alone decides. Otherwise a GIF mime type or a ".gif" ending
    // in any case marks the sticker as animated, so "a.GIF" animates.
    if (sticker.mediaKind)
        return *sticker.mediaKind == QLatin1String("MOTION");
    return sticker.mediaType == QStringLiteral("image/gif") ||
           sticker.url.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive);
}

// Any kind not listed, including text, maps to the text message type.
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
    // tailValue[k] holds the smallest last value of any increasing run of length k+1 seen so far,
    // and tailIndex[k] its position. previous links each position to the one before it in its run,
    // so the run can be rebuilt.
    std::vector<int> tailValue, tailIndex;
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        const int v = values[std::size_t(i)];
        if (v < 0)
            continue;
        // lower_bound makes the run strictly increasing, because an equal value replaces a tail
        // instead of extending it.
        const auto at = std::lower_bound(tailValue.begin(), tailValue.end(), v);
        const auto length = std::size_t(at - tailValue.begin());
        // For {2, -1, 0, 1}: 2 starts a tail, 0 replaces it, 1 extends it with previous[3] = 2.
        // The walk back from 3 marks positions 2 and 3 and leaves 0 out.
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
    // Starts from the position that ends the longest run and follows previous links back to -1.
    for (int i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[std::size_t(i)])
        keep[std::size_t(i)] = true;
    return keep;
}

} // namespace

ChatMessageListModel::ChatMessageListModel(core::TextLookup translate, QObject* parent)
    : QAbstractListModel(parent)
    , m_translate(std::move(translate)) {}

int ChatMessageListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatMessageListModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes from another model or out of range before m_rows is indexed.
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
        // Sent as double so the 64-bit millisecond value reaches QML as a plain number.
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
    case RoleRole:
        return r.role;
    case AvatarRole:
        return r.avatar;
    case ReeditRole:
        return r.reedit;
    case RichTextRole:
        return r.richText;
    case BlocksRole:
        return blocksToVariant(r.blocks);
    case FullWidthRole:
        return r.fullWidth;
    case UploadingRole:
        return r.uploading;
    case ImageRole:
        // Media roles return null rather than an empty map when the row has no such media, so QML
        // can test them directly.
        if (r.imageUri.isEmpty())
            return {};
        return QVariantMap{{QStringLiteral("uri"), r.imageUri},
                           {QStringLiteral("cacheKey"), r.imageCacheKey},
                           {QStringLiteral("local"), r.imageLocal},
                           {QStringLiteral("width"), r.imageWidth},
                           {QStringLiteral("height"), r.imageHeight}};
    case VoiceRole:
        if (r.voiceUri.isEmpty())
            return {};
        return QVariantMap{{QStringLiteral("uri"), r.voiceUri},
                           {QStringLiteral("cacheKey"), r.voiceCacheKey},
                           {QStringLiteral("local"), r.voiceLocal},
                           {QStringLiteral("durationMs"), r.voiceDurationMs},
                           {QStringLiteral("durationText"), r.voiceDurationText},
                           {QStringLiteral("width"), r.voiceWidth},
                           {QStringLiteral("transcript"), r.transcript}};
    case StickerRole:
        if (r.stickerUri.isEmpty())
            return {};
        return QVariantMap{{QStringLiteral("memeId"), double(r.stickerMemeId)},
                           {QStringLiteral("uri"), r.stickerUri},
                           {QStringLiteral("source"), r.stickerSource},
                           {QStringLiteral("cacheKey"), r.stickerCacheKey},
                           {QStringLiteral("animated"), r.stickerAnimated}};
    case CardTypeRole:
        return r.cardType;
    case CardRole:
        // An empty card reads as null for the same reason.
        return r.card.isEmpty() ? QVariant() : QVariant(r.card);
    case LinkPreviewRole:
        if (!r.hasLinkPreview)
            return {};
        return QVariantMap{{QStringLiteral("url"), r.previewUrl},
                           {QStringLiteral("host"), r.previewHost},
                           {QStringLiteral("title"), r.previewTitle},
                           {QStringLiteral("description"), r.previewDescription}};
    case QuoteStateRole:
        return r.quoteState;
    case QuoteMessageIdRole:
        return r.quoteMessageId;
    case QuoteSeqRole:
        return r.quoteSeq;
    case QuoteImageRole:
        if (r.quoteImageUri.isEmpty())
            return {};
        return QVariantMap{{QStringLiteral("uri"), r.quoteImageUri},
                           {QStringLiteral("width"), r.quoteThumbWidth},
                           {QStringLiteral("height"), r.quoteThumbHeight}};
    case SizeBucketRole:
        return r.sizeBucket;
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
            {PayloadRole, "payload"},
            {RoleRole, "role"},
            {AvatarRole, "avatar"},
            {ReeditRole, "reedit"},
            {RichTextRole, "richText"},
            {BlocksRole, "blocks"},
            {FullWidthRole, "fullWidth"},
            {UploadingRole, "uploading"},
            {ImageRole, "image"},
            {VoiceRole, "voice"},
            {StickerRole, "sticker"},
            {CardTypeRole, "cardType"},
            {CardRole, "card"},
            {LinkPreviewRole, "linkPreview"},
            {QuoteStateRole, "quoteState"},
            {QuoteMessageIdRole, "quoteMessageId"},
            {QuoteSeqRole, "quoteSeq"},
            {QuoteImageRole, "quoteImage"},
            {SizeBucketRole, "sizeBucket"}};
}

int ChatMessageListModel::indexOfKey(const QString& key) const {
    // Searches from the end and returns the last row with the key.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (m_rows[i].key == key)
            return i;
    }
    return -1;
}

bool ChatMessageListModel::isRecalled(const QString& key) const {
    const int index = indexOfKey(key);
    // Compares against the raw status, so a key that is not found reads as not recalled.
    return index >= 0 && m_rows[index].displayStatus == QLatin1String("RECALLED");
}

// Pending rows are skipped. Dividers carry their message's seq, so they are skipped too and only a
// message row can match.
int ChatMessageListModel::indexOfSeq(double seq) const {
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!m_rows[i].pending && m_rows[i].seq == seq && m_rows[i].rowKind != CHAT_ROW_DIVIDER)
            return i;
    }
    return -1;
}

// An out-of-range row gives an empty key rather than asserting.
QString ChatMessageListModel::keyAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].key : QString();
}

bool ChatMessageListModel::pendingAt(int row) const {
    return row >= 0 && row < m_rows.size() && m_rows[row].pending;
}

int ChatMessageListModel::indexOfMessage(const QString& messageId) const {
    // pendingRow never sets messageId, so an empty id would match pending rows; it is refused up
    // front.
    if (messageId.isEmpty())
        return -1;
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (m_rows[i].messageId == messageId && m_rows[i].rowKind != CHAT_ROW_DIVIDER)
            return i;
    }
    return -1;
}

// Every update rebuilds all rows; applyRows then turns the difference into model notifications.
void ChatMessageListModel::update(const QList<core::ImMessage>& messages, const QList<PendingItem>& pending,
                                  const ChatRowContext& context) {
    applyRows(buildRows(messages, pending, context));
}

// With an empty target, the diff removes every row in one range.
void ChatMessageListModel::clear() {
    applyRows({});
}

QString ChatMessageListModel::text(QLatin1String key, const QVariantMap& params) const {
    // Without a translator, the key itself is shown.
    return m_translate ? m_translate(QString(key), params) : QString(key);
}

// The returned reference points into m_times and holds only until the next call, which may insert
// or clear, so callers copy it at once.
const QPair<qint64, QString>& ChatMessageListModel::timeOf(const QString& serverReceivedAt,
                                                           const ChatRowContext& context) {
    // Labels are relative to now and depend on the locale, so a new now or locale drops every
    // cached label.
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
    // An unparseable timestamp caches {0, ""}. Rows with sentAtMs 0 get no divider and do not move
    // lastDated.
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
    // The conversation list's name for the agent stands in for the agent's own display name.
    QList<core::ImParticipantItem> participants = context.participants;
    // The participant list is copied, so renaming the agent does not change the context.
    const QString agentName = context.agentName.trimmed();
    for (core::ImParticipantItem& p : participants) {
        if (p.participantType == AI_AGENT && !agentName.isEmpty())
            p.displayName = agentName;
    }
    // byId points into the local copy, which is not changed again while the pointers are used.
    QHash<QString, const core::ImParticipantItem*> byId;
    byId.reserve(participants.size());
    for (const core::ImParticipantItem& p : participants)
        byId.insert(p.participantId, &p);

    const QStringList labels = collectMentionLabels(participants, m_translate);
    // Collects everything besides the text that changes rendered output: labels joined by the unit
    // separator, the link flag and the accent colour. Links on with accent "#3A7" end in
    // "|1#3A7|". Any change empties the rendered-text cache.
    const QString renderedFor =
        labels.join(u'\x1f') +
        QStringLiteral("|%1%2|").arg(int(context.linksEnabled)).arg(context.accentColor);
    if (renderedFor != m_renderedFor) {
        m_rendered.clear();
        m_renderedFor = renderedFor;
    }
    m_mentionLabels = labels;

    QList<ChatMessageRow> rows;
    // Room for a divider before each message, plus the pending rows.
    rows.reserve(messages.size() * 2 + pending.size());
    QSet<QString> keys;
    keys.reserve(messages.size() * 2 + pending.size());
    std::optional<qint64> lastDated;
    for (const core::ImMessage& message : messages) {
        // System events never become rows. A messageId already used as a key is skipped, so
        // duplicate messages show once.
        if (message.messageType == core::IM_SYSTEM_EVENT_MESSAGE_TYPE || keys.contains(message.messageId))
            continue;
        const core::ImParticipantItem* sender =
            message.senderParticipantId ? byId.value(*message.senderParticipantId) : nullptr;
        const bool fromAgent = sender && sender->participantType == AI_AGENT;
        // The agent answers "[skip]" when it chooses to stay quiet: nothing to show, not even the time.
        if (fromAgent && core::messageText(message).trimmed() == QLatin1String("[skip]"))
            continue;
        ChatMessageRow row = messageRow(message, context, byId);
        // shouldShowTimeDivider decides from the previous dated row's time. The divider takes key
        // "div-" plus the message id, and copies the message's seq and time text.
        if (row.sentAtMs != 0 && shouldShowTimeDivider(lastDated, row.sentAtMs)) {
            ChatMessageRow divider;
            divider.key = QStringLiteral("div-") + message.messageId;
            divider.rowKind = QString(CHAT_ROW_DIVIDER);
            divider.messageId = message.messageId;
            divider.seq = row.seq;
            divider.text = row.timeText;
            divider.timeText = row.timeText;
            divider.sentAtMs = row.sentAtMs;
            divider.sizeBucket = QString(CHAT_ROW_DIVIDER);
            keys.insert(divider.key);
            rows.append(std::move(divider));
        }
        // Rows without a parsed time neither get a divider nor reset the comparison point.
        if (row.sentAtMs != 0)
            lastDated = row.sentAtMs;
        // The private agent chat is the user and the agent only, whatever else arrives.
        if (context.privateChat && row.rowKind == CHAT_ROW_MESSAGE && row.role == QLatin1String("them"))
            continue;
        keys.insert(row.key);
        rows.append(std::move(row));
    }
    QString myAvatar;
    // Pending rows are always the user's own, so they all get the user's avatar.
    if (const core::ImParticipantItem* me = byId.value(context.myParticipantId))
        myAvatar = me->avatar.value_or(QString());
    for (const PendingItem& item : pending) {
        // A pending item whose client id is already a key, from a message or an earlier pending
        // item, is left out.
        if (keys.contains(item.clientMessageId))
            continue;
        keys.insert(item.clientMessageId);
        ChatMessageRow row = pendingRow(item, context);
        row.avatar = myAvatar;
        rows.append(std::move(row));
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
    // An empty own id matches no one; otherwise a sender with no id would count as the user.
    row.isMine = !context.myParticipantId.isEmpty() && row.senderParticipantId == context.myParticipantId;
    row.isAgent = sender && sender->participantType == AI_AGENT;
    row.messageType = message.messageType;
    row.displayStatus = message.displayStatus.value_or(QString());
    if (message.serverReceivedAt) {
        const auto& [ms, label] = timeOf(*message.serverReceivedAt, context);
        row.sentAtMs = ms;
        row.timeText = label;
    }
    const QString name = participantDisplayName(sender, m_translate);
    // Own rows carry no sender name; size bucketing relies on this through showsName.
    row.senderName = row.isMine ? QString() : name;
    row.payload = message.displayPayload.value_or(QJsonObject());

    // A recalled message becomes a system notice and skips media, text, preview and quote. Only
    // the user's own recalled messages listed as re-editable offer re-edit.
    if (row.displayStatus == RECALLED) {
        row.rowKind = QString(CHAT_ROW_SYSTEM);
        row.reedit = row.isMine && context.reeditableMessageIds.contains(message.messageId);
        row.text = row.isMine ? text(QLatin1String("chat.recalledByMe"))
                              : text(QLatin1String("chat.recalledByOther"), {{QStringLiteral("name"), name}});
        row.sizeBucket = QString(CHAT_ROW_SYSTEM);
        return row;
    }
    // Messages from a SYSTEM participant show their text as a plain notice.
    if (sender && sender->participantType == QLatin1String("SYSTEM")) {
        row.rowKind = QString(CHAT_ROW_SYSTEM);
        row.text = core::messageText(message);
        row.sizeBucket = QString(CHAT_ROW_SYSTEM);
        return row;
    }
    row.rowKind = QString(CHAT_ROW_MESSAGE);
    // Own messages win over agent messages, so the user's row is "me" even when other checks would
    // match.
    row.role = row.isMine    ? QStringLiteral("me")
               : row.isAgent ? QStringLiteral("ai")
                             : QStringLiteral("them");
    row.avatar = sender ? sender->avatar.value_or(QString()) : QString();
    fillMedia(row, message, context);
    // Cards do not count as media here, so a card row still gets text, and the translated fallback
    // when its text is empty.
    const bool media = !row.imageUri.isEmpty() || !row.voiceUri.isEmpty() || !row.stickerUri.isEmpty();
    if (!media) {
        row.text = core::messageText(message);
        if (row.text.isEmpty() && message.messageType == core::IM_CARD_MESSAGE_TYPE)
            row.text = text(QLatin1String("chat.card.fallback"));
        fillText(row, context);
    }
    // Previews need both links and previews turned on.
    if (context.linksEnabled && context.previewEnabled) {
        if (const auto preview = core::messageLinkPreview(message)) {
            row.hasLinkPreview = true;
            row.previewUrl = preview->url;
            row.previewHost = preview->host;
            row.previewTitle = preview->title.value_or(QString());
            row.previewDescription = preview->description.value_or(QString());
        }
    }
    if (message.quotedMessage) {
        const core::ImQuotedMessage& quote = *message.quotedMessage;
        const core::ImParticipantItem* quoted =
            quote.senderParticipantId ? byId.value(*quote.senderParticipantId) : nullptr;
        const QString quotedName = trimmed(quote.senderDisplayName);
        // The name is chosen in order: the known participant's display name, then the quote's own
        // trimmed name, then the generic member fallback.
        fillQuote(row, quote,
                  quoted                 ? participantDisplayName(quoted, m_translate)
                  : quotedName.isEmpty() ? text(QLatin1String("chat.memberFallback"))
                                         : quotedName);
    }
    fillSizeBucket(row);
    return row;
}

void ChatMessageListModel::fillMedia(ChatMessageRow& row, const core::ImMessage& message,
                                     const ChatRowContext& context) const {
    // Only the first kind found is filled, in this order: image, voice, sticker, card. For image
    // and voice, a local file is preferred, and local rows have no cache key.
    if (const auto image = core::messageImage(message)) {
        const QString local = context.localImageUri ? context.localImageUri(message.messageId) : QString();
        row.imageLocal = !local.isEmpty();
        row.imageUri = row.imageLocal ? local : image->url;
        // A remote image is cached under its object key, or under its URL when there is none.
        row.imageCacheKey = row.imageLocal ? QString() : image->objectKey.value_or(image->url);
        const BubbleSize size = computeBubbleSize(image->width, image->height);
        row.imageWidth = size.width;
        row.imageHeight = size.height;
    } else if (const auto voice = core::messageVoice(message)) {
        const QString local = context.localVoiceUri ? context.localVoiceUri(message.messageId) : QString();
        row.voiceLocal = !local.isEmpty();
        row.voiceUri = row.voiceLocal ? local : voice->url;
        row.voiceCacheKey = row.voiceLocal ? QString() : voice->objectKey.value_or(QString());
        row.voiceDurationMs = voice->durationMs.value_or(0);
        row.voiceDurationText = formatVoiceDuration(row.voiceDurationMs);
        // The optional duration is passed unchanged for the width, while the shown duration treats
        // a missing one as 0.
        row.voiceWidth = voiceBubbleWidth(voice->durationMs);
        row.transcript = voice->transcript.value_or(QString()).trimmed();
    } else if (const auto sticker = core::messageSticker(message)) {
        row.stickerMemeId = sticker->memeId;
        row.stickerUri = memeImageSource(sticker->url);
        row.stickerSource = sticker->source;
        // Only custom stickers get a cache key, formed as "custom-meme:" plus the meme id.
        if (sticker->source == QLatin1String("CUSTOM"))
            row.stickerCacheKey = QStringLiteral("custom-meme:%1").arg(sticker->memeId);
        row.stickerAnimated = isAnimatedSticker(*sticker);
    } else if (const auto card = core::parseCardMessagePayload(message)) {
        row.cardType = card->card.type;
        row.card = buildCardModel(message, {context.participants, message.messageId, context.locale, m_translate});
    }
}

void ChatMessageListModel::fillQuote(ChatMessageRow& row, const core::ImQuotedMessage& quote,
                                     const QString& senderName) const {
    row.hasQuote = true;
    row.quoteSenderName = senderName;
    // A state the client does not know reads as available.
    row.quoteState =
        quote.quoteState == QLatin1String("RECALLED") || quote.quoteState == QLatin1String("UNAVAILABLE")
            ? quote.quoteState
            : QStringLiteral("AVAILABLE");
    row.quoteMessageId = quote.messageId;
    // -1 marks a quote whose seq is unknown.
    row.quoteSeq = quote.conversationSeq.value_or(-1);
    row.quoteText = resolveQuotePreview(quote, m_translate);
    if (const auto image = quotedImageOf(quote)) {
        row.quoteImageUri = image->url;
        const BubbleSize thumb = quotedThumbSize(image->width, image->height);
        row.quoteThumbWidth = thumb.width;
        row.quoteThumbHeight = thumb.height;
    }
}

void ChatMessageListModel::fillText(ChatMessageRow& row, const ChatRowContext& context) {
    // Empty text leaves richText, blocks and fullWidth at their defaults.
    if (row.text.isEmpty())
        return;
    const bool agent = row.role == QLatin1String("ai");
    // The same text renders differently per role, so the key is prefixed with a, m or o; "hello"
    // is cached as "mhello" for the user and "ohello" for others.
    const QString cacheKey = (agent ? u'a' : row.isMine ? u'm' : u'o') + row.text;
    auto found = m_rendered.find(cacheKey);
    if (found == m_rendered.end()) {
        RenderedText rendered;
        // Agent text goes through markdown into blocks, and is full width when it has block-level
        // markdown. Other text becomes one rich-text string of links and mentions.
        if (agent) {
            MarkdownOptions options;
            options.linksEnabled = context.linksEnabled;
            options.mentionLabels = m_mentionLabels;
            options.mentionColor = context.accentColor;
            options.linkColor = context.accentColor;
            rendered.blocks = renderAgentMarkdown(row.text, options);
            rendered.fullWidth = hasBlockMarkdown(row.text);
        } else {
            rendered.richText =
                segmentsToRichText(splitTextSegments(row.text, m_mentionLabels, context.linksEnabled),
                                   row.isMine, context.accentColor);
        }
        // Entries stay valid until buildRows sees a different signature of labels, links and
        // accent.
        found = m_rendered.insert(cacheKey, std::move(rendered));
    }
    row.richText = found->richText;
    row.blocks = found->blocks;
    row.fullWidth = found->fullWidth;
}

void ChatMessageListModel::fillSizeBucket(ChatMessageRow& row) const {
    RowSizeInput input;
    input.kind = row.rowKind;
    input.messageType = row.messageType;
    input.isImage = !row.imageUri.isEmpty();
    input.isVoice = !row.voiceUri.isEmpty();
    input.isSticker = !row.stickerUri.isEmpty();
    input.isCard = !row.cardType.isEmpty();
    // Image dimensions are passed only for image rows.
    if (input.isImage) {
        input.imageWidth = row.imageWidth;
        input.imageHeight = row.imageHeight;
    }
    input.text = row.text;
    input.hasQuote = row.hasQuote;
    input.showsName = !row.isMine;
    input.hasLinkPreview = row.hasLinkPreview;
    row.sizeBucket = chatRowSizeBucket(input);
}

// Pending rows are always the user's and have no messageId or seq; the client message id is their
// key.
ChatMessageRow ChatMessageListModel::pendingRow(const PendingItem& item, const ChatRowContext& context) {
    ChatMessageRow row;
    row.key = item.clientMessageId;
    row.rowKind = QString(CHAT_ROW_MESSAGE);
    row.role = QStringLiteral("me");
    row.clientMessageId = item.clientMessageId;
    row.isMine = true;
    row.pending = true;
    row.messageType = pendingMessageType(item.kind);
    row.failed = item.isFailed();
    row.uploadState = item.uploadState;
    if (item.kind == PENDING_TEXT) {
        row.text = item.text;
        fillText(row, context);
    } else if (item.kind == PENDING_IMAGE) {
        row.imageUri = item.localUri;
        row.imageLocal = true;
        const BubbleSize size = computeBubbleSize(item.width, item.height);
        row.imageWidth = size.width;
        row.imageHeight = size.height;
        // Media still being sent shows as uploading unless the send has failed.
        row.uploading = !row.failed;
    } else if (item.kind == PENDING_VOICE) {
        row.voiceUri = item.localUri;
        row.voiceLocal = true;
        row.voiceDurationMs = item.durationMs;
        row.voiceDurationText = formatVoiceDuration(item.durationMs);
        row.voiceWidth = voiceBubbleWidth(item.durationMs);
        row.uploading = !row.failed;
    } else if (item.kind == PENDING_STICKER) {
        row.stickerMemeId = item.memeId;
        row.stickerUri = memeImageSource(item.url);
        row.stickerSource = item.source;
        row.stickerCacheKey = item.cacheKey;
        row.uploading = !row.failed;
    }
    // A pending quote has no participant lookup, so it uses the quote's own name or the member
    // fallback.
    if (item.quotedMessage) {
        const QString name = trimmed(item.quotedMessage->senderDisplayName);
        fillQuote(row, *item.quotedMessage,
                  name.isEmpty() ? text(QLatin1String("chat.memberFallback")) : name);
    }
    fillSizeBucket(row);
    return row;
}

void ChatMessageListModel::applyRows(QList<ChatMessageRow> desired) {
    const int before = int(m_rows.size());
    // When the model is empty, the whole list goes in with one insert; for three rows that is a
    // single insert of rows 0 to 2.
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

    // buildRows keeps keys unique, so each key maps to one target position.
    QHash<QString, int> desiredIndex;
    desiredIndex.reserve(desired.size());
    for (int i = 0; i < desired.size(); ++i)
        desiredIndex.insert(desired[i].key, i);

    // Removes: rows that went, and the few that changed place (they come back as inserts).
    std::vector<int> target(std::size_t(m_rows.size()));
    // For each current row, its position in the new list, or -1 when it is gone.
    for (int i = 0; i < m_rows.size(); ++i)
        target[std::size_t(i)] = desiredIndex.value(m_rows[i].key, -1);
    // Rows on the longest in-order run stay put. For old [A,B,C] and new [C,A,B], the targets are
    // [1,2,0], so A and B stay and only C is removed and inserted again.
    const std::vector<bool> stays = longestIncreasingRun(target);
    // Walks backwards so earlier indexes stay valid after each removal. Each contiguous run of
    // rows that do not stay goes in one remove.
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
        // After the removals, the remaining rows are an ordered subsequence of desired, so a
        // matching key means the row is already in place.
        if (i < m_rows.size() && m_rows[i].key == desired[i].key) {
            ++i;
            continue;
        }
        // The run of new rows lasts until the next remaining key shows up in desired. With no rows
        // left, it runs to the end. For remaining [A,B] and desired [A,X,Y,B], X and Y go in at
        // rows 1 and 2.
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
        // Sizes and keys now match row for row, so only content can differ. Each contiguous run of
        // changed rows gets one dataChanged covering all roles.
        if (m_rows[i] == desired[i]) {
            ++i;
            continue;
        }
        int end = i;
        // Moving is safe here because each desired entry is read for the last time.
        m_rows[i] = std::move(desired[i]);
        while (end + 1 < m_rows.size() && !(m_rows[end + 1] == desired[end + 1])) {
            ++end;
            m_rows[end] = std::move(desired[end]);
        }
        Q_EMIT dataChanged(index(i), index(end));
        i = end + 1;
    }
    // countChanged fires only when the number of rows changed, not when rows changed in place.
    if (int(m_rows.size()) != before)
        Q_EMIT countChanged();
}

} // namespace kiwa::messaging
