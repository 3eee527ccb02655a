#pragma once

// The rows of the Messages tab: one row per island card, active cards in display order (newest
// activity or local send first), then the archived cards in server order. A row carries everything
// its card draws: the group row, the private row when the island has one, previews already localised
// (or the draft that replaces them), time labels and unread pills.
//
// The model follows the list store, the drafts, the current time and the locale, and is updated in
// place: a change to one conversation emits dataChanged for that one row (plus one move when its place
// in the order changed); cards that come and go are inserted and removed. It never resets.
//
// Row identity is the group conversation id. Rows are rebuilt from cached per-card texts, so a push
// costs one pass over the entries, a sort and a diff.

#include "conversation_rules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <optional>

namespace kiwa::core {
class Clock;
}

namespace kiwa::messaging {

class ChatDraftStore;
class ConversationsStore;

// The i18n keys a card row reads.
inline constexpr QLatin1String GROUP_TITLE_FALLBACK_KEY{"chat.groupTitle"};
inline constexpr QLatin1String GROUP_SUBTITLE_KEY{"conversations.groupSubtitle"};
inline constexpr QLatin1String DM_TITLE_FALLBACK_KEY{"conversations.dmTitle"};
inline constexpr QLatin1String DM_SUBTITLE_KEY{"conversations.dmSubtitle"};
inline constexpr QLatin1String DRAFT_PREFIX_KEY{"conversations.draftPrefix"};
inline constexpr QLatin1String ARCHIVED_TITLE_FALLBACK_KEY{"conversations.archivedFallbackTitle"};

// What one card row shows.
// How an island shows itself: its partner (avatar or first letter, or the pending partner's avatar)
// with its agent as a badge. The list's cards and the Missions tab's tiles draw it the same way.
struct IslandFace {
    bool hasPartner = false;
    QString partnerAvatar;
    QString partnerInitial;
    QString agentAvatar;
};
IslandFace islandFaceOf(const ConversationGroup& group);

struct ConversationCardRow {
    QString key; // the group conversation id (made unique should the service repeat one)
    bool archived = false;
    int serverIndex = 0; // position in the server's order (the card's accent colour cycles on it)
    QString spaceNo, conversationId;
    // Group row
    QString title;
    bool partnerLeft = false;
    bool hasPartner = false;
    QString partnerAvatar, partnerInitial, agentAvatar;
    QString preview; // localised; archived rows: the raw server text
    QString draftText;
    QString timeLabel;
    qint64 unreadCount = 0;
    // Private row with the agent
    bool hasDirectAi = false;
    QString dmConversationId, dmTitle, dmAvatar, dmPreview, dmDraftText, dmTimeLabel;
    qint64 dmUnreadCount = 0;

    bool hasUnread() const { return !archived && (unreadCount > 0 || dmUnreadCount > 0); }
    bool operator==(const ConversationCardRow&) const = default;
};

class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(qint64 nowMs READ nowMs NOTIFY nowMsChanged)
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
public:
    enum Role {
        RowKindRole = Qt::UserRole + 1, // "active" or "archived"
        SpaceNoRole,
        ConversationIdRole,
        ServerIndexRole,
        AccentIndexRole, // serverIndex modulo 3: the card colour and the water decoration
        TitleRole,       // trimmed name, or the fallback title
        PartnerLeftRole, // the "They left" badge
        HasPartnerRole,  // false: draw the empty seat
        PartnerAvatarRole,
        PartnerInitialRole, // drawn when the avatar cannot be; "" means the person icon
        AgentAvatarRole,    // the round badge on the island avatar, and the private row's avatar
        PreviewRole,
        DraftPrefixRole, // "[Draft]" when a draft replaces the preview, else ""
        DraftTextRole,
        TimeLabelRole,
        UnreadCountRole,
        UnreadLabelRole, // "" (hidden), the number, or "99+"
        HasDirectAiRole,
        DmConversationIdRole,
        DmTitleRole,
        DmAvatarRole,
        DmPreviewRole,
        DmDraftPrefixRole,
        DmDraftTextRole,
        DmTimeLabelRole,
        DmUnreadCountRole,
        DmUnreadLabelRole,
        HasUnreadRole, // the card takes part in "locate unread"
    };
    Q_ENUM(Role)

    // The stores and the clock outlive the model. `translate` localises previews and fallbacks.
    ConversationListModel(ConversationsStore& store, ChatDraftStore& drafts, core::TextLookup translate,
                          core::Clock& clock, QString locale = QStringLiteral("zh-CN"),
                          QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const ConversationCardRow& row(int i) const { return m_rows[i]; }
    qint64 nowMs() const { return m_nowMs; }
    QString locale() const { return m_locale; }
    void setLocale(const QString& locale);

    // The time labels are relative to a "now" taken on mount and whenever the window comes back to
    // the foreground or the screen regains focus: call this then.
    Q_INVOKABLE void refreshNow();
    void setNowMs(qint64 nowMs);

    // The next card with unread messages after the last located one (wrapping), remembered; -1 when
    // none has unread (scroll to the top). Also emitted as locateRequested.
    Q_INVOKABLE int locateNextUnread();

    // Brings the rows in line with the stores (called on every store change).
    void rebuild();

Q_SIGNALS:
    void countChanged();
    void nowMsChanged();
    void localeChanged();
    void locateRequested(int row);

private:
    struct CachedCard {
        ConversationGroup source;
        int serverIndex = 0;
        quint64 textStamp = 0;
        quint64 seen = 0;
        double activityMs = 0;
        ConversationCardRow row; // without drafts
    };

    CachedCard& cachedCard(const QString& key, const ConversationGroup& group, int serverIndex,
                           bool archived);
    ConversationCardRow buildRow(const ConversationGroup& group, int serverIndex, bool archived) const;
    void applyDrafts(ConversationCardRow& row) const;
    void applyRows(QList<ConversationCardRow> desired);
    void removeMissing(const QHash<QString, int>& desiredIndex);
    void moveIntoOrder(const QHash<QString, int>& desiredIndex);
    void insertNew(const QList<ConversationCardRow>& desired);
    void updateChanged(const QList<ConversationCardRow>& desired);
    QString text(QLatin1String key) const;

    QPointer<ConversationsStore> m_store;
    QPointer<ChatDraftStore> m_drafts;
    core::TextLookup m_translate;
    core::Clock& m_clock;
    QString m_locale;
    qint64 m_nowMs = 0;
    QString m_draftPrefix;
    quint64 m_textStamp = 1; // bumped when now, locale or texts change: every cached text is stale
    quint64 m_pass = 0;
    QHash<QString, CachedCard> m_cache;
    QList<ConversationCardRow> m_rows;
    std::optional<QString> m_lastLocated;
};

} // namespace kiwa::messaging
