#pragma once

// The composer at the bottom of a chat screen: the text (kept as the conversation's draft, every edit
// counted as typing), whole-word mentions in group chats, the quote bar, up to three pictures that
// upload while the user types, hold-to-talk voice, pasted and dropped pictures, the actions and
// sticker panels, the quick bar and the private-chat badge. It sends through the screen's chat
// session. Its chat screen makes it and hands it out finished; QML binds to it and forwards keys, edits
// and presses.
//
//   ChatComposer { controller: chatScreenController.composer }
//   composer.setQuote(messageId)     // the row menu's "Quote"
//   composer.appendText(text)        // a recalled text to edit again

#include "core/records.h"
#include "messaging/composer/composer_images.h"
#include "messaging/composer/composer_text.h"
#include "messaging/composer/voice_recorder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <memory>
#include <optional>

class QMimeData;

namespace kiwa::messaging {

class ChatEnvironment;
class ChatScreen;
class ChatSession;

class ComposerController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY canSendChanged)
    Q_PROPERTY(kiwa::messaging::ComposerImages* images READ images CONSTANT)
    Q_PROPERTY(kiwa::messaging::VoiceRecorder* voice READ voice NOTIFY voiceChanged)

    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY quoteChanged)
    Q_PROPERTY(QString quoteName READ quoteName NOTIFY quoteChanged)
    Q_PROPERTY(QString quotePreview READ quotePreview NOTIFY quoteChanged)
    Q_PROPERTY(QString quoteImageUrl READ quoteImageUrl NOTIFY quoteChanged)
    Q_PROPERTY(bool quoteRecalled READ quoteRecalled NOTIFY quoteChanged)

    Q_PROPERTY(bool mentionsEnabled READ mentionsEnabled NOTIFY screenStateChanged)
    Q_PROPERTY(bool mentionPickerOpen READ mentionPickerOpen NOTIFY mentionPickerChanged)
    // [{participantId, label, avatar, isAgent}]
    Q_PROPERTY(QVariantList mentionCandidates READ mentionCandidates NOTIFY mentionPickerChanged)
    // The candidate the keyboard points at (Up/Down move it, Enter or Tab choose it).
    Q_PROPERTY(int mentionHighlight READ mentionHighlight NOTIFY mentionPickerChanged)

    Q_PROPERTY(QString panel READ panel NOTIFY panelChanged) // "", "actions" or "stickers"
    Q_PROPERTY(bool voiceMode READ voiceMode NOTIFY voiceModeChanged)
    Q_PROPERTY(bool isPrivate READ isPrivate NOTIFY screenStateChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY screenStateChanged)
    Q_PROPERTY(bool quickBarVisible READ quickBarVisible NOTIFY quickBarChanged)
    Q_PROPERTY(QString agentReplyMode READ agentReplyMode NOTIFY quickBarChanged)
    // The mode can be switched here (the service call is wired) and no switch is running.
    Q_PROPERTY(bool canSwitchAgentReplyMode READ canSwitchAgentReplyMode NOTIFY quickBarChanged)
