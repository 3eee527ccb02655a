#pragma once

// The rows of one open chat, oldest first: the session's visible messages, then its pending items in
// the order they were created. Each update is diffed by row key (the message id, or the client message
// id of a pending item) into single-row inserts, removes and dataChanged, so the list view keeps its
// scroll position and delegates when a push arrives, an older page lands on top or a pending row turns
// into its confirmed message. The model resets only never: the first fill is one insert.
//
// What a row holds is named by content (text, sender, quote, media) so the QML delegates only lay it out:
// names, time dividers, recall notices, image/voice/sticker sizes, the text as rich text with its links
// and mentions, the agent's markdown as blocks, and the size class a recycled delegate falls in are all
// decided here, through the row rules of messaging/rows.

#include "core/records.h"
#include "messaging/chat/pending_item.h"
#include "messaging/conversations/conversation_rules.h"
#include "messaging/rows/agent_markdown.h"

#include <QAbstractListModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace kiwa::messaging {

inline constexpr QLatin1String CHAT_ROW_MESSAGE{"message"};
inline constexpr QLatin1String CHAT_ROW_SYSTEM{"system"};   // recall notices, system senders
inline constexpr QLatin1String CHAT_ROW_DIVIDER{"divider"}; // the time between two stretches of talk

struct ChatMessageRow {
    QString key;
    QString rowKind;         // CHAT_ROW_MESSAGE, CHAT_ROW_SYSTEM or CHAT_ROW_DIVIDER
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

    QString role;        // "me", "ai" or "them" (message rows)
    QString avatar;      // the sender's avatar url
    bool reedit = false; // a recall notice of the user's whose text can still be put back
    // Text as rich text (links underlined, mentions bold) for everyone but the agent; the agent's as
    // markdown blocks, full width when they hold block markdown.
    QString richText;
    QList<MarkdownBlock> blocks;
    bool fullWidth = false;
    bool uploading = false;
    // Image: the local file when this device sent it, else the url; shown at the bubble size.
    QString imageUri, imageCacheKey;
    bool imageLocal = false;
    int imageWidth = 0, imageHeight = 0;
    // Voice.
    QString voiceUri, voiceCacheKey, voiceDurationText, transcript;
    double voiceDurationMs = 0;
    bool voiceLocal = false;
    int voiceWidth = 0;
    // Sticker.
    qint64 stickerMemeId = 0;
    QString stickerUri, stickerSource, stickerCacheKey;
    bool stickerAnimated = false;
    // Card: the payload's card type ("" when not a known card; drawn later by the card views).
    QString cardType;
    QVariantMap card; // the card model the card views draw (messaging/cards); empty when none
    // Link preview (status OK, links and previews enabled).
    bool hasLinkPreview = false;
    QString previewUrl, previewHost, previewTitle, previewDescription;
    // Quote: its state, the message it points at, and a thumbnail for a still-visible image.
    QString quoteState, quoteMessageId;
    double quoteSeq = -1; // -1 when the quote carries no sequence
    QString quoteImageUri;
    int quoteThumbWidth = 0, quoteThumbHeight = 0;
    QString sizeBucket;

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
    // Files this device sent, by message id ("" when none).
    std::function<QString(const QString&)> localImageUri, localVoiceUri;
    QSet<QString> reeditableMessageIds;
    bool linksEnabled = true;                        // messageLinkConfig.linkEnabled
    bool previewEnabled = true;                      // messageLinkConfig.previewEnabled
    QString accentColor = QStringLiteral("#7168D6"); // links and mentions on light bubbles
};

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
        RoleRole,
        AvatarRole,
        ReeditRole,
        RichTextRole,
        BlocksRole, // [{kind, html, code, rows}]
        FullWidthRole,
        UploadingRole,
        ImageRole,   // {uri, cacheKey, local, width, height} or null
        VoiceRole,   // {uri, cacheKey, local, durationMs, durationText, width, transcript} or null
        StickerRole, // {memeId, uri, source, cacheKey, animated} or null
        CardTypeRole,
        CardRole, // the card model, or null
        LinkPreviewRole, // {url, host, title, description} or null
        QuoteStateRole,
        QuoteMessageIdRole,
        QuoteSeqRole,
        QuoteImageRole, // {uri, width, height} or null
        SizeBucketRole,
    };
    Q_ENUM(Role)

    explicit ChatMessageListModel(core::TextLookup translate, QObject* parent = nullptr);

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
    // Whether the row `key` stands for a recalled message (false when absent).
    Q_INVOKABLE bool isRecalled(const QString& key) const;
    // -1 when absent: the row of a message id.
    int indexOfMessage(const QString& messageId) const;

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
    ChatMessageRow pendingRow(const PendingItem& item, const ChatRowContext& context);
    void fillMedia(ChatMessageRow& row, const core::ImMessage& message, const ChatRowContext& context) const;
    void fillQuote(ChatMessageRow& row, const core::ImQuotedMessage& quote, const QString& senderName) const;
    void fillText(ChatMessageRow& row, const ChatRowContext& context);
    void fillSizeBucket(ChatMessageRow& row) const;
    const QPair<qint64, QString>& timeOf(const QString& serverReceivedAt, const ChatRowContext& context);
    void applyRows(QList<ChatMessageRow> desired);
    QString text(QLatin1String key, const QVariantMap& params = {}) const;

    core::TextLookup m_translate;
    QList<ChatMessageRow> m_rows;
    // Parsed times and labels by server text, valid for one minute and locale.
    QHash<QString, QPair<qint64, QString>> m_times;
    qint64 m_timesNow = -1;
    QString m_timesLocale;
    // Texts already turned into rich text or markdown blocks, valid for one set of mention labels and
    // link switches: markdown is parsed once per message, not on every push.
    struct RenderedText {
        QString richText;
        QList<MarkdownBlock> blocks;
        bool fullWidth = false;
    };
    QHash<QString, RenderedText> m_rendered;
    QString m_renderedFor;
    QStringList m_mentionLabels;
};

} // namespace kiwa::messaging
