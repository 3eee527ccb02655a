/*
 * Builds and owns the per-user chat stores and hands them to chat screens and sessions, following
 * the auth store's session. The constructor creates every store and wires group-list changes to
 * snapshot saving and cardsChanged. bindToSession feeds user changes into followUser, which bumps
 * a generation counter, switches each per-user store and the outbox journal, and restores the
 * saved group list. A sign-out is confirmed afterwards by userStoresInvalidated, which calls
 * signOut to delete that user's files. Outbox recovery is tagged with the generation it started
 * in, so a run that finishes after a user change is neither reported nor allowed to clear a newer
 * run's mark.
 */
#include "chat_environment.h"

#include "auth/auth_store.h"
#include "fire_and_forget.h"
#include "im/im_log.h"
#include "im/outbox_journal.h"
#include "im/upload_api.h"
#include "messaging/agent/agent_typing_store.h"
#include "messaging/agent/interpret_pending_store.h"
#include "messaging/cache/message_cache_persistence.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_jump_intent_store.h"
#include "messaging/chat/chat_screen.h"
#include "messaging/chat/conversation_open_registry.h"
#include "messaging/chat/group_list_snapshot.h"
#include "messaging/chat/recalled_draft_store.h"
#include "messaging/chat/reply_hold_hook.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/conversations/read_marks.h"
#include "messaging/rows/link_opening.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>
#include <utility>