public:
    // `screen` and `environment` outlive the composer (the screen owns it).
    ComposerController(ChatScreen& screen, ChatEnvironment& environment, QObject* parent = nullptr);
    ~ComposerController() override;

    // Tests hand in their microphone and clock; the app records with QtMultimedia on the real clock.
    void useVoiceBackend(VoiceCaptureBackend* backend, core::Clock& clock);
    // Where pasted pictures, prepared uploads and voice recordings are written.
    void setCacheFolder(const QString& folder);

    QString text() const { return m_text; }
    bool canSend() const;
    bool sending() const { return m_sending; }
    ComposerImages* images() const { return m_images.get(); }
    VoiceRecorder* voice() const { return m_voice.get(); }
    bool hasQuote() const { return m_quote.has_value(); }
    QString quoteName() const;
    QString quotePreview() const;
    QString quoteImageUrl() const;
    bool quoteRecalled() const;
    std::optional<core::ImMessage> quote() const { return m_quote; }
    bool mentionsEnabled() const;
    bool mentionPickerOpen() const { return m_mentionAt.has_value(); }
    QVariantList mentionCandidates() const;
    int mentionHighlight() const { return m_mentionHighlight; }
    QString panel() const { return m_panel; }
    bool voiceMode() const { return m_voiceMode; }
    bool isPrivate() const;
    QString placeholder() const;
    bool quickBarVisible() const;
    QString agentReplyMode() const;
    bool canSwitchAgentReplyMode() const;

    // The field's text after an edit by the user, with the cursor. Answers whether the text was
    // rewritten (a whole mention removed): the new text and cursor then come with textReplaced.
    Q_INVOKABLE bool edit(const QString& text, int cursor);
    // The field's height for its measured content height (41 for one line up to 83 for three).
    Q_INVOKABLE int fieldHeight(double contentHeight, bool empty) {
        return m_fieldHeight.heightFor(contentHeight, empty);
    }
    // A key in the field; true when the composer took it (Enter to send, Esc).
    Q_INVOKABLE bool keyPressed(int key, int modifiers, bool composing);
    Q_INVOKABLE bool send();
    Q_INVOKABLE void setQuote(const QString& messageId);
    Q_INVOKABLE void cancelQuote();
    // The chat was left: the quote goes, the typed text stays (it is the draft).
    Q_INVOKABLE void dropQuote();
    // A recalled text to edit again: appended after a separating space.
    Q_INVOKABLE void appendText(const QString& text);
    // A long press on a member's avatar: "@name " at the end.
    Q_INVOKABLE void appendMention(const QString& name);
    Q_INVOKABLE void chooseMention(int index);
    Q_INVOKABLE void closeMentionPicker();
    // Ctrl+V: true when the clipboard held pictures (taken over, nothing is inserted).
    Q_INVOKABLE bool paste();
    bool pasteMimeData(const QMimeData* mime);
    // Picture files picked or dropped; what does not fit shows the limit toast.
    Q_INVOKABLE void addFiles(const QList<QUrl>& urls);
    Q_INVOKABLE void openPhotos();
    Q_INVOKABLE void togglePanel(const QString& name);
    // A sticker tapped on the sticker page ({id, url, source, cacheKey}): sent at once with the
    // quote, which goes.
    Q_INVOKABLE void sendSticker(const QVariantMap& meme);
    Q_INVOKABLE void closePanel();
    Q_INVOKABLE void setVoiceMode(bool on);
    // The quick bar's chip: "FREE" ↔ "MENTION_ONLY", shown at once, put back when the service refuses.
    Q_INVOKABLE void toggleAgentReplyMode();

Q_SIGNALS:
    void screenStateChanged();
    void textChanged();
    // The composer rewrote the field: show `text` with the cursor at `cursor`.
    void textReplaced(const QString& text, int cursor);
    void canSendChanged();
    void voiceChanged();
    void quoteChanged();
    void mentionPickerChanged();
    void panelChanged();
    void voiceModeChanged();
    void quickBarChanged();
    // The field should take the focus (after a send, leaving voice mode, a mention appended).
    void focusRequested();
    // A toast, already localised.
    void notice(const QString& text);

private:
    static QCoro::Task<void> runComposedSend(QPointer<ComposerController> self);
    static QCoro::Task<void> runReplyModeSwitch(QPointer<ComposerController> self, QString spaceNo,
                                                QString previous, QString next, QString agentName);
    ChatScreen* chatScreen() const;
    ChatSession* session() const;
    QString t(const QString& key, const QVariantMap& params = {}) const;
    void reconnectSession();
    void loadDraft();
    void applyText(const QString& text);
    void replaceText(const TextEdit& edit);
    void clearAfterSend();
    void refreshQuote();
    QStringList mentionLabels() const;
    bool mentionKeyPressed(int key);
    QList<core::ImParticipantItem> mentionables() const;
    QString senderLabel(const std::optional<QString>& participantId) const;
    // `source` for the usage report: "album", "paste" or "drop".
    void addFilesFrom(const QList<QUrl>& urls, QLatin1String source);
    bool addAssetsWithLimit(QList<PickedAsset> assets, bool overflowed, QLatin1String source);
    void onVoiceRecorded(const QString& fileUri, double durationMs);
    void track(QLatin1String event, QJsonObject properties) const;

    ChatScreen& m_screen;
    ChatEnvironment& m_environment;
    QString m_conversationId;
    QString m_text;
    bool m_sending = false;
    bool m_switchingReplyMode = false;
    std::optional<core::ImMessage> m_quote;
    QString m_quotedAgentName; // the "@name " prefix a quoted agent message put in front
    std::optional<int> m_mentionAt;
    int m_mentionHighlight = 0;
    QString m_panel;
    bool m_voiceMode = false;
    ComposerFieldHeight m_fieldHeight;
    QString m_cacheFolder;
    ComposerImageUploader m_uploader;
    std::unique_ptr<ComposerImages> m_images;
    std::unique_ptr<VoiceCaptureBackend> m_ownBackend;
    std::unique_ptr<VoiceRecorder> m_voice;
};

} // namespace kiwa::messaging
