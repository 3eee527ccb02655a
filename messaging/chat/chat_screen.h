#pragma once

// What the chat screen (a group chat or the private chat with the agent) does beyond drawing: it owns
// the chat session of the conversation on screen, keeps the row model in step with it, reads the
// header (title, agent status line) from the conversation list and the agent stores, keeps the
// composer's draft, and turns the session's outcomes into the screen's toasts. The chat environment
// makes one per screen with its session and its composer; QML only binds to it and calls it.
//
//   readonly property ChatScreenController controller: ChatEnvironment.createScreen(kind, screen)
//   Binding { target: controller; property: "conversationId"; value: routeParams.conversationId }

#include "messaging/agent/agent_status_line.h"
#include "messaging/chat/chat_message_list_model.h"
#include "messaging/chat/message_selection.h"
#include "messaging/chat/voice_transcript_store.h"
#include "messaging/conversations/conversation_rules.h"
#include "messaging/rows/chat_row_rules.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace kiwa::core {
class Timer;
}

namespace kiwa::messaging {

// Rows built at first and added each time the reader reaches the top of what is built.
inline constexpr int CHAT_ROW_WINDOW_STEP = 200;

class ChatEnvironment;
class ChatSession;
class ComposerController;
class MessageLinkOpener;
struct ChatCard;

class ChatScreen : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("messaging/composer/composer_controller.h")
    Q_PROPERTY(
        QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    // The route's jump target; undefined when absent. Each value is acted on once, when ready.
    Q_PROPERTY(QVariant jumpSeq READ jumpSeq WRITE setJumpSeq NOTIFY jumpSeqChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY headerChanged)
    // The screen is on view and focused (older pages are asked for only then).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(QString agentName READ agentName NOTIFY headerChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY headerChanged)
    Q_PROPERTY(bool statusShimmer READ statusShimmer NOTIFY headerChanged)
    Q_PROPERTY(bool statusBadge READ statusBadge NOTIFY headerChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY headerChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY headerChanged)

    Q_PROPERTY(Phase phase READ phase NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasMoreOlder READ hasMoreOlder NOTIFY stateChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY stateChanged)
    Q_PROPERTY(bool detached READ detached NOTIFY stateChanged)
    // The list is away from its newest end (the reader scrolled back); the view sets it.
    Q_PROPERTY(bool readingBack READ readingBack WRITE setReadingBack NOTIFY stateChanged)
    // The "Back to latest" count: messages that arrived since the jump, or from others since the
    // reader left the newest end; "" when none, "99+" above 99.
    Q_PROPERTY(QString arrivedUnseen READ arrivedUnseen NOTIFY stateChanged)
    Q_PROPERTY(QString agentActivity READ agentActivity NOTIFY headerChanged)
    Q_PROPERTY(QString draft READ draft NOTIFY conversationIdChanged)
    Q_PROPERTY(kiwa::messaging::ChatMessageListModel* messages READ messages CONSTANT)
    // The launch switches for links (messageLinkConfig): detected and tappable; preview cards shown.
    Q_PROPERTY(bool linksEnabled READ linksEnabled WRITE setLinksEnabled NOTIFY linkSwitchesChanged)
    Q_PROPERTY(bool previewEnabled READ previewEnabled WRITE setPreviewEnabled NOTIFY linkSwitchesChanged)
    // The colour of links and mentions on bubbles with dark text (the theme's accent).
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY linkSwitchesChanged)
    Q_PROPERTY(kiwa::messaging::MessageSelection* selection READ selection CONSTANT)
    Q_PROPERTY(kiwa::messaging::VoiceTranscriptStore* transcripts READ transcripts CONSTANT)
    Q_PROPERTY(kiwa::messaging::ComposerController* composer READ composer CONSTANT)
public:
    enum class Kind { Group, Dm }; // the island's group chat, or the private chat with its agent
    Q_ENUM(Kind)
    enum class Phase { Loading, Ready, Error }; // which body the screen shows
    Q_ENUM(Phase)

