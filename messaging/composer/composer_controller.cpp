/*
 * Drives a chat screen's composer, sitting between the QML field and the screen's ChatSession.
 * Edits flow through edit() or replaceText() into m_text, which is mirrored into the screen's
 * draft. The quote, the mention picker, the panel, voice mode and the reply-mode switch are
 * separate states, each announced by its own signal. Pictures collect in ComposerImages and upload
 * ahead of time; send() either sends text at once or waits for the uploads in a coroutine. The
 * screen must already carry its conversation id when the controller is built, since the
 * constructor ends by loading that conversation's draft.
 */
#include "messaging/composer/composer_controller.h"

#include "core/analytics.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_screen.h"
#include "messaging/chat/chat_session.h"
#include "messaging/chat/pending_item.h"
#include "messaging/composer/media_voice_backend.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/rows/chat_row_rules.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

namespace kiwa::messaging {

namespace {

// Source tags for the picture usage reports, plus the display status that marks a recalled quote.
const QLatin1String READY{"ready"};
const QLatin1String ALBUM{"album"};
const QLatin1String PASTE{"paste"};
const QLatin1String DROP{"drop"};
const QLatin1String RECALLED{"RECALLED"};

// Only local files qualify, judged by the MIME type QMimeDatabase finds for the file, so a remote
// URL or a non-image file is left to the text field.
bool isImageFile(const QUrl& url) {
    return url.isLocalFile() &&
           QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name().startsWith(QLatin1String("image/"));
}

} // namespace

ComposerController::ComposerController(ChatScreen& screen, ChatEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_screen(screen)
    , m_environment(environment)
    , m_cacheFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                        .filePath(QStringLiteral("composer"))) {
    // The uploader is remade with the cache folder, which tests may move.
    m_images = std::make_unique<ComposerImages>([this](PickedAsset asset, QString conversationId) {
        // The lambda reads m_uploader on each call, so the uploader swaps made by setCacheFolder
        // and reconnectSession reach ComposerImages without rebuilding it.
        return m_uploader(std::move(asset), std::move(conversationId));
    });
    // A placeholder with no upload API and no folder; reconnectSession at the end of the
    // constructor replaces it with one from the environment.
    m_uploader = makeComposerImageUploader(nullptr, QString());
    connect(&m_screen, &ChatScreen::conversationIdChanged, this, &ComposerController::reconnectSession);
    connect(&m_screen, &ChatScreen::headerChanged, this, [this] {
        Q_EMIT screenStateChanged();
        Q_EMIT quickBarChanged();
    });
    if (ChatSession* session = this->session()) {
        connect(session, &ChatSession::messagesChanged, this, &ComposerController::refreshQuote);
        connect(session, &ChatSession::phaseChanged, this, &ComposerController::canSendChanged);
        connect(session, &ChatSession::participantsChanged, this, &ComposerController::mentionPickerChanged);
    }
    connect(m_images.get(), &ComposerImages::imagesChanged, this, [this] {
        Q_EMIT canSendChanged();
        Q_EMIT quickBarChanged();
    });
    connect(m_images.get(), &ComposerImages::uploadReported, this,
            [this](bool ok, qint64 fileSize, const QString& mimeType, QJsonObject properties) {
                properties.insert(QStringLiteral("success"), ok);
                properties.insert(QStringLiteral("file_size"), double(fileSize));
                properties.insert(QStringLiteral("mime_type"), mimeType);
                track(core::AnalyticsEvent::CHAT_IMAGE_UPLOAD, properties);
            });
    // The controller owns the default microphone backend and hands the recorder only a raw
    // pointer.
    m_ownBackend = std::make_unique<MediaVoiceBackend>();
    useVoiceBackend(m_ownBackend.get(), core::Clock::system());
    // Leaving the foreground ends a recording: nobody holds the button any more.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && m_voice)
                m_voice->interrupt();
        });
    }
    // Runs with m_conversationId still empty, so a screen that already has a conversation id loads
    // its draft and sets the picture conversation here.
    reconnectSession();
}

