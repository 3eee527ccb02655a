/*
 * Builds the tools' stores over one client session and wires them together. The reminder and
 * workspace APIs are made from the session's HTTP client. The notebook badge store is shared by
 * the wall store and by ToolsEntry. The note view gets its agent name and its link opener as
 * closures over the entry and the chat environment. ToolsEntry turns chat actions into navigator
 * routes carrying the conversation id. When the session's auth status becomes anonymous, all five
 * stores are invalidated, and provideTo hands every store and the entry to a QML engine.
 */
#include "tools_module.h"

#include "auth_store.h"
#include "core/im/im_api.h"
#include "core/im/reminder_api.h"
#include "core/im/workspace_api.h"
#include "core/navigation.h"
#include "core/route_patterns.h"
#include "messaging/chat/chat_environment.h"
#include "messaging/rows/link_opening.h"
#include "nbti_store.h"
#include "notebook_store.h"
#include "qml_instances.h"
#include "reminders_store.h"
#include "session/client_session.h"

#include <QDesktopServices>

namespace kiwa::tools {

ToolsEntry::ToolsEntry(ToolsModuleDeps deps, NotebookBadgeStore& badges, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_badges(badges) {}

// Does nothing without a navigator or for an empty id; the reminders route carries only the
// conversation id.
void ToolsEntry::openReminders(const QString& conversationId) {
    if (m_deps.navigator && !conversationId.isEmpty())
        m_deps.navigator->navigate(
            {QString(core::ROUTE_REMINDERS), {{QStringLiteral("conversationId"), conversationId}}});
}

void ToolsEntry::openNotebook(const QString& conversationId) {
    // An empty id returns before the badge store is touched, so no notebook is marked opened for
    // it.
    if (conversationId.isEmpty())
        return;
    // Marked before navigating, and even when there is no navigator, so the badge clears whenever
    // the notebook is opened from here.
    m_badges.markOpened(conversationId);
    if (m_deps.navigator)
        m_deps.navigator->navigate(
            {QString(core::ROUTE_NOTEBOOK), {{QStringLiteral("conversationId"), conversationId}}});
}

// Unlike the other openers, an empty id is not rejected; the space number comes from the chat card
// and is empty when there is no chat environment.
void ToolsEntry::openNbti(const QString& conversationId) {
    if (m_deps.navigator)
        m_deps.navigator->navigate({QString(core::ROUTE_NBTI),
                                    {{QStringLiteral("spaceNo"), spaceNoOf(conversationId)},
                                     {QStringLiteral("conversationId"), conversationId}}});
}

QString ToolsEntry::agentName(const QString& conversationId) const {
    // Falls back in order: the card's agent name, then the translated chat.aiName text, then a
    // fixed name when no translator is set.
    const QString name = m_deps.chat ? m_deps.chat->card(conversationId).agentName : QString();
    if (!name.isEmpty())
        return name;
    return m_deps.translate ? m_deps.translate(QStringLiteral("chat.aiName"), {}) : QStringLiteral("Dezo");
}

bool ToolsEntry::isGroup(const QString& conversationId) const {
    // False when there is no chat environment.
    return m_deps.chat && m_deps.chat->card(conversationId).isGroup;
}

QString ToolsEntry::spaceNoOf(const QString& conversationId) const {
    return m_deps.chat ? m_deps.chat->card(conversationId).spaceNo : QString();
}

// m_deps is moved in first, so the APIs read the session through the member; session and clock are
// dereferenced here and below, so both must be set.
ToolsModule::ToolsModule(ToolsModuleDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_reminderApi(std::make_unique<core::ReminderApi>(m_deps.session->http()))
    , m_workspaceApi(std::make_unique<core::WorkspaceApi>(m_deps.session->http())) {
    m_reminders = std::make_unique<RemindersStore>(*m_reminderApi, *m_deps.clock, m_deps.translate,
                                                   &m_deps.session->analytics());
    // The badge store gets the API as a pointer, and storage may be null.
    m_badges = std::make_unique<NotebookBadgeStore>(m_workspaceApi.get(), m_deps.storage);
    m_wall = std::make_unique<NotebookWallStore>(*m_workspaceApi, *m_deps.clock, m_deps.translate,
                                                 m_badges.get(), m_deps.navigator);
    // The entry keeps its own copy of the deps and a reference to the badge store; m_entry is
    // declared after m_badges, so it is destroyed first and the reference never dangles.
    m_entry = std::make_unique<ToolsEntry>(m_deps, *m_badges);
    // The wall's report asks the entry whether a conversation is a group; the lambda holds a raw
    // pointer that is valid while the module owns the entry.
    m_wall->setShowReport(&m_deps.session->analytics(),
                          [entry = m_entry.get()](const QString& id) { return entry->isGroup(id); });

    NoteViewDeps note;
    note.api = m_workspaceApi.get();
    note.clock = m_deps.clock;
    note.translate = m_deps.translate;
    note.analytics = &m_deps.session->analytics();
    // These are copied into locals so the closures below capture plain values, not this.
    ToolsEntry* entry = m_entry.get();
    note.agentName = [entry](const QString& conversationId) { return entry->agentName(conversationId); };
    messaging::ChatEnvironment* chat = m_deps.chat;
    core::Clock* clock = m_deps.clock;
    core::TextLookup translate = m_deps.translate;
    // The same opener as a chat message's link: trusted hosts open, others are warned about and checked.
    note.makeLinkOpener = [chat, clock, translate](std::function<void(const QString&)> confirm,
                                                   std::function<void(const QString&)> notice) {
        // Each call builds a new opener from the chat environment's parts at that moment,
        // including its link-check cache and trusted suffixes.
        messaging::MessageLinkOpenerDeps deps;
        // The system browser is the default; with a chat environment, the chat's own browser
        // replaces it.
        std::function<bool(const QUrl&)> browser = [](const QUrl& url) {
            return QDesktopServices::openUrl(url);
        };
        if (chat) {
            // Link checking is wired only when the chat has an API; otherwise checkLink stays
            // empty.
            if (core::ImApi* api = chat->services().api)
                deps.checkLink = [api](QString url, std::optional<QString> messageId) {
                    return api->checkLink(std::move(url), std::move(messageId));
                };
            deps.cache = chat->linkChecks();
            deps.trustedSuffixes = chat->trustedLinkSuffixes();
            browser = chat->linkBrowser();
        }
        deps.clock = clock;
        // Wraps the browser so that its bool result is dropped.
        deps.openUrl = [browser](const QUrl& url) { browser(url); };
        // The second argument is ignored; only the address reaches the caller's confirm callback.
        deps.confirm = [confirm](const QString& address, const QString&) { confirm(address); };
        // Notices arrive as text keys and are translated here, or passed on as the raw key when
        // there is no translator.
        deps.showNotice = [notice, translate](const QString& key) {
            notice(translate ? translate(key, {}) : key);
        };
        return std::make_unique<messaging::MessageLinkOpener>(std::move(deps));
    };
    m_note = std::make_unique<NoteViewStore>(std::move(note));
    m_nbti = std::make_unique<NbtiStore>(m_deps.session->http(), &m_deps.session->upload(), *m_deps.clock,
                                         m_deps.translate);
    connect(&m_deps.session->auth(), &core::AuthStore::statusChanged, this, &ToolsModule::onAuthChanged);
}

ToolsModule::~ToolsModule() = default;

void ToolsModule::onAuthChanged() {
    // Only a change to anonymous clears cached data; other status changes keep it.
    if (m_deps.session->auth().status() != core::AUTH_STATUS_ANON)
        return;
    m_reminders->invalidate();
    m_badges->invalidate();
    m_wall->invalidate();
    m_note->invalidate();
    m_nbti->invalidate();
}

void ToolsModule::provideTo(QQmlEngine& engine) {
    // Passes the same objects each time, so several engines given to provideTo share one set of
    // stores.
    components::provide(engine, m_reminders.get());
    components::provide(engine, m_badges.get());
    components::provide(engine, m_wall.get());
    components::provide(engine, m_note.get());
    components::provide(engine, m_nbti.get());
    components::provide(engine, m_entry.get());
}

} // namespace kiwa::tools