    // `environment` outlives the screen (it deletes the screens it made when it goes).
    ChatScreen(ChatEnvironment& environment, Kind kind, QObject* parent = nullptr);
    ~ChatScreen() override;

    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString& conversationId);
    Kind kind() const { return m_kind; }
    QVariant jumpSeq() const { return m_jumpSeq; }
    void setJumpSeq(const QVariant& jumpSeq);
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);
    bool active() const { return m_active; }
    void setActive(bool active);

    bool isGroup() const { return m_kind == Kind::Group; }
    QString title() const;
    QString agentName() const;
    QString statusText() const { return m_status.text; }
    bool statusShimmer() const { return m_status.shimmer; }
    bool statusBadge() const { return m_status.badge; }
    QString placeholder() const;
    QString emptyText() const;
    Phase phase() const;
    QString errorText() const;
    bool hasMoreOlder() const;
    bool loadingOlder() const;
    bool detached() const;
    bool readingBack() const { return m_readingBackFrom.has_value(); }
    void setReadingBack(bool readingBack);
    QString arrivedUnseen() const;
    QString agentActivity() const;
    QString draft() const;
    ChatMessageListModel* messages() const { return m_model.get(); }
    ChatSession* session() const { return m_session.get(); }
    bool linksEnabled() const { return m_linksEnabled; }
    void setLinksEnabled(bool enabled);
    bool previewEnabled() const { return m_previewEnabled; }
    void setPreviewEnabled(bool enabled);
    QColor accentColor() const { return m_accentColor; }
    void setAccentColor(const QColor& color);
    MessageSelection* selection() const { return m_selection.get(); }
    VoiceTranscriptStore* transcripts() const { return m_transcripts.get(); }
    ComposerController* composer() const { return m_composer.get(); }
    // The interface text of `key` in the interface's language.
    QString t(const QString& key, const QVariantMap& params = {}) const;

    // ---- What the rows offer ----
    // The action menu of a row: {rows: [[{key, label, width}]], width, height}; no rows when the row
    // offers nothing (pending rows, unknown keys).
    Q_INVOKABLE QVariantMap menuFor(const QString& rowKey) const;
    // Where the menu goes for a bubble (in screen coordinates): {x, y, above, pointerX}.
    Q_INVOKABLE QVariantMap menuPosition(double bubbleX, double bubbleY, double bubbleWidth,
                                         double bubbleHeight, double menuWidth, double menuHeight,
                                         double screenWidth, double screenHeight) const;
    // Copy: the row's text on the clipboard and "Copied".
    Q_INVOKABLE void copyMessage(const QString& messageId);
    // The meme id of a sticker row (0 for any other row): the row menu's "Add sticker".
    Q_INVOKABLE qint64 stickerMemeId(const QString& messageId) const;
    // The text a recall notice's "Re-edit" puts back ("" when it is gone).
    Q_INVOKABLE QString reeditText(const QString& messageId) const;
    // A tapped link of a row (`messageId` "" when it has none yet): the product's own links open at
    // once, others ask for the third-party warning (linkConfirmRequested); "Can't open this link"
    // when the address is unusable.
    Q_INVOKABLE void pressLink(const QString& url, const QString& messageId);
    // The warning's Continue: the service's check (remembered per address), then the browser.
    Q_INVOKABLE void continueLink(const QString& address, const QString& messageId);
    // A tapped quote: jump to its message when it can still be shown there.
    Q_INVOKABLE void jumpToQuote(const QString& quoteState, double seq);
    // Voice to text from the menu: show (the payload's own transcript at once) or hide.
    Q_INVOKABLE void showTranscript(const QString& messageId);
    // Selection mode's delete bar, after the confirmation.
    Q_INVOKABLE void deleteSelected();

    // Enter in the composer: sends the trimmed text (nothing when blank) and clears the draft.
    Q_INVOKABLE bool send(const QString& text);
    // Every edit of the composer: kept as the draft and counted as typing (the outbox waits).
    Q_INVOKABLE void setDraft(const QString& text);
    // The list's far end came close: one older page, unless the last one failed during this drag.
    Q_INVOKABLE void loadOlder();
    // The user started dragging the list: a failed older page may be asked for again.
    Q_INVOKABLE void dragStarted();
    // The row's menu offers "Unsend" (asked when the menu opens: the 2-minute window moves).
    Q_INVOKABLE bool canRecall(const QString& messageId) const;
    // After the confirmation.
    Q_INVOKABLE void recall(const QString& messageId);
    Q_INVOKABLE void deleteForMe(const QString& messageId);
    Q_INVOKABLE void retry(const QString& clientMessageId);
    Q_INVOKABLE void returnToLatest();
    // The error body's Retry.
    Q_INVOKABLE void reload();
    // The screen left (popped): flush the outbox and let the conversation go.
    Q_INVOKABLE void close();
    // Reports from the list: a picture that failed to load, and the list snapping back to its newest
    // end after rows changed height (`offset` = how far from the end it was).
    Q_INVOKABLE void reportImageError(const QString& rowKey);
    Q_INVOKABLE void reportBottomReanchor(double offset);