ComposerController::~ComposerController() {
    // The recorder listens to the backend: it goes first.
    m_voice.reset();
}

void ComposerController::useVoiceBackend(VoiceCaptureBackend* backend, core::Clock& clock) {
    // Assigning a new recorder destroys the previous one along with its connections. The voice
    // folder is fixed from m_cacheFolder now, so a later setCacheFolder does not move recordings
    // of this recorder.
    m_voice = std::make_unique<VoiceRecorder>(backend, clock,
                                              QDir(m_cacheFolder).filePath(QStringLiteral("voice")));
    connect(m_voice.get(), &VoiceRecorder::recorded, this, &ComposerController::onVoiceRecorded);
    connect(m_voice.get(), &VoiceRecorder::discarded, this,
            [this](const QString& outcome, double durationMs) {
                track(core::AnalyticsEvent::CHAT_VOICE_RECORD,
                      {{QStringLiteral("outcome"), outcome},
                       {QStringLiteral("duration_ms"), std::round(durationMs)}});
            });
    connect(m_voice.get(), &VoiceRecorder::notice, this,
            [this](const QString& key) { Q_EMIT notice(t(key)); });
    // QML binds `voice` through this signal and must switch to the new recorder object.
    Q_EMIT voiceChanged();
}

ChatScreen* ComposerController::chatScreen() const {
    return &m_screen;
}

ChatSession* ComposerController::session() const {
    return m_screen.session();
}

QString ComposerController::t(const QString& key, const QVariantMap& params) const {
    return m_environment.text(key, params);
}

void ComposerController::setCacheFolder(const QString& folder) {
    m_cacheFolder = folder;
    // Rebuilt so prepared uploads go under the new folder; pasted pictures read m_cacheFolder at
    // each paste, and voice keeps the folder from its last useVoiceBackend.
    m_uploader = makeComposerImageUploader(m_environment.uploadApi(),
                                           QDir(m_cacheFolder).filePath(QStringLiteral("prepared")));
}

// Another conversation: the composer starts over with that conversation's draft.
void ComposerController::reconnectSession() {
    // Rebuilt on every call, not just on a new conversation, so the uploader always uses the
    // environment's current upload API.
    m_uploader = makeComposerImageUploader(m_environment.uploadApi(),
                                           QDir(m_cacheFolder).filePath(QStringLiteral("prepared")));
    const QString conversationId = m_screen.conversationId();
    // The same id arriving again (a header refresh, for example) keeps the quote, the mention
    // state and the text; only the signals below fire.
    if (conversationId != m_conversationId) {
        m_conversationId = conversationId;
        m_images->setConversationId(conversationId);
        m_quote.reset();
        m_quotedAgentName.clear();
        m_mentionAt.reset();
        Q_EMIT quoteChanged();
        Q_EMIT mentionPickerChanged();
        loadDraft();
    }
    Q_EMIT screenStateChanged();
    Q_EMIT canSendChanged();
    Q_EMIT quickBarChanged();
}

void ComposerController::loadDraft() {
    ChatScreen* s = chatScreen();
    m_text = s ? s->draft() : QString();
    Q_EMIT textChanged();
    // The cursor goes to the end of the loaded draft: a draft "hello" arrives with cursor 5.
    Q_EMIT textReplaced(m_text, int(m_text.size()));
    Q_EMIT canSendChanged();
}

// Every change is the draft and counts as typing (the screen does both).
void ComposerController::applyText(const QString& text) {
    // An unchanged text skips setDraft, so the screen sees no typing for a no-op edit.
    if (text == m_text)
        return;
    m_text = text;
    if (ChatScreen* s = chatScreen())
        s->setDraft(text);
    Q_EMIT textChanged();
    Q_EMIT canSendChanged();
}

void ComposerController::replaceText(const TextEdit& edit) {
    applyText(edit.text);
    Q_EMIT textReplaced(edit.text, edit.cursor);
}

