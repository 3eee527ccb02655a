/*
 * Backs one chat's settings screen. The constructor subscribes to the conversation list and the
 * launch store, copies the matching island into m_entry, and starts a silent list sync and a
 * notebook count load. Every getter derives its value from m_entry and gives an empty or false
 * value while it is unset. Each service action sets its busy flag, emits busyChanged and starts a
 * static coroutine that holds only a QPointer to the screen, so after each await it checks that
 * pointer before touching the screen. Work done before that check, such as list syncs and cache
 * clears, still runs if the screen has closed. Name edits go through m_editor, which calls a save
 * coroutine with the typed name.
 */
#include "messaging/manage/conversation_manage.h"

#include "core/auth/auth_controller.h"
#include "core/feedback/feedback_api.h"
#include "core/fire_and_forget.h"
#include "core/friend/friend_api.h"
#include "core/im/client_identity.h"
#include "core/im/im_api.h"
#include "core/im/workspace_api.h"
#include "core/navigation.h"
#include "core/profile/launch_store.h"
#include "core/profile/nickname_rules.h"
#include "core/route_patterns.h"
#include "core/session/client_session.h"
#include "core/space/space_api.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/conversations/conversations_store.h"
#include "messaging/conversations/group_count_store.h"
#include "messaging/manage/manage_context.h"
#include "messaging/manage/manage_rules.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kiwa::messaging::manage {

using namespace Qt::StringLiterals;

using core::NavigationRequest;

namespace {
// The key under which every navigation request here passes a chat id.
const QString kConversationId = u"conversationId"_s;

// Returned by the actions that need the island's spaceNo when spaceNo() is empty, which is always
// the case while m_entry is unset.
core::Error noIsland() {
    return core::Error::malformed(u"the island of this chat is not known"_s);
}

// A missing display name becomes an empty string, and trimming makes a name of only spaces count
// as empty too.
QString memberName(const core::ImParticipantItem& m) {
    return m.displayName.value_or(QString()).trimmed();
}
} // namespace