Q_SIGNALS:
    void linkSwitchesChanged();
    void conversationIdChanged();
    void jumpSeqChanged();
    void activeChanged();
    void headerChanged();
    void stateChanged();
    // A toast text, already localised.
    void notice(const QString& text);
    // A jump landed: scroll row `row` to the middle of the view and highlight it.
    void jumpTo(int row);
    // Show the third-party warning for `address`; its Continue calls continueLink with both.
    void linkConfirmRequested(const QString& address, const QString& messageId);

private:
    QList<core::ImMessage> shownMessages();
    bool rowWindowCut() const;
    int arrivedWhileReadingBack() const;
    void widenRowsTo(qsizetype index);
    // Widens the built stretch so the message with `seq` has its row.
    void showRowsFor(double seq);
    static QCoro::Task<void> runLoadOlder(QPointer<ChatScreen> self);
    static QCoro::Task<void> runRecall(QPointer<ChatScreen> self, QString messageId);
    static QCoro::Task<void> runDelete(QPointer<ChatScreen> self, QString messageId);
    static QCoro::Task<void> runJump(QPointer<ChatScreen> self, double seq);
    static QCoro::Task<void> runDeleteMany(QPointer<ChatScreen> self, QStringList messageIds);
    const core::ImMessage* findMessage(const QString& messageId) const;

    ChatEnvironment* env() const;
    void track(QLatin1String event, QJsonObject properties) const;
    ChatCard card() const;
    core::TextLookup translator() const;
    void buildSession();
    void followEnvironment();
    void rebuildLinkOpener();
    void openIfReady();
    void refreshRows();
    void refreshHeader();
    void onPhaseChanged();
    void maybeJump();
    void armMinuteTick();

    ChatEnvironment& m_environment;
    const Kind m_kind;
    QString m_conversationId;
    QVariant m_jumpSeq;
    std::optional<double> m_jumpDone; // the route value already acted on
    bool m_reducedMotion = false;
    bool m_active = true;
    bool m_loadMoreBlocked = false;          // a failed older page, until the next drag
    double m_rowFloorSeq = -1;               // the oldest sequence with a row; 0 all, -1 not chosen yet
    std::optional<double> m_readingBackFrom; // the newest sequence shown when the reader left the end
    AgentStatusLine m_status;
    std::unique_ptr<ChatMessageListModel> m_model;
    std::unique_ptr<ChatSession> m_session;
    std::unique_ptr<core::Timer> m_minuteTick;
    bool m_linksEnabled = true;
    bool m_previewEnabled = true;
    QColor m_accentColor = QColor(0x71, 0x68, 0xD6);
    std::unique_ptr<MessageSelection> m_selection;
    std::unique_ptr<VoiceTranscriptStore> m_transcripts;
    std::unique_ptr<MessageLinkOpener> m_links;
    // Declared last so it goes first: it reads the session while it goes.
    std::unique_ptr<ComposerController> m_composer;
};

} // namespace kiwa::messaging