bool ComposerController::canSend() const {
    ChatSession* s = session();
    // Sending needs a session in phase "ready", no send already waiting, no picture still
    // uploading, and either non-blank text or at least one picture; "   " with no pictures cannot
    // be sent.
    return s && s->phase() == READY && !m_sending && !m_images->hasUploading() &&
           (!m_text.trimmed().isEmpty() || m_images->count() > 0);
}

bool ComposerController::edit(const QString& text, int cursor) {
    const QString before = m_text;
    if (text == before)
        return false;
    // Only a single-character deletion can be a backspace into a whole mention. For example, "@Ann
    // hi" (7) becoming "@Ann h" or "@An hi" (6) is checked, while a selection cut of several
    // characters is not.
    if (text.size() == before.size() - 1) {
        std::optional<TextEdit> whole;
        // The quoted agent's prefix is tried before ordinary mentions, and a rewrite goes back to
        // QML as textReplaced with the returned cursor.
        if (!m_quotedAgentName.isEmpty())
            whole = handleQuotedAgentBackspace(before, text, cursor, m_quotedAgentName);
        if (!whole && mentionsEnabled())
            whole = handleMentionBackspace(before, text, cursor, mentionLabels());
        if (whole) {
            replaceText(*whole);
            return true;
        }
    }
    applyText(text);
    // The picker opens only in group chats that have someone to mention; detectTypedAt compares
    // the old and new text to find a freshly typed "@" and returns its position.
    if (mentionsEnabled() && !mentionables().isEmpty()) {
        if (const std::optional<int> at = detectTypedAt(before, text)) {
            m_mentionAt = at;
            m_mentionHighlight = 0;
            Q_EMIT mentionPickerChanged();
        }
    }
    return false;
}

bool ComposerController::keyPressed(int key, int modifiers, bool composing) {
    // While an input method is composing, keys go to the field so the picker cannot steal the
    // candidate selection.
    if (mentionPickerOpen() && !composing && mentionKeyPressed(key))
        return true;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter with a modifier (as isPlainEnterToSend judges) returns false, so the field inserts
        // the line break itself.
        if (!isPlainEnterToSend(key, Qt::KeyboardModifiers(modifiers), composing))
            return false;
        // Enter never breaks the line, even when nothing can be sent yet.
        send();
        return true;
    }
    // Escape closes one thing per press, in this order: the mention picker, then the panel, then
    // the quote.
    if (key == Qt::Key_Escape) {
        if (mentionPickerOpen()) {
            closeMentionPicker();
            return true;
        }
        if (!m_panel.isEmpty()) {
            closePanel();
            return true;
        }
        if (m_quote) {
            cancelQuote();
            return true;
        }
    }
    return false;
}

bool ComposerController::send() {
    ChatSession* s = session();
    if (!s || !canSend())
        return false;
    // Without pictures the text goes out synchronously and the composer clears at once.
    if (m_images->count() == 0) {
        s->sendText(m_text, m_quote);
        clearAfterSend();
        return true;
    }
    // m_sending makes canSend false until the coroutine ends, which blocks a second send while
    // uploads finish.
    m_sending = true;
    Q_EMIT canSendChanged();
    // Fire-and-forget: the task runs on its own, and the QPointer lets it notice the controller's
    // destruction after each await.
    runComposedSend(QPointer<ComposerController>(this));
    return true;
}

QCoro::Task<void> ComposerController::runComposedSend(QPointer<ComposerController> self) {
    // Read before the first await, while `self` is still the live `this` that send() passed in.
    auto ensuring = self->m_images->ensureAllUploaded();
    const std::optional<QList<ComposedImage>> uploaded = co_await std::move(ensuring);
    if (!self)
        co_return;
    self->m_sending = false;
    ChatSession* s = self->session();
    // A null result combined with zero pictures means the pictures were cleared while waiting,
    // which is told apart from an upload failure.
    if (!uploaded && self->m_images->count() == 0) {
        // The pictures went away meanwhile (removed, or another conversation): nothing to send.
        Q_EMIT self->canSendChanged();
        co_return;
    }
    if (!uploaded || !s) {
        // Everything stays: the user retries the failed pictures and sends again.
        Q_EMIT self->canSendChanged();
        Q_EMIT self->notice(self->t(QStringLiteral("chat.imageUploadFailedBeforeSend")));
        co_return;
    }
    // Uses m_text and m_quote as they stand when the uploads finish, not as they were when send
    // was pressed.
    s->sendComposed(self->m_text, *uploaded, self->m_quote);
    self->m_images->clear();
    self->clearAfterSend();
}