ConversationManage::ConversationManage(ManageContext& context, QString conversationId, bool isGroup,
                                       QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_conversationId(std::move(conversationId))
    , m_isGroup(isGroup)
    , m_editor(context.deps().session->http(), *context.deps().clock, context.deps().translate) {
    const ManageDeps& deps = m_context.deps();
    // Each change to the group list re-runs readEntry, which emits changed, so every property that
    // notifies on changed is read again.
    connect(deps.conversations, &ConversationsStore::groupsChanged, this, &ConversationManage::readEntry);
    // guardRowsVisible and deleteFriendMode read launch switches, so a new launch result has to
    // re-emit changed.
    connect(&deps.session->launch(), &core::LaunchStore::resultChanged, this, &ConversationManage::changed);
    // Reads the cached list first so the screen can show the entry at once, then asks for a fresh
    // list.
    readEntry();
    refreshList();
    // With an empty id no notebook request is made, and notebookPages stays at -1.
    if (!m_conversationId.isEmpty())
        loadNotebook(QPointer<ConversationManage>(this), m_conversationId);
}

QCoro::Task<void> ConversationManage::loadNotebook(QPointer<ConversationManage> self,
                                                   QString conversationId) {
    // self is dereferenced before the first await; this is valid only because the constructor
    // starts the coroutine while the screen exists.
    core::WorkspaceApi workspace(self->m_context.deps().session->http());
    const auto notes = co_await workspace.listNotes(conversationId);
    // On failure, or if the screen has closed, the count stays at -1.
    if (!self || !notes.ok())
        co_return;
    const QJsonValue total = notes->value(u"total"_s);
    // Uses "total" when it is a number and otherwise counts the "notes" array, so
    // {"notes":[a,b,c]} with no total gives 3.
    self->m_notebookPages = total.isDouble() ? total.toInt() : int(notes->value(u"notes"_s).toArray().size());
    Q_EMIT self->changed();
}

// Searches the active groups first, then the archived ones, and keeps the first match. A group
// screen matches the group's own conversation id; a private-chat screen matches the id of the
// group's directAi. The reset runs first so that a conversation that has left the list makes
// known() false.
void ConversationManage::readEntry() {
    m_entry.reset();
    const ConversationsStore& list = *m_context.deps().conversations;
    for (const auto* groups : {&list.groups(), &list.archivedGroups()}) {
        for (const ConversationGroup& g : *groups) {
            const bool mine = m_isGroup ? g.conversationId == m_conversationId
                                        : (g.directAi && g.directAi->conversationId == m_conversationId);
            if (mine) {
                m_entry = g;
                // This leaves only the inner loop; the check below ends the outer loop once a
                // match is found.
                break;
            }
        }
        if (m_entry)
            break;
    }
    // Emitted even when nothing matched or the entry did not change.
    Q_EMIT changed();
}

QString ConversationManage::text(const QString& key, const QVariantMap& params) const {
    return m_context.text(key, params);
}

void ConversationManage::notice(const QString& key) const {
    m_context.showNotice(text(key));
}

void ConversationManage::refreshList() {
    // Not awaited; the label names this sync in the fire-and-forget handling.
    core::fireAndForget(m_context.deps().conversations->syncLatest(), u"island list on settings"_s);
}

QString ConversationManage::groupName() const {
    return m_entry ? m_entry->displayName : QString();
}

QString ConversationManage::myNickname() const {
    // Both the self and agent lookups give nothing while the entry is unknown, so the names read
    // as empty.
    const auto self = m_entry ? selfOf(*m_entry) : std::nullopt;
    return self ? memberName(*self) : QString();
}

QString ConversationManage::aiName() const {
    const auto agent = m_entry ? agentOf(*m_entry) : std::nullopt;
    return agent ? memberName(*agent) : QString();
}

QString ConversationManage::aiAvatar() const {
    const auto agent = m_entry ? agentOf(*m_entry) : std::nullopt;
    return agent ? agent->avatar.value_or(QString()) : QString();
}

QVariantList ConversationManage::members() const {
    QVariantList cells;
    if (!m_entry)
        return cells;
    QList<core::ImParticipantItem> users = userMembers(*m_entry);
    // A private-chat screen keeps only the first user member. For example, three users yield one
    // user cell, plus the agent cell if there is an agent.
    if (!m_isGroup && users.size() > 1)
        users = users.mid(0, 1);
    for (const core::ImParticipantItem& m : users)
        cells.append(QVariantMap{
            {u"name"_s, memberName(m)}, {u"avatar"_s, m.avatar.value_or(QString())}, {u"agent"_s, false}});
    // The agent is always the last cell.
    if (const auto agent = agentOf(*m_entry))
        cells.append(QVariantMap{{u"name"_s, memberName(*agent)},
                                 {u"avatar"_s, agent->avatar.value_or(QString())},
                                 {u"agent"_s, true}});
    return cells;
}

bool ConversationManage::solo() const {
    // Counts as solo while the entry is unknown, so the guard rows and delete-friend mode stay
    // hidden until the island loads.
    return !m_entry || isSoloIsland(*m_entry);
}

bool ConversationManage::partnerLeft() const {
    // False while the entry is unknown.
    return m_entry && hasPartnerLeft(*m_entry);
}

bool ConversationManage::guardRowsVisible() const {
    // Needs a group screen, the island-guard launch switch, a matched island and a known partner.
    // These are the same conditions under which report() and block() act.
    return m_isGroup && m_context.deps().session->launch().islandGuardEnabled() && !solo() && m_entry &&
           partnerOf(*m_entry).has_value();
}

bool ConversationManage::deleteFriendMode() const {
    return m_context.deps().session->launch().friendRelationV2Enabled() && !solo();
}

QString ConversationManage::leaveNote() const {
    // An unknown island also gets the solo note, because solo() is true then.
    return text(solo() ? u"group.leaveNoteSolo"_s : u"group.leaveNoteMatched"_s);
}

bool ConversationManage::giftsVisible() const {
    // Shown only on a group screen with a known island, and only when the navigator has the gifts
    // screen.
    return m_isGroup && !spaceNo().isEmpty() &&
           m_context.deps().navigator->hasScreen(QString(core::ROUTE_GIFTS));
}

// ---- Names -------------------------------------------------------------------------------------

void ConversationManage::editGroupName() {
    NameEditorSetup setup;
    setup.title = text(u"group.rowGroupName"_s);
    setup.initial = groupName();
    setup.maximum = GROUP_NAME_MAX;
    // The hanzi figure is half the limit, rounded down by integer division. A limit of 21 would
    // read as 21 characters or 10 hanzi.
    setup.overLimitText = text(u"group.nameTooLongWeighted"_s,
                               {{u"chars"_s, GROUP_NAME_MAX}, {u"hanzi"_s, GROUP_NAME_MAX / 2}});
    QPointer<ConversationManage> self(this);
    // The saver holds only a QPointer, so a save that runs after the screen closes returns an
    // error and does not rename anything.
    m_editor.open(setup, [self](QString name) { return saveGroupName(self, std::move(name)); });
}

QCoro::Task<core::Result<void>> ConversationManage::saveGroupName(QPointer<ConversationManage> self,
                                                                  QString name) {
    if (!self)
        co_return core::Error::malformed(u"screen closed"_s);
    // After the await only the copied deps and id are used, so a rename that succeeds still
    // updates the list if the screen closes in the meantime.
    const ManageDeps deps = self->m_context.deps();
    // On a private-chat screen the entry's id is the group's id, so this renames the island's
    // group. The screen's own id is used only while the entry is unknown.
    const QString id = self->m_entry ? self->m_entry->conversationId : self->m_conversationId;
    QJsonObject fields;
    fields.insert(u"displayName"_s, name);
    const auto result = co_await deps.session->im().updateGroup(id, fields);
    if (!result.ok())
        co_return result.error();
    // Applies the name the service returned to the local list before the sync confirms it.
    deps.conversations->applyGroupRename(id, result->displayName);
    core::fireAndForget(deps.conversations->syncLatest(), u"island list after a rename"_s);
    co_return core::Result<void>();
}

void ConversationManage::editMyNickname() {
    NameEditorSetup setup;
    setup.title = text(u"group.rowMyNickname"_s);
    setup.hint = text(u"group.nicknameHint"_s);
    setup.initial = myNickname();
    setup.maximum = core::NICKNAME_MAX_CHARS;
    setup.overLimitText = text(u"group.nameTooLongWeighted"_s, {{u"chars"_s, core::NICKNAME_MAX_CHARS},
                                                                {u"hanzi"_s, core::NICKNAME_MAX_CHARS / 2}});
    const ManageDeps deps = m_context.deps();
    const QString spaceNo = this->spaceNo();
    // Captures deps and spaceNo by value instead of the screen, so the save does not depend on the
    // screen staying open. spaceNo is the island's value at the moment the editor opens.
    m_editor.open(setup,
                  [deps, spaceNo](QString name) { return saveMyNickname(deps, spaceNo, std::move(name)); });
}

QCoro::Task<core::Result<void>> ConversationManage::saveMyNickname(ManageDeps deps, QString spaceNo,
                                                                   QString name) {
    if (spaceNo.isEmpty())
        co_return noIsland();
    const auto result =
        co_await core::callKiwaUpdateMyProfile(deps.session->http(), spaceNo, name, std::nullopt);
    // Syncs only on success; the editor receives the result either way.
    if (result.ok())
        core::fireAndForget(deps.conversations->syncLatest(), u"island list after a nickname"_s);
    co_return result;
}

void ConversationManage::editAiName() {
    NameEditorSetup setup;
    setup.title = text(u"group.rowAiName"_s);
    setup.hint = text(u"group.aiNameHint"_s);
    setup.initial = aiName();
    setup.maximum = AI_NAME_MAX;
    setup.overLimitText =
        text(u"group.nameTooLongWeighted"_s, {{u"chars"_s, AI_NAME_MAX}, {u"hanzi"_s, AI_NAME_MAX / 2}});
    const ManageDeps deps = m_context.deps();
    const QString spaceNo = this->spaceNo();
    m_editor.open(setup,
                  [deps, spaceNo](QString name) { return saveAiName(deps, spaceNo, std::move(name)); });
}

QCoro::Task<core::Result<void>> ConversationManage::saveAiName(ManageDeps deps, QString spaceNo,
                                                               QString name) {
    if (spaceNo.isEmpty())
        co_return noIsland();
    const auto result =
        co_await core::callKiwaUpdateAgentProfile(deps.session->http(), spaceNo, name, std::nullopt);
    if (result.ok()) {
        // Applies the name that was typed, not a value returned by the service, to the local list.
        deps.conversations->applyAgentRename(spaceNo, name);
        core::fireAndForget(deps.conversations->syncLatest(), u"island list after an agent rename"_s);
    }
    co_return result;
}

// ---- Ways out of the screen --------------------------------------------------------------------

bool ConversationManage::openPrivateChat() {
    // Returns false when the entry, its directAi or that chat's id is missing; the caller then
    // asks whether to create the chat.
    if (!m_entry || !m_entry->directAi || m_entry->directAi->conversationId.isEmpty())
        return false;
    m_context.deps().navigator->navigate(NavigationRequest{
        QString(core::ROUTE_DM_CHAT), {{kConversationId, m_entry->directAi->conversationId}}});
    return true;
}

void ConversationManage::createPrivateChat() {
    // Taps made while a creation is running are ignored.
    if (m_creatingDm)
        return;
    // With no island known, the failure notice is shown at once and the busy flag is never set.
    if (spaceNo().isEmpty()) {
        notice(u"group.privateChatFailed"_s);
        return;
    }
    m_creatingDm = true;
    Q_EMIT busyChanged();
    runCreateDm(QPointer<ConversationManage>(this), spaceNo());
}

QCoro::Task<void> ConversationManage::runCreateDm(QPointer<ConversationManage> self, QString spaceNo) {
    // deps are read before the await, while the screen is known to exist.
    const ManageDeps deps = self->m_context.deps();
    const auto result = co_await core::callKiwaCreateDirectAi(deps.session->http(), spaceNo);
    // If the screen closed during the call, nothing is navigated or shown.
    if (!self)
        co_return;
    self->m_creatingDm = false;
    Q_EMIT self->busyChanged();
    // A successful call that returns an empty id also counts as a failure.
    if (!result.ok() || result->isEmpty()) {
        self->notice(u"group.privateChatFailed"_s);
        co_return;
    }
    core::fireAndForget(deps.conversations->syncLatest(), u"island list after a private chat"_s);
    // Emitted before navigating, so the asking sheet closes first.
    Q_EMIT self->privateChatCreated();
    deps.navigator->navigate(NavigationRequest{QString(core::ROUTE_DM_CHAT), {{kConversationId, *result}}});
}

void ConversationManage::openReminders() {
    // Uses the screen's own id, which on a private-chat screen is the private chat rather than the
    // group.
    m_context.deps().navigator->navigate(
        NavigationRequest{QString(core::ROUTE_REMINDERS), {{kConversationId, m_conversationId}}});
}

void ConversationManage::openNotebook() {
    m_context.deps().navigator->navigate(
        NavigationRequest{QString(core::ROUTE_NOTEBOOK), {{kConversationId, m_conversationId}}});
}

void ConversationManage::openSearch() {
    // "kind" tells the search screen whether this id is a group or a private chat.
    m_context.deps().navigator->navigate(NavigationRequest{
        QString(core::ROUTE_CHAT_SEARCH),
        {{kConversationId, m_conversationId}, {u"kind"_s, m_isGroup ? u"group"_s : u"dm"_s}}});
}

void ConversationManage::openCostume() {
    // Does nothing when no island is known.
    if (spaceNo().isEmpty())
        return;
    m_context.deps().navigator->navigate(
        NavigationRequest{QString(core::ROUTE_COSTUME),
                          {{u"spaceNo"_s, spaceNo()}, {u"target"_s, u"ai"_s}, {u"initial"_s, aiAvatar()}}});
}

void ConversationManage::openGifts() {
    // Repeats the visibility check, so a call from a hidden row does nothing.
    if (!giftsVisible())
        return;
    m_context.deps().navigator->navigate(
        NavigationRequest{QString(core::ROUTE_GIFTS), {{u"spaceNo"_s, spaceNo()}}});
}

// ---- Clearing the history ----------------------------------------------------------------------

void ConversationManage::clearHistory() {
    // Only one clear runs at a time.
    if (m_clearing)
        return;
    m_clearing = true;
    Q_EMIT busyChanged();
    runClear(QPointer<ConversationManage>(this));
}

QCoro::Task<void> ConversationManage::runClear(QPointer<ConversationManage> self) {
    const ManageDeps deps = self->m_context.deps();
    const QString conversationId = self->m_conversationId;
    bool cleared = false;
    // The clear call needs the endpoint value; if registering the endpoint fails, the clear is
    // never sent and cleared stays false.
    const core::Result<QString> endpoint = co_await core::registerEndpoint(deps.session->im(), *deps.storage);
    if (endpoint.ok()) {
        const auto result =
            co_await deps.session->im().clearConversationForMe(conversationId, endpoint.value());
        cleared = result.ok();
    }
    if (cleared) {
        // The chat empties at once; its synced sequence stays, so later messages still arrive.
        if (deps.chat)
            deps.chat->cache().clearConversation(conversationId);
        core::fireAndForget(deps.conversations->syncLatest(), u"island list after clearing"_s);
    }
    // The local clear and list sync above run even if the screen closed; only the flag and the
    // notice need the screen.
    if (!self)
        co_return;
    self->m_clearing = false;
    Q_EMIT self->busyChanged();
    self->notice(cleared ? u"group.clearHistoryDone"_s : u"group.clearHistoryFailed"_s);
}

// ---- Report, block, leave ----------------------------------------------------------------------

QString ConversationManage::reportContent(const QString& kindWord) const {
    ReportSubject subject;
    subject.spaceNo = spaceNo();
    subject.conversationId = m_conversationId;
    if (const auto partner = m_entry ? partnerOf(*m_entry) : std::nullopt) {
        // When the partner has no personNo, the participant id is used instead.
        subject.personNo = partner->personNo.value_or(partner->participantId);
        subject.displayName = memberName(*partner);
    }
    return buildReportContent(kindWord, subject);
}

void ConversationManage::report() {
    // Does nothing when the guard rows are hidden, or while a report is already running.
    if (m_reporting || !guardRowsVisible())
        return;
    m_reporting = true;
    Q_EMIT busyChanged();
    // The kind word is passed to buildReportContent; block() uses "BLOCK" and sends through the
    // pending-reports queue instead.
    runReport(QPointer<ConversationManage>(this), reportContent(u"REPORT"_s));
}

QCoro::Task<void> ConversationManage::runReport(QPointer<ConversationManage> self, QString content) {
    const ManageDeps deps = self->m_context.deps();
    const auto result = co_await core::callFeedbackSubmit(deps.session->http(), content, u"complaint"_s);
    if (!self)
        co_return;
    self->m_reporting = false;
    Q_EMIT self->busyChanged();
    self->notice(result.ok() ? u"group.guardReportDone"_s : u"group.guardReportFailed"_s);
}

void ConversationManage::block() {
    // Only m_leaving is checked here, so a block can run while a plain report is in progress.
    if (m_leaving || !guardRowsVisible())
        return;
    // The report is kept until the service takes it; the leave does not wait for it.
    m_context.reports().submit(reportContent(u"BLOCK"_s), u"complaint"_s);
    // leave() sets m_leaving itself, so block must not set it first, or leave would return without
    // doing anything.
    leave();
}

// leave and deleteFriend share m_leaving, so only one of them runs at a time.
void ConversationManage::leave() {
    if (m_leaving)
        return;
    m_leaving = true;
    Q_EMIT busyChanged();
    // No keep value means cancelling the pairing rather than deleting the friend.
    runLeave(QPointer<ConversationManage>(this), std::nullopt);
}

void ConversationManage::deleteFriend(bool keep) {
    if (m_leaving)
        return;
    m_leaving = true;
    Q_EMIT busyChanged();
    // keep is passed to the friend-delete call as its keep argument.
    runLeave(QPointer<ConversationManage>(this), keep);
}

QCoro::Task<void> ConversationManage::runLeave(QPointer<ConversationManage> self,
                                               std::optional<bool> deleteKeep) {
    const ManageDeps deps = self->m_context.deps();
    const QString spaceNo = self->spaceNo();
    // Starts as a failure, so an empty spaceNo skips both calls and ends with the leave-failed
    // notice.
    core::Result<void> result = noIsland();
    if (!spaceNo.isEmpty() && deleteKeep)
        result = co_await core::callFriendDelete(deps.session->http(), spaceNo, *deleteKeep);
    else if (!spaceNo.isEmpty())
        result = co_await core::callKiwaPairCancel(deps.session->http(), spaceNo);
    if (result.ok()) {
        // On success the group counts are invalidated and the spaces and the list are refreshed,
        // even if the screen has already closed.
        deps.groups->invalidate();
        core::fireAndForget(deps.session->controller().refreshSpaces(), u"spaces after leaving"_s);
        core::fireAndForget(deps.conversations->syncLatest(), u"island list after leaving"_s);
    }
    // After this point the screen is needed for the busy flag, the notice and navigation.
    if (!self)
        co_return;
    self->m_leaving = false;
    Q_EMIT self->busyChanged();
    if (!result.ok()) {
        self->notice(u"group.leaveFailed"_s);
        co_return;
    }
    // The island's chats are gone too: nothing of it stays under the home screen.
    deps.navigator->resetTo(NavigationRequest{QString(core::ROUTE_HOME), {}});
}

} // namespace kiwa::messaging::manage
