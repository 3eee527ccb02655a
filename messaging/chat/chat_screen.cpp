/*
 * Drives one open chat by owning a ChatSession, the row model, a message selection, a voice
 * transcript store, a link opener and a composer. Session signals and the environment's shared
 * stores (agent typing, interpret status, cards, jump intents, recalled drafts) all end in
 * refreshRows or refreshHeader. refreshRows builds a ChatRowContext and hands the model a windowed
 * slice of the session's messages. Setting a conversation id resets per-chat state before opening
 * the session, and jumps wait until the session phase is "ready". Asynchronous actions run as
 * coroutines that hold a QPointer to the screen and report outcomes as translated notices.
 */
#include "chat_screen.h"

#include "core/analytics.h"
#include "core/clock.h"
#include "core/im/im_api.h"
#include "core/server_time.h"
#include "messaging/agent/agent_typing_store.h"
#include "messaging/agent/interpret_pending_store.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/chat/chat_jump_intent_store.h"
#include "messaging/chat/chat_session.h"
#include "messaging/chat/recalled_draft_store.h"
#include "messaging/composer/composer_controller.h"
#include "messaging/conversations/chat_draft_store.h"
#include "messaging/rows/link_opening.h"
#include "messaging/rows/message_links.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <cmath>

namespace kiwa::messaging {

namespace {

// Compared with both the session phase and the websocket status.
const QLatin1String READY{"ready"};
// Used both to round "now" down for row building and to align the tick to minute boundaries.
constexpr qint64 MINUTE_MS = 60'000;

} // namespace

// canRecallMessage lives with the other row rules (messaging/rows/chat_row_rules.cpp).

ChatScreen::ChatScreen(ChatEnvironment& environment, Kind kind, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_kind(kind)
    , m_model(std::make_unique<ChatMessageListModel>(
          [this](const QString& key, const QVariantMap& params) { return t(key, params); }))
    , m_selection(std::make_unique<MessageSelection>(core::IM_DELETE_FOR_ME_MAX_BATCH))
    , m_transcripts(std::make_unique<VoiceTranscriptStore>()) {
    // Selection notices carry a count, which is passed to the translation as its "count"
    // parameter.
    connect(m_selection.get(), &MessageSelection::notice, this, [this](const QString& key, int count) {
        Q_EMIT notice(t(key, {{QStringLiteral("count"), count}}));
    });
    connect(m_transcripts.get(), &VoiceTranscriptStore::notice, this,
            [this](const QString& key) { Q_EMIT notice(t(key)); });
    m_transcripts->setApi(environment.services().api);
    buildSession();
    followEnvironment();
    rebuildLinkOpener();
    // The composer is created last, so the session, model and link opener already exist when it
    // receives this screen.
    m_composer = std::make_unique<ComposerController>(*this, environment);
}

ChatScreen::~ChatScreen() {
    // The composer is destroyed first, while the session and model it was built against are still
    // alive. The session is then closed before the members themselves are destroyed.
    m_composer.reset();
    if (m_session)
        m_session->close();
}

// The header and the rows read the agent's activity, the conversation list and recalled drafts.
void ChatScreen::followEnvironment() {
    ChatEnvironment* e = &m_environment;
    // The agent and interpret stores report changes for every conversation, so only changes for
    // this chat refresh the header.
    auto header = [this](const QString& conversationId) {
        if (conversationId == m_conversationId)
            refreshHeader();
    };
    connect(&e->agent(), &AgentTypingStore::changed, this, header);
    connect(&e->interpret(), &InterpretPendingStore::changed, this, header);
    // A card change can alter the agent's name and the partner-left flag. Both the header and the
    // rows read these, so both are refreshed.
    connect(e, &ChatEnvironment::cardsChanged, this, [this] {
        refreshHeader();
        refreshRows();
    });
    // Intents may arrive at any time; maybeJump consumes one only once the session is ready.
    connect(&e->jumpIntent(), &ChatJumpIntentStore::intentChanged, this, &ChatScreen::maybeJump);
    connect(&e->recalledDrafts(), &RecalledDraftStore::entriesChanged, this, &ChatScreen::refreshRows);
}

void ChatScreen::setConversationId(const QString& conversationId) {
    if (m_conversationId == conversationId)
        return;
    m_conversationId = conversationId;
    // Forgets the last route jump, so the same jumpSeq value can fire again in the new
    // conversation.
    m_jumpDone.reset();
    // A failed page in the previous chat must not block loading in this one.
    m_loadMoreBlocked = false;
    m_selection->end();
    m_transcripts->reset();
    // The model is emptied before opening, so the new chat's first rows arrive as one insert
    // rather than a diff against another chat's rows.
    m_model->clear();
    Q_EMIT conversationIdChanged();
    openIfReady();
}

void ChatScreen::setJumpSeq(const QVariant& jumpSeq) {
    if (m_jumpSeq == jumpSeq)
        return;
    m_jumpSeq = jumpSeq;
    Q_EMIT jumpSeqChanged();
    // This is a no-op until the session phase is ready; onPhaseChanged retries it.
    maybeJump();
}

void ChatScreen::setReducedMotion(bool reduced) {
    if (m_reducedMotion == reduced)
        return;
    m_reducedMotion = reduced;
    // Only the status line reads reduced motion.
    refreshHeader();
}

void ChatScreen::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

ChatEnvironment* ChatScreen::env() const {
    return &m_environment;
}

ChatCard ChatScreen::card() const {
    ChatEnvironment* e = env();
    // Returns an empty card when no conversation is set.
    return e && !m_conversationId.isEmpty() ? e->card(m_conversationId) : ChatCard{};
}

QString ChatScreen::t(const QString& key, const QVariantMap& params) const {
    return m_environment.text(key, params);
}

// The lambda captures this, so it must not be called after the screen is gone.
core::TextLookup ChatScreen::translator() const {
    return [this](const QString& key, const QVariantMap& params) { return t(key, params); };
}

// One session per screen, over the environment's services.
void ChatScreen::buildSession() {
    ChatServices services = m_environment.services();
    // The timer takes the clock before services is moved into the session two lines below.
    // Reordering these lines would read a moved-from object.
    m_minuteTick = std::make_unique<core::Timer>(*services.clock);
    // -1 means no row window has been chosen yet; the next shownMessages call picks one.
    m_rowFloorSeq = -1;
    m_session = std::make_unique<ChatSession>(std::move(services));
    ChatSession* s = m_session.get();
    // The session asks this callback whether a text should show the agent as looking. The answer
    // depends on group-ness, the card's reply mode and the agent's name.
    s->setShouldShowLooking([this](const QString& text) {
        return shouldShowLooking(text, isGroup(), card().agentReplyMode, agentName());
    });
    // New or changed messages affect both the rows and the state the view reads, such as phase,
    // older pages and arrival counts.
    connect(s, &ChatSession::messagesChanged, this, [this] {
        refreshRows();
        Q_EMIT stateChanged();
    });
    connect(s, &ChatSession::pendingChanged, this, &ChatScreen::refreshRows);
    // Participants give the rows their names and avatars and give the header its agent name.
    connect(s, &ChatSession::participantsChanged, this, [this] {
        refreshRows();
        refreshHeader();
    });
    connect(s, &ChatSession::phaseChanged, this, &ChatScreen::onPhaseChanged);
    connect(s, &ChatSession::loadingOlderChanged, this, &ChatScreen::stateChanged);
    connect(s, &ChatSession::agentActivityChanged, this, &ChatScreen::refreshHeader);
    connect(s, &ChatSession::wsStatusChanged, this, &ChatScreen::refreshHeader);
    connect(s, &ChatSession::notice, this, [this](const QString& key) { Q_EMIT notice(t(key)); });
}

void ChatScreen::openIfReady() {
    // Both a session and a conversation id are required.
    if (!m_session || m_conversationId.isEmpty())
        return;
    m_session->open(m_conversationId);
    refreshRows();
    refreshHeader();
    Q_EMIT stateChanged();
    // Starts the minute tick so time labels advance while the chat is open.
    armMinuteTick();
    // If the session is already ready, pending jumps run now; otherwise onPhaseChanged runs them
    // later.
    maybeJump();
}

// Time labels move at most once a minute: rows are built with "now" rounded down to the minute, and
// rebuilt when the next minute starts.
void ChatScreen::armMinuteTick() {
    if (!m_minuteTick)
        return;
    // Example: now = 125000 ms gives 60000 − 5000 = 55000, so the callback fires at 180000, the
    // start of the next minute.
    const qint64 now = m_minuteTick->clock().now();
    m_minuteTick->start(MINUTE_MS - now % MINUTE_MS, [this] {
        refreshRows();
        // Each firing re-arms the timer, so rows are rebuilt once per minute for as long as the
        // timer lives.
        armMinuteTick();
    });
}

void ChatScreen::refreshRows() {
    // Rows are built only when the session shows this screen's conversation and an id is set.
    if (!m_session || m_session->conversationId() != m_conversationId || m_conversationId.isEmpty())
        return;
    ChatRowContext context;
    context.participants = m_session->participants();
    context.myParticipantId = m_session->myParticipantId();
    context.agentName = card().agentName;
    context.privateChat = !isGroup();
    const qint64 now = m_minuteTick ? m_minuteTick->clock().now() : 0;
    // "now" is rounded down to the minute, for example 125000 becomes 120000. Every rebuild within
    // one minute therefore yields the same time labels and reuses the model's per-minute time
    // cache.
    context.nowMs = now - now % MINUTE_MS;
    // An empty environment locale keeps the context's default.
    if (const QString locale = m_environment.locale(); !locale.isEmpty())
        context.locale = locale;
    ChatSession* session = m_session.get();
    // These capture the session pointer, not the screen. The model uses them to find files this
    // device sent.
    context.localImageUri = [session](const QString& id) { return session->localImageUri(id); };
    context.localVoiceUri = [session](const QString& id) { return session->localVoiceUri(id); };
    if (ChatEnvironment* e = env()) {
        // Converted to a set for per-row lookups.
        const QStringList reeditable = e->recalledDrafts().reeditableMessageIds();
        context.reeditableMessageIds = QSet<QString>(reeditable.begin(), reeditable.end());
    }
    context.linksEnabled = m_linksEnabled;
    context.previewEnabled = m_previewEnabled;
    context.accentColor = m_accentColor.name();
    // The model diffs these rows against its current ones into single-row changes.
    m_model->update(shownMessages(), m_session->pending(), context);
}

// A long chat builds rows for its newest stretch only; reading back widens it before any page is
// fetched, so opening a chat with thousands of cached messages costs what a short one does. The
// stretch starts at a sequence, so messages arriving meanwhile never push rows out at the top.
QList<core::ImMessage> ChatScreen::shownMessages() {
    const QList<core::ImMessage>& all = m_session->messages();
    // A detached session (jumped away from the latest messages) shows all its messages unwindowed,
    // as does an empty one.
    if (m_session->detached() || all.isEmpty())
        return all;
    // On first use, with N messages and step S where N > S, the floor is the sequence at index N −
    // S, so the newest S messages get rows. With N ≤ S the floor is 0, meaning no window.
    if (m_rowFloorSeq < 0)
        m_rowFloorSeq =
            all.size() > CHAT_ROW_WINDOW_STEP ? all[all.size() - CHAT_ROW_WINDOW_STEP].conversationSeq : 0;
    // A floor of 0 or below means every message is shown.
    if (m_rowFloorSeq <= 0)
        return all;
    // This relies on the session's messages being sorted by ascending conversationSeq. It finds
    // the first message at or above the floor.
    const auto from =
        std::lower_bound(all.cbegin(), all.cend(), m_rowFloorSeq,
                         [](const core::ImMessage& m, double seq) { return m.conversationSeq < seq; });
    // Messages arriving later append after the floor, so the rows at the top stay in place.
    return all.mid(from - all.cbegin());
}

// True while cached messages older than the floor exist. hasMoreOlder reports this, so the view
// calls loadOlder, which widens the window before any fetch.
bool ChatScreen::rowWindowCut() const {
    if (!m_session || m_session->detached() || m_rowFloorSeq <= 0)
        return false;
    const QList<core::ImMessage>& all = m_session->messages();
    return !all.isEmpty() && all.first().conversationSeq < m_rowFloorSeq;
}

void ChatScreen::widenRowsTo(qsizetype index) {
    const QList<core::ImMessage>& all = m_session->messages();
    // An index at or below 0 removes the window (floor 0). A larger index is clamped to the last
    // message and its sequence becomes the floor.
    m_rowFloorSeq = index <= 0 || all.isEmpty() ? 0 : all[std::min(index, all.size() - 1)].conversationSeq;
}

void ChatScreen::showRowsFor(double seq) {
    // This does nothing when no window is in place or the target is already inside it.
    if (m_rowFloorSeq <= 0 || seq >= m_rowFloorSeq)
        return;
    const QList<core::ImMessage>& all = m_session->messages();
    const auto at = std::lower_bound(all.cbegin(), all.cend(), seq, [](const core::ImMessage& m, double s) {
        return m.conversationSeq < s;
    });
    // Puts the floor half a step before the target, so about S/2 older messages show above it. An
    // index below 0 removes the window.
    widenRowsTo((at - all.cbegin()) - CHAT_ROW_WINDOW_STEP / 2);
}

void ChatScreen::refreshHeader() {
    AgentStatusInput input;
    input.phase = agentActivity();
    if (ChatEnvironment* e = env(); e && !m_conversationId.isEmpty()) {
        // An interpret entry colours the header only while its status is "pending".
        const auto pending = e->interpret().entry(m_conversationId);
        if (pending && pending->status == QLatin1String("pending"))
            input.interpretKind = pending->kind;
    }
    // The header counts as connected when either the websocket or the session phase reports ready.
    input.connected = m_session && (m_session->wsStatus() == READY || m_session->phase() == READY);
    input.isGroup = isGroup();
    input.partnerLeft = card().partnerLeft;
    input.reducedMotion = m_reducedMotion;
    input.agentName = agentName();
    // The header's status line is composed from the agent's phase, interpret kind, connection and
    // group state. It is stored for the header to read.
    m_status = agentStatusLine(input, [this](QString key, QVariantMap params) { return t(key, params); });
    Q_EMIT headerChanged();
}

void ChatScreen::onPhaseChanged() {
    refreshHeader();
    Q_EMIT stateChanged();
    maybeJump();
}

namespace {

// Returns the trimmed display name of the first AI-agent participant, or "" when there is none or
// it has no name.
QString participantAgentName(const ChatSession* session) {
    if (!session)
        return {};
    for (const core::ImParticipantItem& p : session->participants()) {
        if (p.participantType == PARTICIPANT_TYPE_AI_AGENT)
            return p.displayName.value_or(QString()).trimmed();
    }
    return {};
}

} // namespace

QString ChatScreen::agentName() const {
    // Hands the card's name, the participant's name and the translator to agentDisplayName, which
    // makes the choice.
    return agentDisplayName(card().agentName, participantAgentName(m_session.get()),
                            [this](QString key, QVariantMap params) { return t(key, params); });
}

QString ChatScreen::title() const {
    const ChatCard c = card();
    // A group uses its trimmed card title, falling back to the translated group title.
    if (isGroup()) {
        const QString name = c.title.trimmed();
        return name.isEmpty() ? t(QStringLiteral("chat.groupTitle")) : name;
    }
    // A private chat uses the first non-empty name among the card's agent name, the card title and
    // the agent participant's name.
    for (const QString& name :
         {c.agentName.trimmed(), c.title.trimmed(), participantAgentName(m_session.get())}) {
        if (!name.isEmpty())
            return name;
    }
    return t(QStringLiteral("conversations.dmTitle"));
}

QString ChatScreen::placeholder() const {
    // Groups show no placeholder.
    return isGroup()
               ? QString()
               : t(QStringLiteral("chat.inputPlaceholderPrivate"), {{QStringLiteral("name"), agentName()}});
}

QString ChatScreen::emptyText() const {
    return t(QStringLiteral("chat.empty"), {{QStringLiteral("name"), agentName()}});
}

ChatScreen::Phase ChatScreen::phase() const {
    const QString phase = m_session ? m_session->phase() : QString();
    // "ready" maps to Ready and "error" to Error. Any other phase, including no session, maps to
    // Loading.
    if (phase == READY)
        return Phase::Ready;
    return phase == QLatin1String("error") ? Phase::Error : Phase::Loading;
}

QString ChatScreen::errorText() const {
    return m_session ? m_session->errorText() : QString();
}

bool ChatScreen::hasMoreOlder() const {
    // Older rows may still be hidden by the row window even when the server has nothing older.
    return m_session && (rowWindowCut() || m_session->hasMoreOlder());
}

bool ChatScreen::loadingOlder() const {
    return m_session && m_session->loadingOlder();
}

bool ChatScreen::detached() const {
    return m_session && m_session->detached();
}

// Arrivals are counted from the newest message row on screen when the reader scrolled away from it;
// the user's own messages (sent from another device) are not news.
void ChatScreen::setReadingBack(bool readingBack) {
    // The flag mirrors whether a starting point is stored, so repeating the current state does
    // nothing.
    if (readingBack == m_readingBackFrom.has_value())
        return;
    m_readingBackFrom.reset();
    if (readingBack) {
        double newest = 0;
        // Scans up from the bottom, skipping pending rows, for the first row with a positive
        // sequence. If none is found the mark stays 0, and every later confirmed row counts as
        // new.
        for (int i = m_model->count() - 1; i >= 0 && newest <= 0; --i) {
            if (!m_model->row(i).pending)
                newest = m_model->row(i).seq;
        }
        m_readingBackFrom = newest;
    }
    Q_EMIT stateChanged();
}

int ChatScreen::arrivedWhileReadingBack() const {
    if (!m_readingBackFrom)
        return 0;
    int count = 0;
    // Pending rows sit at the end, after the messages, so they are skipped. Counting stops at the
    // first row at or below the mark. Dividers and the user's own rows are not counted.
    for (int i = m_model->count() - 1; i >= 0; --i) {
        const ChatMessageRow& row = m_model->row(i);
        if (row.pending)
            continue;
        if (row.seq <= *m_readingBackFrom)
            break;
        count += row.rowKind != CHAT_ROW_DIVIDER && !row.isMine ? 1 : 0;
    }
    return count;
}

QString ChatScreen::arrivedUnseen() const {
    // A detached session counts arrivals since the jump instead of from the reading-back mark.
    const int count = detached() ? m_session->arrivedSinceJump() : arrivedWhileReadingBack();
    if (count <= 0)
        return {};
    // Example: 120 arrivals show as "99+", and 0 shows nothing.
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString ChatScreen::agentActivity() const {
    return m_session ? m_session->agentActivity() : QString();
}

QString ChatScreen::draft() const {
    // Returns "" without a draft store or conversation.
    return m_environment.drafts() && !m_conversationId.isEmpty()
               ? m_environment.drafts()->getChatDraft(m_conversationId)
               : QString();
}

bool ChatScreen::send(const QString& text) {
    // Sending needs non-blank text and a ready session. The text itself goes out untrimmed.
    if (!m_session || text.trimmed().isEmpty() || m_session->phase() != READY)
        return false;
    m_session->send(text);
    // The draft is cleared only after the session has accepted the text.
    if (m_environment.drafts())
        m_environment.drafts()->clearDraft(m_conversationId);
    return true;
}

void ChatScreen::setDraft(const QString& text) {
    if (m_environment.drafts() && !m_conversationId.isEmpty())
        m_environment.drafts()->setDraft(m_conversationId, text);
    // Clearing the field after a send is not typing: only real input holds the outbox back.
    if (m_session && !text.isEmpty())
        m_session->notifyTyping();
}

void ChatScreen::loadOlder() {
    // The first step of reading back only widens the row window by a full step below the current
    // floor, or removes it when that index falls below 0. It rebuilds the rows and returns without
    // fetching.
    if (m_session && m_active && rowWindowCut()) {
        const QList<core::ImMessage>& all = m_session->messages();
        const auto floor =
            std::lower_bound(all.cbegin(), all.cend(), m_rowFloorSeq,
                             [](const core::ImMessage& m, double seq) { return m.conversationSeq < seq; });
        widenRowsTo((floor - all.cbegin()) - CHAT_ROW_WINDOW_STEP);
        refreshRows();
        Q_EMIT stateChanged();
        return;
    }
    // A fetch needs an active screen, no earlier failure, no load in flight and older pages on the
    // server.
    if (!m_session || !m_active || m_loadMoreBlocked || m_session->loadingOlder() ||
        !m_session->hasMoreOlder())
        return;
    runLoadOlder(QPointer<ChatScreen>(this));
}

QCoro::Task<void> ChatScreen::runLoadOlder(QPointer<ChatScreen> self) {
    QCoro::Task<bool> task = self->m_session->loadOlder();
    const bool ok = co_await task;
    // The screen may have been destroyed while the page loaded, so self is checked before it is
    // touched.
    if (!self || ok)
        co_return;
    // After a failure, further loads are blocked until the user starts a drag or the conversation
    // changes. Without this, every scroll near the top would retry at once.
    self->m_loadMoreBlocked = true;
    Q_EMIT self->notice(self->t(QStringLiteral("chat.loadMoreFailed")));
}

void ChatScreen::dragStarted() {
    m_loadMoreBlocked = false;
}

bool ChatScreen::canRecall(const QString& messageId) const {
    // Recall eligibility uses the clock's exact time, not the minute-rounded time the rows use.
    if (!m_session || !m_minuteTick)
        return false;
    for (const core::ImMessage& message : m_session->messages()) {
        if (message.messageId == messageId)
            return canRecallMessage(message, m_session->myParticipantId(), m_minuteTick->clock().now());
    }
    return false;
}

void ChatScreen::recall(const QString& messageId) {
    if (m_session && !messageId.isEmpty())
        runRecall(QPointer<ChatScreen>(this), messageId);
}

QCoro::Task<void> ChatScreen::runRecall(QPointer<ChatScreen> self, QString messageId) {
    QCoro::Task<QString> task = self->m_session->recall(messageId);
    const QString outcome = co_await task;
    if (!self)
        co_return;
    QString key;
    // Only these three outcomes produce a notice; any other outcome stays silent.
    if (outcome == QLatin1String("expired"))
        key = QStringLiteral("chat.recallExpired");
    else if (outcome == QLatin1String("rejected"))
        key = QStringLiteral("chat.recallRejected");
    else if (outcome == QLatin1String("network"))
        key = QStringLiteral("chat.recallFailed");
    if (!key.isEmpty())
        Q_EMIT self->notice(self->t(key));
}

void ChatScreen::deleteForMe(const QString& messageId) {
    if (m_session && !messageId.isEmpty())
        runDelete(QPointer<ChatScreen>(this), messageId);
}

QCoro::Task<void> ChatScreen::runDelete(QPointer<ChatScreen> self, QString messageId) {
    QCoro::Task<QString> task = self->m_session->deleteForMe(QStringList{messageId}, false);
    const QString outcome = co_await task;
    // Any outcome other than "ok" shows the failure notice.
    if (self && outcome != QLatin1String("ok"))
        Q_EMIT self->notice(self->t(QStringLiteral("chat.deleteFailed")));
}

void ChatScreen::retry(const QString& clientMessageId) {
    if (m_session)
        m_session->retry(clientMessageId);
}

void ChatScreen::returnToLatest() {
    if (m_session)
        m_session->returnToLatest();
}

void ChatScreen::reload() {
    if (m_session)
        m_session->reload();
}

void ChatScreen::close() {
    if (m_session)
        m_session->close();
}

void ChatScreen::reportImageError(const QString& rowKey) {
    const int index = m_model->indexOfKey(rowKey);
    // A key no longer in the model reports nothing.
    if (index < 0)
        return;
    const ChatMessageRow& row = m_model->row(index);
    // The address is left out: signed storage addresses carry credentials in their query.
    track(core::AnalyticsEvent::CHAT_IMAGE_RENDER_ERROR,
          {{QStringLiteral("conversation_id"), m_conversationId},
           {QStringLiteral("message_id"), row.messageId},
           {QStringLiteral("is_local"), row.imageLocal},
           {QStringLiteral("is_pending"), row.pending}});
}

void ChatScreen::reportBottomReanchor(double offset) {
    track(core::AnalyticsEvent::CHAT_LIST_BOTTOM_REANCHOR,
          {{QStringLiteral("conversation_id"), m_conversationId},
           {QStringLiteral("offset"), std::round(offset * 10.0) / 10.0},
           {QStringLiteral("row_count"), m_model->count()}});
}

void ChatScreen::track(QLatin1String event, QJsonObject properties) const {
    // Events are dropped when the environment has no analytics.
    if (ChatEnvironment* e = env(); e && e->analytics())
        e->analytics()->safeTrack(QString(event), properties);
}

// The route's jumpSeq (each value once) and a jump intent for this conversation, both only once the
// chat is ready.
void ChatScreen::maybeJump() {
    if (!m_session || m_conversationId.isEmpty() || m_session->phase() != READY)
        return;
    bool ok = false;
    const double routeSeq = m_jumpSeq.toDouble(&ok);
    // The route value must be set, non-null, numeric and finite. It must also differ from the last
    // one jumped, so later phase changes do not repeat the same jump.
    if (m_jumpSeq.isValid() && !m_jumpSeq.isNull() && ok && std::isfinite(routeSeq) &&
        m_jumpDone != routeSeq) {
        m_jumpDone = routeSeq;
        runJump(QPointer<ChatScreen>(this), routeSeq);
    }
    if (ChatEnvironment* e = env()) {
        // consume hands out an intent only once, so each intent jumps at most once.
        if (const auto intent = e->jumpIntent().consume(m_conversationId))
            runJump(QPointer<ChatScreen>(this), intent->seq);
    }
}

QCoro::Task<void> ChatScreen::runJump(QPointer<ChatScreen> self, double seq) {
    QCoro::Task<QString> task = self->m_session->jumpToSeq(seq);
    const QString outcome = co_await task;
    if (!self)
        co_return;
    // "missing" and "failed" produce notices; any other outcome counts as success.
    if (outcome == QLatin1String("missing")) {
        Q_EMIT self->notice(self->t(QStringLiteral("chat.jumpTargetMissing")));
    } else if (outcome == QLatin1String("failed")) {
        Q_EMIT self->notice(self->t(QStringLiteral("chat.jumpFailed")));
    } else {
        // The window is widened before rows are rebuilt, so the target's row exists when
        // indexOfSeq looks for it. If it is still absent, no jumpTo is emitted.
        self->showRowsFor(seq);
        self->refreshRows();
        const int row = self->m_model->indexOfSeq(seq);
        if (row >= 0)
            Q_EMIT self->jumpTo(row);
    }
}

// ---- What the rows offer --------------------------------------------------------------------------

void ChatScreen::setLinksEnabled(bool enabled) {
    if (m_linksEnabled == enabled)
        return;
    // Rich text and link previews depend on these switches, so the rows are rebuilt.
    m_linksEnabled = enabled;
    Q_EMIT linkSwitchesChanged();
    refreshRows();
}

void ChatScreen::setPreviewEnabled(bool enabled) {
    if (m_previewEnabled == enabled)
        return;
    m_previewEnabled = enabled;
    Q_EMIT linkSwitchesChanged();
    refreshRows();
}

void ChatScreen::setAccentColor(const QColor& color) {
    // Invalid colours are ignored.
    if (m_accentColor == color || !color.isValid())
        return;
    m_accentColor = color;
    Q_EMIT linkSwitchesChanged();
    refreshRows();
}

// Returns a pointer into the session's message list, which is valid only until that list next
// changes.
const core::ImMessage* ChatScreen::findMessage(const QString& messageId) const {
    if (!m_session || messageId.isEmpty())
        return nullptr;
    for (const core::ImMessage& message : m_session->messages()) {
        if (message.messageId == messageId)
            return &message;
    }
    return nullptr;
}

QVariantMap ChatScreen::menuFor(const QString& rowKey) const {
    const int index = m_model->indexOfKey(rowKey);
    if (index < 0 || !m_minuteTick)
        return {};
    const ChatMessageRow& row = m_model->row(index);
    // Pending rows, dividers and unknown keys get no menu, which is an empty map.
    if (row.pending || row.rowKind == CHAT_ROW_DIVIDER)
        return {};
    MessageMenuTarget target;
    target.systemRow = row.rowKind == CHAT_ROW_SYSTEM;
    if (!target.systemRow) {
        const core::ImMessage* message = findMessage(row.messageId);
        target.copyText = resolveMessageCopyText(row.messageType, row.text);
        // Quoting is offered only when the message's display status gives the quote state
        // "AVAILABLE".
        target.mayQuote = message && quoteStateFromDisplayStatus(message->displayStatus) == u"AVAILABLE";
        target.mayRecall =
            message && canRecallMessage(*message, m_session->myParticipantId(), m_minuteTick->clock().now());
        if (!row.voiceUri.isEmpty()) {
            const QString status = m_transcripts->status(row.messageId);
            // With no transcript status the entry offers "show", and once a transcript is done it
            // offers "hide". Any other status offers neither.
            target.voiceToText = status.isEmpty()            ? QStringLiteral("show")
                                 : status == TRANSCRIPT_DONE ? QStringLiteral("hide")
                                                             : QString();
        }
    }
    const QStringList entries = messageMenuEntries(target);
    QVariantList rows;
    double width = 0;
    for (const QStringList& keys : messageMenuRows(entries)) {
        QVariantList cells;
        double rowWidth = 0;
        for (const QString& key : keys) {
            const QString label = t(key);
            // Each cell is measured from its translated label. The menu's width is that of its
            // widest row, and its height is the row count times the fixed row height.
            const int w = messageMenuEntryWidth(label, key == u"chat.voiceToTextHide");
            rowWidth += w;
            cells.append(QVariantMap{{QStringLiteral("key"), key},
                                     {QStringLiteral("label"), label},
                                     {QStringLiteral("width"), w}});
        }
        width = std::max(width, rowWidth);
        rows.append(QVariant(cells));
    }
    return {{QStringLiteral("rows"), rows},
            {QStringLiteral("width"), width},
            {QStringLiteral("height"), double(rows.size() * MESSAGE_MENU_ROW_HEIGHT)}};
}

QVariantMap ChatScreen::menuPosition(double bubbleX, double bubbleY, double bubbleWidth, double bubbleHeight,
                                     double menuWidth, double menuHeight, double screenWidth,
                                     double screenHeight) const {
    // Converts the bubble and screen geometry into the menu's origin, its side and the x position
    // of its pointer.
    const MenuPlacement at = computeMessageActionMenuPosition(
        {bubbleX, bubbleY, bubbleWidth, bubbleHeight}, menuWidth, menuHeight, screenWidth, screenHeight);
    return {{QStringLiteral("x"), at.x},
            {QStringLiteral("y"), at.y},
            {QStringLiteral("above"), at.above},
            {QStringLiteral("pointerX"), at.pointerX}};
}

void ChatScreen::copyMessage(const QString& messageId) {
    const int index = m_model->indexOfMessage(messageId);
    // Nothing is copied for an unknown message or a message type with no copy text.
    if (index < 0)
        return;
    const ChatMessageRow& row = m_model->row(index);
    const auto text = resolveMessageCopyText(row.messageType, row.text);
    if (!text)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(*text);
    Q_EMIT notice(t(QStringLiteral("chat.copied")));
}

qint64 ChatScreen::stickerMemeId(const QString& messageId) const {
    const int index = m_model->indexOfMessage(messageId);
    // Returns 0 when the message has no row.
    return index < 0 ? 0 : m_model->row(index).stickerMemeId;
}

QString ChatScreen::reeditText(const QString& messageId) const {
    ChatEnvironment* e = env();
    return e ? e->recalledDrafts().read(messageId) : QString();
}

void ChatScreen::pressLink(const QString& url, const QString& messageId) {
    // m_links is built in the constructor, so it exists for every call.
    m_links->pressMessageLink(url, messageId);
}

void ChatScreen::continueLink(const QString& address, const QString& messageId) {
    m_links->continueMessageLink(address, messageId);
}

// A check still running for the previous environment ends quietly (its answer is still remembered).
void ChatScreen::rebuildLinkOpener() {
    MessageLinkOpenerDeps deps;
    std::function<bool(const QUrl&)> browser;
    if (ChatEnvironment* e = env()) {
        const ChatServices services = e->services();
        if (core::ImApi* api = services.api) {
            // The link check is wired only when the services include an API.
            deps.checkLink = [api](QString url, std::optional<QString> messageId) {
                return api->checkLink(std::move(url), std::move(messageId));
            };
        }
        deps.cache = e->linkChecks();
        deps.clock = services.clock;
        deps.trustedSuffixes = e->trustedLinkSuffixes();
        browser = e->linkBrowser();
    } else {
        deps.trustedSuffixes = trustedHostSuffixes(core::getMarketRegion());
        browser = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    // What the browser reports is not the user's concern here.
    deps.openUrl = [browser](const QUrl& url) { browser(url); };
    // A confirmation request leaves as a signal; the view answers through continueLink.
    deps.confirm = [this](const QString& address, const QString& messageId) {
        Q_EMIT linkConfirmRequested(address, messageId);
    };
    deps.showNotice = [this](const QString& key) { Q_EMIT notice(t(key)); };
    // Replacing the opener destroys the previous one together with its pending check.
    m_links = std::make_unique<MessageLinkOpener>(std::move(deps));
}

void ChatScreen::jumpToQuote(const QString& quoteState, double seq) {
    if (!m_session)
        return;
    // Only an "AVAILABLE" quote with a finite, non-negative sequence can be jumped to. A quoteSeq
    // of -1 (no sequence) gets the missing notice.
    if (quoteState != u"AVAILABLE" || !std::isfinite(seq) || seq < 0) {
        Q_EMIT notice(t(QStringLiteral("chat.jumpTargetMissing")));
        return;
    }
    runJump(QPointer<ChatScreen>(this), seq);
}

void ChatScreen::showTranscript(const QString& messageId) {
    const int index = m_model->indexOfMessage(messageId);
    if (index < 0)
        return;
    const ChatMessageRow& row = m_model->row(index);
    // Toggles the transcript: a finished transcript is hidden, and anything else is shown using
    // the row's transcript text.
    if (m_transcripts->status(messageId) == TRANSCRIPT_DONE)
        m_transcripts->hide(messageId);
    else
        m_transcripts->show(messageId, row.transcript);
}

void ChatScreen::deleteSelected() {
    // The ids are taken before the selection ends, and they are taken even when nothing will be
    // sent.
    const QStringList ids = m_selection->selectedIds();
    m_selection->end();
    if (m_session && !ids.isEmpty())
        runDeleteMany(QPointer<ChatScreen>(this), ids);
}

QCoro::Task<void> ChatScreen::runDeleteMany(QPointer<ChatScreen> self, QStringList messageIds) {
    // Any outcome other than "ok" from the batch delete shows the same failure notice as a single
    // delete.
    QCoro::Task<QString> task = self->m_session->deleteForMe(messageIds, true);
    const QString outcome = co_await task;
    if (self && outcome != QLatin1String("ok"))
        Q_EMIT self->notice(self->t(QStringLiteral("chat.deleteFailed")));
}

} // namespace kiwa::messaging