void ComposerController::clearAfterSend() {
    m_quote.reset();
    m_quotedAgentName.clear();
    m_mentionAt.reset();
    // applyText also empties the screen's draft; textReplaced with cursor 0 then clears the
    // visible field.
    applyText(QString());
    Q_EMIT textReplaced(QString(), 0);
    Q_EMIT quoteChanged();
    Q_EMIT mentionPickerChanged();
    Q_EMIT quickBarChanged();
    Q_EMIT canSendChanged();
    Q_EMIT focusRequested();
}

// ---- Quote ----------------------------------------------------------------------------------------

void ComposerController::setQuote(const QString& messageId) {
    // An id not among the session's loaded messages is ignored, leaving any earlier quote in
    // place.
    ChatSession* s = session();
    if (!s)
        return;
    const QList<core::ImMessage>& messages = s->messages();
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&](const core::ImMessage& m) { return m.messageId == messageId; });
    if (found == messages.cend())
        return;
    m_quote = *found;
    // The "@name " prefix is added only in groups and only for messages whose sender is one of the
    // session's AI participants.
    const bool fromAgent =
        found->senderParticipantId && s->aiParticipantIds().contains(*found->senderParticipantId);
    if (mentionsEnabled() && fromAgent) {
        const QString name = senderLabel(found->senderParticipantId);
        if (!name.isEmpty()) {
            // m_quotedAgentName is updated only after the rewrite, so the helper receives the name
            // the previous quote put in front along with the new one.
            replaceText(prependQuotedAgentMention(m_text, name, m_quotedAgentName));
            m_quotedAgentName = name;
        }
    }
    Q_EMIT quoteChanged();
    Q_EMIT quickBarChanged();
    Q_EMIT focusRequested();
}

void ComposerController::cancelQuote() {
    if (!m_quote)
        return;
    m_quote.reset();
    m_quotedAgentName.clear();
    // Unlike dropQuote, cancelling also empties the text and therefore the draft.
    replaceText(TextEdit{});
    Q_EMIT quoteChanged();
    Q_EMIT quickBarChanged();
}

void ComposerController::dropQuote() {
    if (!m_quote)
        return;
    m_quote.reset();
    m_quotedAgentName.clear();
    Q_EMIT quoteChanged();
    Q_EMIT quickBarChanged();
}

// A quoted message recalled meanwhile is shown as recalled.
void ComposerController::refreshQuote() {
    // Runs on every messagesChanged of the session, so the send button also re-evaluates whenever
    // messages change.
    Q_EMIT canSendChanged();
    ChatSession* s = session();
    if (!m_quote || !s)
        return;
    // Only a change of display status replaces the stored quote, such as a recall turning it to
    // "RECALLED". A quoted message no longer in the list keeps the old copy.
    for (const core::ImMessage& message : s->messages()) {
        if (message.messageId == m_quote->messageId) {
            if (message.displayStatus != m_quote->displayStatus) {
                m_quote = message;
                Q_EMIT quoteChanged();
            }
            return;
        }
    }
}

QString ComposerController::senderLabel(const std::optional<QString>& participantId) const {
    ChatSession* s = session();
    const core::ImParticipantItem* participant = nullptr;
    // The participants are copied into a local list so `participant` points into storage that
    // lives until participantDisplayName returns.
    QList<core::ImParticipantItem> participants;
    if (s && participantId) {
        participants = s->participants();
        for (const core::ImParticipantItem& p : std::as_const(participants)) {
            // Without a break the last participant with a matching id wins. When there is no id,
            // no session or no match, the pointer stays null and participantDisplayName is given
            // null.
            if (p.participantId == *participantId)
                participant = &p;
        }
    }
    return participantDisplayName(
        participant, [this](const QString& key, const QVariantMap& params) { return t(key, params); });
}