namespace kiwa::messaging {

namespace {

QString localPath(const QString& uri) {
    const QUrl url(uri);
    return url.isLocalFile() ? url.toLocalFile() : uri;
}

// The file name and MIME type are read from the local path, while the request keeps the original
// URI. A failed upload passes its error through; a successful one yields the URL and object key.
QCoro::Task<core::Result<RemoteMedia>> uploadImageFile(core::UploadApi* upload, QString localUri) {
    const QString path = localPath(localUri);
    core::UploadImageRequest request;
    request.scene = QStringLiteral("message_image");
    request.fileUri = localUri;
    request.fileName = QFileInfo(path).fileName();
    request.mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    request.preserveAnimation = true;
    auto uploading = upload->uploadImageFile(request);
    const core::Result<core::UploadResult> uploaded = co_await std::move(uploading);
    if (!uploaded.ok())
        co_return uploaded.error();
    co_return RemoteMedia{uploaded->url, uploaded->objectKey};
}

QCoro::Task<core::Result<RemoteMedia>> uploadVoiceFile(core::UploadApi* upload, QString localUri,
                                                       QString clientMessageId) {
    // Voice files are named after the message they belong to.
    core::UploadFileRequest request;
    request.scene = QStringLiteral("message_audio");
    request.fileUri = localUri;
    // A message "abc" uploads as "abc.m4a", and the MIME type is fixed whatever the file holds.
    request.fileName = clientMessageId + QStringLiteral(".m4a");
    request.mimeType = QStringLiteral("audio/mp4");
    auto uploading = upload->uploadFileToTos(request);
    const core::Result<core::UploadResult> uploaded = co_await std::move(uploading);
    if (!uploaded.ok())
        co_return uploaded.error();
    co_return RemoteMedia{uploaded->url, uploaded->objectKey};
}

// Returns the trimmed name of the first AI_AGENT member whose name is not blank. An agent named "
// " is skipped, and "" comes back when no member qualifies.
QString agentNameOf(const ConversationGroup& group) {
    for (const core::ImParticipantItem& member : group.members) {
        if (member.participantType == QLatin1String("AI_AGENT") && member.displayName &&
            !member.displayName->trimmed().isEmpty())
            return member.displayName->trimmed();
    }
    return {};
}

// recoverOutbox is a plain function returning a task, so its early exits need a task that is
// already finished with an all-zero report.
QCoro::Task<OutboxRecoveryReport> nothingRecovered() {
    co_return OutboxRecoveryReport{};
}

} // namespace

QVariantMap ChatCard::toVariantMap() const {
    return {{QStringLiteral("known"), known},
            {QStringLiteral("conversationId"), conversationId},
            {QStringLiteral("spaceNo"), spaceNo},
            {QStringLiteral("isGroup"), isGroup},
            {QStringLiteral("title"), title},
            {QStringLiteral("agentName"), agentName},
            {QStringLiteral("agentReplyMode"), agentReplyMode},
            {QStringLiteral("partnerLeft"), partnerLeft}};
}

// Initialisation order matters: the cache takes the registry and persistence takes the cache,
// matching the header's declaration order. The clock is dereferenced unconditionally, so
// deps.clock must be set.
ChatEnvironment::ChatEnvironment(ChatEnvironmentDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_openRegistry(std::make_unique<ConversationOpenRegistry>())
    , m_cache(std::make_unique<MessageCacheStore>(m_openRegistry.get()))
    , m_persistence(std::make_unique<MessageCachePersistence>(*m_cache, m_deps.cacheFolder))
    , m_agent(std::make_unique<AgentTypingStore>(*m_deps.clock))
    , m_interpret(std::make_unique<InterpretPendingStore>(*m_deps.clock))
    , m_recalledDrafts(std::make_unique<RecalledDraftStore>(m_deps.storage, *m_deps.clock))
    , m_jumpIntent(std::make_unique<ChatJumpIntentStore>())
    , m_linkChecks(std::make_shared<LinkCheckCache>()) {
    // Resolved once here so every journal path built by followUser uses the same folder.
    if (m_deps.dataFolder.isEmpty())
        m_deps.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    installReplyHoldHook(*m_cache, *m_agent, *m_interpret);
    if (m_deps.groups) {
        // A groups change is both saved as this user's snapshot and announced; saveGroupList skips
        // the save while a restore is running.
        connect(m_deps.groups, &GroupCountStore::groupsChanged, this, [this] {
            saveGroupList();
            Q_EMIT cardsChanged();
        });
    }
    if (m_deps.conversations)
        connect(m_deps.conversations, &ConversationsStore::groupsChanged, this,
                &ChatEnvironment::cardsChanged);
}

// Runs before the unique_ptr members are destroyed, so live screens, whose sessions hold these
// stores, go first. QPointer entries already nulled by a deleted screen make delete a no-op.
ChatEnvironment::~ChatEnvironment() {
    for (const QPointer<ChatScreen>& screen : std::as_const(m_screens))
        delete screen.data();
    m_cache->setIncomingHook({});
}

// Any kind other than Dm's value yields a Group screen. Dead pointers are pruned before appending
// so the list does not grow with screens already gone.
ChatScreen* ChatEnvironment::createScreen(int kind, QObject* owner) {
    auto* screen = new ChatScreen(
        *this, kind == int(ChatScreen::Kind::Dm) ? ChatScreen::Kind::Dm : ChatScreen::Kind::Group, owner);
    // Its item owns it; the JavaScript collector must not.
    QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
    m_screens.removeAll(nullptr);
    m_screens.append(screen);
    return screen;
}

QString ChatEnvironment::text(const QString& key, const QVariantMap& params) const {
    // Without a lookup, the key itself is shown.
    return m_deps.texts ? m_deps.texts(key, params) : key;
}

std::function<bool(const QUrl&)> ChatEnvironment::linkBrowser() const {
    if (m_deps.openUrl)
        return m_deps.openUrl;
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QStringList ChatEnvironment::trustedLinkSuffixes() const {
    // value_or takes its argument eagerly, so the region's default suffixes are computed even when
    // an override is set.
    return m_deps.trustedLinkSuffixes.value_or(trustedHostSuffixes(core::getMarketRegion()));
}

ChatServices ChatEnvironment::services() {
    ChatServices s;
    s.api = m_deps.api;
    s.storage = m_deps.storage;
    s.clock = m_deps.clock;
    s.analytics = m_deps.analytics;
    s.realtime = m_deps.realtime;
    s.journal = m_journal;
    s.cache = m_cache.get();
    s.openRegistry = m_openRegistry.get();
    s.agent = m_agent.get();
    s.interpret = m_interpret.get();
    s.recalledDrafts = m_recalledDrafts.get();
    // Without an UploadApi both upload callbacks stay empty. The image callback ignores its second
    // argument.
    if (core::UploadApi* upload = m_deps.upload) {
        s.uploadImage = [upload](QString localUri, QString) {
            return uploadImageFile(upload, std::move(localUri));
        };
        s.uploadVoice = [upload](QString localUri, QString clientMessageId) {
            return uploadVoiceFile(upload, std::move(localUri), std::move(clientMessageId));
        };
    }
    // The callbacks may outlive the stores; QPointer turns them into no-ops once a store is gone.
    // Clearing notifications needs both stores.
    QPointer<ConversationsStore> list(m_deps.conversations);
    QPointer<GroupCountStore> groups(m_deps.groups);
    s.bumpLastMessageAt = [list](const QString& conversationId) {
        if (list)
            list->bumpLastMessageAt(conversationId);
    };
    s.clearConversationNotifications = [list, groups](const QString& conversationId) {
        if (list && groups)
            clearConversationNotifications(conversationId, *groups, *list);
    };
    return s;
}

// Returning early keeps an empty id from matching a group or direct chat whose id is also empty.
ChatCard ChatEnvironment::card(const QString& conversationId) const {
    ChatCard card;
    card.conversationId = conversationId;
    if (conversationId.isEmpty())
        return card;
    // The list store carries the local edits (renames, reply mode); the shared list is the fallback.
    QList<const QList<ConversationGroup>*> sources;
    if (m_deps.conversations)
        sources << &m_deps.conversations->groups() << &m_deps.conversations->archivedGroups();
    if (m_deps.groups && m_deps.groups->groups())
        sources << &*m_deps.groups->groups();
    // Searched in order: active groups, then archived groups, then the counts store's list; the
    // first match wins. Matching the group's own id gives isGroup true and the group's name as
    // title. Matching its direct-AI chat gives isGroup false and the agent's name as title.
    for (const QList<ConversationGroup>* list : sources) {
        for (const ConversationGroup& group : *list) {
            const bool isGroup = group.conversationId == conversationId;
            if (!isGroup && !(group.directAi && group.directAi->conversationId == conversationId))
                continue;
            card.known = true;
            card.spaceNo = group.spaceNo;
            card.isGroup = isGroup;
            card.agentName = agentNameOf(group);
            card.title = isGroup ? group.displayName : card.agentName;
            card.agentReplyMode = group.agentReplyMode.value_or(QString());
            card.partnerLeft = hasPartnerLeft(group);
            return card;
        }
    }
    return card;
}

QVariantMap ChatEnvironment::conversationCard(const QString& conversationId) const {
    return card(conversationId).toVariantMap();
}

// The connections use this as context, so they end with the environment. The current user is
// followed at once and, if already authed, recovered, because no signal will repeat that state.
void ChatEnvironment::bindToSession(core::AuthStore& auth) {
    core::AuthStore* authPtr = &auth;
    connect(&auth, &core::AuthStore::sessionChanged, this,
            [this, authPtr] { followUser(authPtr->userNo()); });
    // Sent on a completed sign-in and on every sign-out (also the one after rejected credentials),
    // never on a token refresh.
    connect(&auth, &core::AuthStore::userStoresInvalidated, this, [this, authPtr] {
        clearAgentActivity();
        // Example: user "u1" signs out. sessionChanged calls followUser(""), which records "u1";
        // then this handler calls signOut("u1"). std::exchange clears the candidate before signOut
        // runs.
        if (authPtr->userNo().isEmpty() && !m_signedOutCandidate.isEmpty())
            signOut(std::exchange(m_signedOutCandidate, QString()));
    });
    connect(&auth, &core::AuthStore::statusChanged, this, [this, authPtr] {
        // This may fire repeatedly while authed; the recovering() check in recoverOutbox keeps one
        // run per generation.
        if (authPtr->status() == core::AUTH_STATUS_AUTHED && !m_userNo.isEmpty())
            core::fireAndForget(recoverOutbox(), QStringLiteral("outbox recovery"));
    });
    followUser(auth.userNo());
    if (auth.status() == core::AUTH_STATUS_AUTHED && !m_userNo.isEmpty())
        core::fireAndForget(recoverOutbox(), QStringLiteral("outbox recovery"));
}

void ChatEnvironment::followUser(const QString& userNo) {
    // An unchanged user returns early, so repeated sessionChanged signals neither bump the
    // generation nor reload stores.
    if (userNo == m_userNo)
        return;
    // A sign-out ends the session first and confirms right after (userStoresInvalidated).
    m_signedOutCandidate = userNo.isEmpty() ? m_userNo : QString();
    m_userNo = userNo;
    // The new generation makes recovering() false for the new user, and stillCurrent false for any
    // run started earlier.
    ++m_userGeneration;
    m_persistence->followUser(userNo);
    m_recalledDrafts->followUser(userNo);
    m_jumpIntent->followUser(userNo);
    // Dropped first so that nobody signed in, or a journal that failed to open, leaves journal()
    // null. m_journals keeps one journal per user, so a returning user reuses theirs.
    m_journal.reset();
    if (!userNo.isEmpty()) {
        // Journals stay open for the life of the environment: a chat session made for the previous
        // user may still flush into theirs while its screen goes away.
        std::shared_ptr<core::OutboxJournal>& journal = m_journals[userNo];
        if (!journal)
            journal = std::make_shared<core::OutboxJournal>(
                core::OutboxJournal::pathFor(m_deps.dataFolder, userNo));
        if (journal->isOpen())
            m_journal = journal;
        else
            qCWarning(core::lcIm).noquote()
                << "outbox journal unavailable: queued texts will not survive a crash";
        // Runs after the stores have switched to the new user, so the drafts and snapshot read are
        // the new user's.
        m_recalledDrafts->hydrate();
        restoreGroupList();
    }
    Q_EMIT userChanged();
    Q_EMIT cardsChanged();
}

void ChatEnvironment::signOut(const QString& userNo) {
    if (userNo.isEmpty())
        return;
    // followUser("") records userNo as the candidate; the clear below removes it, so the later
    // userStoresInvalidated does not sign out a second time.
    if (userNo == m_userNo)
        followUser(QString());
    m_signedOutCandidate.clear();
    m_persistence->signOut(userNo);
    // Built from the signed-out userNo, since m_userNo may already be "".
    removeGroupListSnapshot(groupListSnapshotPath(userNo, m_deps.cacheFolder));
}

void ChatEnvironment::clearAgentActivity() {
    m_agent->clearAll();
    m_interpret->clearAll();
}

void ChatEnvironment::restoreGroupList() {
    if (!m_deps.groups)
        return;
    std::optional<QList<ConversationGroup>> saved =
        loadGroupListSnapshot(groupListSnapshotPath(m_userNo, m_deps.cacheFolder));
    if (!saved)
        return;
    // Writing back what was just read would be wasted work.
    m_restoringGroups = true;
    // The conversations store receives the list only when the counts store accepted it.
    const bool restored = m_deps.groups->restoreSaved(*saved);
    m_restoringGroups = false;
    if (!restored)
        return;
    if (m_deps.conversations) {
        m_deps.conversations->applyLoadedGroups(*saved);
        // Silent: the restored list stays when the network does not answer.
        m_deps.conversations->startSyncLatest();
    }
}

void ChatEnvironment::saveGroupList() {
    // Nothing is saved during a restore, with nobody signed in, or before the counts store holds a
    // list.
    if (m_restoringGroups || m_userNo.isEmpty() || !m_deps.groups || !m_deps.groups->groups())
        return;
    saveGroupListSnapshot(groupListSnapshotPath(m_userNo, m_deps.cacheFolder), *m_deps.groups->groups());
}

QCoro::Task<OutboxRecoveryReport> ChatEnvironment::recoverOutbox() {
    if (recovering() || !m_journal || !m_deps.api || !m_deps.storage)
        return nothingRecovered();
    // m_recoveringFor equal to the current generation is what makes recovering() true until
    // runRecovery clears it.
    const quint64 generation = m_userGeneration;
    m_recoveringFor = generation;
    OutboxRecoveryDeps deps;
    deps.api = m_deps.api;
    deps.storage = m_deps.storage;
    deps.journal = m_journal;
    deps.cache = m_cache.get();
    // The recovery reuses the same upload callbacks as a chat session, so it is empty-handed
    // without an UploadApi.
    const ChatServices uploads = services();
    deps.uploadImage = uploads.uploadImage;
    deps.uploadVoice = uploads.uploadVoice;
    QPointer<ChatEnvironment> self(this);
    // Lets the recovery stop once the environment is destroyed or the user changes.
    deps.stillCurrent = [self, generation] { return self && self->m_userGeneration == generation; };
    return runRecovery(self, generation, std::move(deps));
}

// Static with a QPointer, because the environment may be destroyed while the recovery is awaited.
QCoro::Task<OutboxRecoveryReport> ChatEnvironment::runRecovery(QPointer<ChatEnvironment> self,
                                                               quint64 generation, OutboxRecoveryDeps deps) {
    auto running = messaging::recoverOutbox(std::move(deps));
    const OutboxRecoveryReport report = co_await std::move(running);
    // A run from an older generation neither clears the mark nor emits, since a newer run may own
    // m_recoveringFor.
    if (self && self->m_recoveringFor == generation) {
        self->m_recoveringFor.reset();
        // Only non-empty runs are logged, for example sent 2, failed 1; an all-zero run is still
        // signalled.
        if (report.sent + report.failed + report.dropped + report.kept > 0)
            qCInfo(core::lcIm).noquote()
                << "outbox recovery: sent" << report.sent << "failed" << report.failed << "dropped"
                << report.dropped << "kept" << report.kept;
        Q_EMIT self->outboxRecovered(report.sent, report.failed, report.dropped, report.kept);
    }
    co_return report;
}

} // namespace kiwa::messaging