QString ComposerController::quoteName() const {
    return m_quote ? senderLabel(m_quote->senderParticipantId) : QString();
}

QString ComposerController::quotePreview() const {
    if (!m_quote)
        return {};
    core::ImQuotedMessage quote = quoteOf(*m_quote);
    // The preview state follows the live display status, so a quote recalled meanwhile previews as
    // recalled.
    quote.quoteState = quoteStateFromDisplayStatus(m_quote->displayStatus);
    return resolveQuotePreview(
        quote, [this](const QString& key, const QVariantMap& params) { return t(key, params); });
}

QString ComposerController::quoteImageUrl() const {
    if (!m_quote || quoteRecalled() || m_quote->messageType != QLatin1String("IMAGE") ||
        !m_quote->displayPayload)
        return {};
    // The session's local copy of the image is preferred, for instance a picture this device just
    // sent, with the payload's "url" as the fallback.
    const QString local = session() ? session()->localImageUri(m_quote->messageId) : QString();
    return local.isEmpty() ? m_quote->displayPayload->value(QStringLiteral("url")).toString() : local;
}

bool ComposerController::quoteRecalled() const {
    return m_quote && m_quote->displayStatus == RECALLED;
}

// ---- Text additions from elsewhere ---------------------------------------------------------------

void ComposerController::appendText(const QString& text) {
    replaceText(appendReeditText(m_text, text));
    Q_EMIT focusRequested();
}

void ComposerController::appendMention(const QString& name) {
    replaceText(messaging::appendMention(m_text, name));
    Q_EMIT focusRequested();
}

// ---- Mentions -------------------------------------------------------------------------------------

bool ComposerController::mentionsEnabled() const {
    ChatScreen* s = chatScreen();
    return s && s->isGroup();
}

QList<core::ImParticipantItem> ComposerController::mentionables() const {
    QList<core::ImParticipantItem> out;
    ChatSession* s = session();
    if (!s)
        return out;
    for (const core::ImParticipantItem& p : s->participants()) {
        // The picker leaves out the user and SYSTEM participants and keeps the session's order, so
        // list indexes match mentionLabels and mentionCandidates.
        if (p.participantId != s->myParticipantId() && p.participantType != QLatin1String("SYSTEM"))
            out.append(p);
    }
    return out;
}

QStringList ComposerController::mentionLabels() const {
    QStringList labels;
    for (const core::ImParticipantItem& p : mentionables())
        labels << senderLabel(p.participantId);
    return labels;
}

QVariantList ComposerController::mentionCandidates() const {
    QVariantList out;
    for (const core::ImParticipantItem& p : mentionables()) {
        out << QVariantMap{{QStringLiteral("participantId"), p.participantId},
                           {QStringLiteral("label"), senderLabel(p.participantId)},
                           {QStringLiteral("avatar"), p.avatar.value_or(QString())},
                           {QStringLiteral("isAgent"), p.participantType == QLatin1String("AI_AGENT")}};
    }
    return out;
}

void ComposerController::chooseMention(int index) {
    const QStringList labels = mentionLabels();
    // The index comes from QML and is checked against a freshly built label list, because
    // participants can change while the picker is open.
    if (!m_mentionAt || index < 0 || index >= labels.size())
        return;
    // The "@" position is copied before closeMentionPicker resets m_mentionAt.
    const int at = *m_mentionAt;
    closeMentionPicker();
    replaceText(insertMentionName(m_text, at, labels.at(index)));
    Q_EMIT focusRequested();
}

// With the picker open the keyboard works it: Up and Down move the highlight, Enter or Tab choose.
bool ComposerController::mentionKeyPressed(int key) {
    const int count = int(mentionables().size());
    if (count == 0)
        return false;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The highlight wraps around in both directions. With 3 candidates, Up from 0 gives
        // (0+2)%3 = 2 and Down from 2 gives (2+1)%3 = 0.
        m_mentionHighlight = (m_mentionHighlight + (key == Qt::Key_Down ? 1 : count - 1)) % count;
        Q_EMIT mentionPickerChanged();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        // Clamped because the candidate list may have shrunk below a highlight set earlier.
        chooseMention(std::clamp(m_mentionHighlight, 0, count - 1));
        return true;
    default:
        return false;
    }
}

void ComposerController::closeMentionPicker() {
    if (!m_mentionAt)
        return;
    m_mentionAt.reset();
    Q_EMIT mentionPickerChanged();
}

// ---- Pictures -------------------------------------------------------------------------------------

bool ComposerController::paste() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && pasteMimeData(clipboard->mimeData());
}

bool ComposerController::pasteMimeData(const QMimeData* mime) {
    if (!mime)
        return false;
    QList<QUrl> files;
    for (const QUrl& url : mime->urls()) {
        if (isImageFile(url))
            files << url;
    }
    // Image file URLs win over raw image data in the same clipboard, and they go through the same
    // path as a drop.
    if (!files.isEmpty()) {
        addFilesFrom(files, PASTE);
        return true;
    }
    if (!mime->hasImage())
        return false;
    // The full case is checked before writing the clipboard image to the cache, so nothing is
    // written when it could not be added.
    if (m_images->remainingSlots() == 0) {
        Q_EMIT notice(t(QStringLiteral("chat.imageLimitReached")));
        return true;
    }
    const core::Result<PickedAsset> asset = pickedAssetFromImage(
        qvariant_cast<QImage>(mime->imageData()), QDir(m_cacheFolder).filePath(QStringLiteral("pasted")));
    // Returning true even on failure keeps the field from inserting the clipboard contents.
    if (!asset.ok()) {
        track(core::AnalyticsEvent::CHAT_IMAGE_PICK_FAILED,
              {{QStringLiteral("source"), PASTE}, {QStringLiteral("reason"), QStringLiteral("unreadable")}});
        Q_EMIT notice(t(QStringLiteral("chat.imageReadFailed")));
        return true;
    }
    addAssetsWithLimit({*asset}, false, PASTE);
    return true;
}

void ComposerController::addFiles(const QList<QUrl>& urls) {
    addFilesFrom(urls, DROP);
}

void ComposerController::addFilesFrom(const QList<QUrl>& urls, QLatin1String source) {
    const int free = m_images->remainingSlots();
    QList<PickedAsset> assets;
    for (const QUrl& url : urls) {
        // Files are read only up to the free slots. With 2 free slots and 4 URLs, two are read,
        // and because 4 > 2 the limit toast is shown.
        if (assets.size() >= free)
            break;
        const core::Result<PickedAsset> asset =
            pickedAssetFromFile(url.isLocalFile() ? url.toLocalFile() : url.toString());
        if (!asset.ok()) {
            // One unreadable file fails the whole paste or drop: nothing half-added.
            track(core::AnalyticsEvent::CHAT_IMAGE_PICK_FAILED,
                  {{QStringLiteral("source"), source},
                   {QStringLiteral("reason"), QStringLiteral("unreadable")}});
            Q_EMIT notice(t(QStringLiteral("chat.imageReadFailed")));
            return;
        }
        assets << *asset;
    }
    addAssetsWithLimit(assets, urls.size() > free, source);
}

bool ComposerController::addAssetsWithLimit(QList<PickedAsset> assets, bool overflowed,
                                            QLatin1String source) {
    // The toast also shows when the composer is already full before adding; filling the last slot
    // with this batch does not show it.
    if (overflowed || m_images->remainingSlots() == 0)
        Q_EMIT notice(t(QStringLiteral("chat.imageLimitReached")));
    const int added = m_images->addAssets(assets);
    track(core::AnalyticsEvent::CHAT_IMAGE_PICK, {{QStringLiteral("source"), source},
                                                  {QStringLiteral("count"), int(assets.size())},
                                                  {QStringLiteral("added"), added},
                                                  {QStringLiteral("limit_reached"), overflowed}});
    if (added > 0)
        Q_EMIT focusRequested();
    return added > 0;
}

void ComposerController::openPhotos() {
    closePanel();
    if (m_images->remainingSlots() == 0) {
        Q_EMIT notice(t(QStringLiteral("chat.imageLimitReached")));
        return;
    }
    // QFileDialog is a widget, so it needs a QApplication; under a QGuiApplication alone the album
    // report is shown instead.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Q_EMIT notice(t(QStringLiteral("chat.albumReadFailed")));
        return;
    }
    auto* dialog = new QFileDialog(nullptr, t(QStringLiteral("chat.panelAlbum")),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Opened without modality and deleted when closed; nothing keeps a pointer to it once this
    // returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken on acceptance: a platform dialog (the desktop portal) also announces urlsSelected, but
    // Qt's own dialog, used where the platform has none, announces only files and acceptance.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { addFilesFrom(dialog->selectedUrls(), ALBUM); });
    dialog->open();
}

// ---- Panels, voice, quick bar --------------------------------------------------------------------

void ComposerController::togglePanel(const QString& name) {
    // The actions panel cannot open when the composer is full, but it can always be closed.
    if (name == QLatin1String("actions") && m_panel.isEmpty() && m_images->remainingSlots() == 0) {
        Q_EMIT notice(t(QStringLiteral("chat.imageLimitReached")));
        return;
    }
    // Toggling the open panel's name closes it, and any other name switches to that panel.
    m_panel = m_panel == name ? QString() : name;
    // An open panel and voice mode exclude each other; setVoiceMode closes the panel from the
    // other side.
    if (!m_panel.isEmpty() && m_voiceMode) {
        m_voiceMode = false;
        Q_EMIT voiceModeChanged();
    }
    Q_EMIT panelChanged();
}

void ComposerController::closePanel() {
    if (m_panel.isEmpty())
        return;
    m_panel.clear();
    Q_EMIT panelChanged();
}

void ComposerController::setVoiceMode(bool on) {
    if (on == m_voiceMode)
        return;
    m_voiceMode = on;
    if (on)
        closePanel();
    Q_EMIT voiceModeChanged();
    // Leaving voice mode brings the text field back to focus.
    if (!on)
        Q_EMIT focusRequested();
}

void ComposerController::onVoiceRecorded(const QString& fileUri, double durationMs) {
    // Counted as sent as soon as the recorder delivers the file, before checking for a session.
    track(core::AnalyticsEvent::CHAT_VOICE_RECORD, {{QStringLiteral("outcome"), QStringLiteral("sent")},
                                                    {QStringLiteral("duration_ms"), std::round(durationMs)}});
    ChatSession* s = session();
    if (!s)
        return;
    // The voice message consumes the quote, but the typed text stays as the draft.
    s->sendVoice(fileUri, durationMs, m_quote);
    if (m_quote) {
        m_quote.reset();
        m_quotedAgentName.clear();
        Q_EMIT quoteChanged();
        Q_EMIT quickBarChanged();
    }
}

void ComposerController::sendSticker(const QVariantMap& meme) {
    ChatSession* s = session();
    const qint64 memeId = meme.value(QStringLiteral("id")).toLongLong();
    // A sticker without a positive id, or with no session, is ignored and the quote is kept.
    if (!s || memeId <= 0)
        return;
    ChatSticker sticker;
    sticker.memeId = memeId;
    sticker.url = meme.value(QStringLiteral("url")).toString();
    sticker.source = meme.value(QStringLiteral("source")).toString();
    sticker.cacheKey = meme.value(QStringLiteral("cacheKey")).toString();
    s->sendSticker(sticker, m_quote);
    dropQuote();
}

bool ComposerController::isPrivate() const {
    ChatScreen* s = chatScreen();
    return s && !s->isGroup();
}

QString ComposerController::placeholder() const {
    ChatScreen* s = chatScreen();
    return s ? s->placeholder() : QString();
}

bool ComposerController::quickBarVisible() const {
    // The quick bar hides while a quote or any picture is in the composer.
    return !m_quote && m_images->count() == 0;
}

bool ComposerController::canSwitchAgentReplyMode() const {
    ChatEnvironment* env = &m_environment;
    // An empty agentReplyMode, as in private chats or for a card without a mode, means there is
    // nothing to switch.
    return env->agentReplyModeUpdater() && env->conversations() && !m_switchingReplyMode &&
           !agentReplyMode().isEmpty();
}

void ComposerController::toggleAgentReplyMode() {
    if (!canSwitchAgentReplyMode())
        return;
    ChatScreen* s = chatScreen();
    ChatEnvironment* env = &m_environment;
    const ChatCard card = env->card(s->conversationId());
    const QString previous = card.agentReplyMode;
    // Any mode other than "MENTION_ONLY" switches to "MENTION_ONLY"; only "MENTION_ONLY" switches
    // to "FREE".
    const QString next =
        previous == QLatin1String("MENTION_ONLY") ? QStringLiteral("FREE") : QStringLiteral("MENTION_ONLY");
    track(core::AnalyticsEvent::CHAT_QUICK_BAR_CLICK,
          {{QStringLiteral("chip"), QStringLiteral("agent_mode")}});
    track(core::AnalyticsEvent::CHAT_AGENT_MODE_TOGGLE_CLICK,
          {{QStringLiteral("from_mode"), previous}, {QStringLiteral("to_mode"), next}});
    m_switchingReplyMode = true;
    // Optimistic: the conversation card shows the new mode before the service answers, and
    // m_switchingReplyMode blocks a second click meanwhile.
    env->conversations()->applyAgentReplyMode(card.spaceNo, next);
    Q_EMIT quickBarChanged();
    runReplyModeSwitch(QPointer<ComposerController>(this), card.spaceNo, previous, next, s->agentName());
}

QCoro::Task<void> ComposerController::runReplyModeSwitch(QPointer<ComposerController> self, QString spaceNo,
                                                         QString previous, QString next, QString agentName) {
    // The environment is guarded separately, since the coroutine checks it again after the await.
    QPointer<ChatEnvironment> env = &self->m_environment;
    auto updating = env->agentReplyModeUpdater()(spaceNo, next);
    const core::Result<void> result = co_await std::move(updating);
    if (!self)
        co_return;
    self->m_switchingReplyMode = false;
    if (env && env->conversations()) {
        // On success the conversation list is refreshed from the service; on refusal the card is
        // set back to the mode it had before the click.
        if (result.ok())
            env->conversations()->startRefresh();
        else
            env->conversations()->applyAgentReplyMode(spaceNo, previous);
    }
    Q_EMIT self->quickBarChanged();
    // A failure report carries the resolved error properties as well as the target mode and the
    // outcome.
    QJsonObject report = result.ok() ? QJsonObject() : core::resolveErrorProps(result.error());
    report.insert(QStringLiteral("to_mode"), next);
    report.insert(QStringLiteral("success"), result.ok());
    self->track(core::AnalyticsEvent::CHAT_AGENT_MODE_TOGGLE_RESULT, report);
    if (!result.ok()) {
        Q_EMIT self->notice(self->t(QStringLiteral("chat.agentModeFailed")));
        co_return;
    }
    // The success toast names the agent and differs for "FREE" and for the mention-only mode.
    const QString key = next == QLatin1String("FREE") ? QStringLiteral("chat.agentModeFreeToast")
                                                      : QStringLiteral("chat.agentModePassiveToast");
    Q_EMIT self->notice(self->t(key, {{QStringLiteral("name"), agentName}}));
}

QString ComposerController::agentReplyMode() const {
    // The mode comes from the conversation's card in the environment and is empty outside group
    // chats.
    return m_screen.isGroup() ? m_environment.card(m_screen.conversationId()).agentReplyMode : QString();
}

void ComposerController::track(QLatin1String event, QJsonObject properties) const {
    // Without an analytics service the event is dropped; otherwise each event is tagged with the
    // current conversation id.
    if (core::Analytics* analytics = m_environment.analytics()) {
        properties.insert(QStringLiteral("conversation_id"), m_screen.conversationId());
        analytics->safeTrack(QString(event), properties);
    }
}

} // namespace kiwa::messaging
