/*
 * Three stores sit behind the notebook screens. The badge store keeps, per conversation, the
 * newest time already seen, saved as a JSON object in the key-value store, and the newest time
 * listed. The wall store lists one conversation's pages and passes each list to the badge store
 * through noteListed. The page store loads one page and flips its tasks optimistically, checked
 * against the page version. Every async load or flip captures a generation number and a QPointer,
 * and drops its result when invalidate ran or the store died during the await.
 */
#include "notebook_store.h"

#include "core/analytics.h"
#include "core/clock.h"
#include "core/fire_and_forget.h"
#include "core/kv_store.h"
#include "core/navigation.h"
#include "core/route_patterns.h"
#include "messaging/rows/link_opening.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <cmath>

namespace kiwa::tools {

// ---- NotebookBadgeStore ----------------------------------------------------------------------------

NotebookBadgeStore::NotebookBadgeStore(core::WorkspaceApi* api, core::KvStore* storage, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_storage(storage) {
    // Seen times from earlier runs are read at construction, so they count before any markOpened.
    readStored();
}

void NotebookBadgeStore::readStored() {
    if (!m_storage)
        return;
    const auto stored = m_storage->getItemOrIgnore(NOTEBOOK_SEEN_KEY);
    if (!stored)
        return;
    // Bad JSON or a non-object gives an empty object, so nothing is read; entries that are not
    // finite numbers are skipped, and entries already held are not overwritten.
    const QJsonObject map = QJsonDocument::fromJson(stored->toUtf8()).object();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->isDouble() && std::isfinite(it->toDouble()) && !m_seen.contains(it.key()))
            m_seen.insert(it.key(), qint64(it->toDouble()));
}

std::optional<qint64> NotebookBadgeStore::seenAt(const QString& conversationId) const {
    const auto it = m_seen.constFind(conversationId);
    // A conversation never seen yields none, not 0, so hasNewNotes can tell "never opened" from an
    // old time.
    return it == m_seen.constEnd() ? std::nullopt : std::optional<qint64>(*it);
}

std::optional<qint64> NotebookBadgeStore::latest(const QString& conversationId) const {
    // An unknown conversation yields none, as does a conversation whose list gave no readable
    // time.
    return m_latest.value(conversationId);
}

bool NotebookBadgeStore::showBadge(const QString& conversationId) const {
    return hasNewNotes(seenAt(conversationId), latest(conversationId));
}

void NotebookBadgeStore::refresh(const QString& conversationId) {
    // With an empty id or no API nothing is requested, and the badge keeps whatever latest time it
    // had.
    if (!conversationId.isEmpty() && m_api)
        core::fireAndForget(load(conversationId), QStringLiteral("notebook badge"));
}

QCoro::Task<void> NotebookBadgeStore::load(QString conversationId) {
    // The QPointer is checked after the await because the store may be destroyed while the listing
    // is pending; a failed listing or parse leaves the previous latest time in place.
    QPointer<NotebookBadgeStore> self(this);
    const core::Result<QJsonObject> answer = co_await m_api->listNotes(conversationId);
    if (!self || !answer.ok())
        co_return;
    const core::Result<NotebookList> list = parseNotebookList(answer.value());
    if (list.ok())
        noteListed(conversationId, list.value());
}

void NotebookBadgeStore::noteListed(const QString& conversationId, const std::optional<NotebookList>& list) {
    // Even none is stored, replacing the earlier value; the revision bump makes QML re-read
    // showBadge.
    m_latest.insert(conversationId, latestNoteTime(list));
    ++m_revision;
    Q_EMIT changed();
}

void NotebookBadgeStore::markOpened(const QString& conversationId) {
    markOpenedAt(conversationId, latest(conversationId));
}

// The seen time never moves backward: with seen 1000 and latest 900 the call returns early, and
// with no latest time it does nothing.
void NotebookBadgeStore::markOpenedAt(const QString& conversationId, std::optional<qint64> latestTime) {
    if (!latestTime)
        return;
    if (const auto seen = seenAt(conversationId); seen && *seen >= *latestTime)
        return;
    m_seen.insert(conversationId, *latestTime);
    if (m_storage) {
        // The whole map is rewritten each time, with conversation ids as keys and millisecond
        // times as doubles, the form readStored reads back.
        QJsonObject map;
        for (auto it = m_seen.constBegin(); it != m_seen.constEnd(); ++it)
            map.insert(it.key(), double(it.value()));
        m_storage->setItemOrIgnore(NOTEBOOK_SEEN_KEY,
                                   QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
    }
    ++m_revision;
    Q_EMIT changed();
}

void NotebookBadgeStore::invalidate() {
    // Only listed times are dropped; seen times survive until the next refresh or listing fills
    // latest again.
    m_latest.clear();
    ++m_revision;
    Q_EMIT changed();
}

// ---- NotebookWallStore -----------------------------------------------------------------------------

NotebookWallStore::NotebookWallStore(core::WorkspaceApi& api, core::Clock& clock, core::TextLookup translate,
                                     NotebookBadgeStore* badges, core::Navigator* navigator, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_clock(clock)
    , m_translate(std::move(translate))
    , m_badges(badges)
    , m_navigator(navigator) {}

// Gives {} until a list is loaded or when it has no scratchpad; the time is formatted against the
// clock's current time.
QVariantMap NotebookWallStore::scratch() const {
    if (!m_list || !m_list->scratch)
        return {};
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.now());
    return {{QStringLiteral("path"), NOTEBOOK_SCRATCH_PATH},
            {QStringLiteral("snippet"), m_list->scratch->snippet.value_or(QString())},
            {QStringLiteral("time"), formatNoteTime(m_list->scratch->updatedAt, m_translate, now)}};
}

// Paper and rotation come only from the path, so a page keeps the same look across reloads.
QVariantList NotebookWallStore::notes() const {
    QVariantList out;
    if (!m_list)
        return out;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_clock.now());
    for (const NotebookNoteItem& note : m_list->notes)
        out.append(QVariantMap{{QStringLiteral("path"), note.path},
                               {QStringLiteral("title"), note.title},
                               {QStringLiteral("snippet"), note.snippet.value_or(QString())},
                               {QStringLiteral("time"), formatNoteTime(note.updatedAt, m_translate, now)},
                               {QStringLiteral("folder"), noteFolderLabel(note.folder, m_translate)},
                               {QStringLiteral("paper"), notePaper(note.path)},
                               {QStringLiteral("rotation"), noteRotation(note.path)}});
    return out;
}

void NotebookWallStore::open(const QString& conversationId) {
    // Switching conversation drops the old list and bumps the generation, so a pending load for
    // the previous conversation is discarded. invalidate clears the id, so the id must be assigned
    // after it. Reopening the same conversation keeps the current list on screen while it reloads.
    if (conversationId != m_conversationId) {
        invalidate();
        m_conversationId = conversationId;
    }
    reload();
}

void NotebookWallStore::reload() {
    core::fireAndForget(load(), QStringLiteral("notebook"));
}

void NotebookWallStore::setShowReport(core::Analytics* analytics,
                                      std::function<bool(const QString&)> isGroup) {
    m_analytics = analytics;
    m_isGroup = std::move(isGroup);
}

// Reported once per visit: m_shownReported is reset only by invalidate, so reloads of the same
// conversation are not reported again.
void NotebookWallStore::reportShown() {
    if (m_shownReported || !m_analytics)
        return;
    m_shownReported = true;
    // Without an isGroup callback every conversation is reported as "dm".
    const bool group = m_isGroup && m_isGroup(m_conversationId);
    m_analytics->safeTrack(
        QStringLiteral("notebook_wall_show"),
        {{QStringLiteral("conversation_type"), group ? QStringLiteral("group") : QStringLiteral("dm")},
         {QStringLiteral("note_count"), noteCount()}});
}

void NotebookWallStore::invalidate() {
    ++m_generation;
    m_shownReported = false;
    m_conversationId.clear();
    m_list.reset();
    Q_EMIT changed();
}

void NotebookWallStore::openNote(const QString& path) {
    // Nothing happens without a navigator or before open has set a conversation.
    if (m_navigator && !m_conversationId.isEmpty())
        m_navigator->navigate(
            {QString(core::ROUTE_NOTEBOOK_NOTE),
             {{QStringLiteral("conversationId"), m_conversationId}, {QStringLiteral("path"), path}}});
}

QCoro::Task<core::Result<void>> NotebookWallStore::load() {
    QPointer<NotebookWallStore> self(this);
    // The generation and conversation id are captured before the await. A result that arrives
    // after invalidate comes back as a "dropped" network error and never lands in another
    // conversation's wall.
    const int generation = m_generation;
    const QString conversationId = m_conversationId;
    const core::Result<QJsonObject> answer = co_await m_api.listNotes(conversationId);
    if (!self || generation != m_generation)
        co_return core::Error::network(QStringLiteral("dropped"));
    const core::Result<NotebookList> list =
        answer.ok() ? parseNotebookList(answer.value()) : core::Result<NotebookList>(answer.error());
    if (!list.ok()) {
        // Without a translator the notice is an empty string.
        Q_EMIT notice(m_translate ? m_translate(QStringLiteral("notebook.loadFailed"), {}) : QString());
        co_return list.error();
    }
    m_list = list.value();
    // The captured id is used, so the badge is updated for the conversation that was actually
    // listed.
    if (m_badges)
        m_badges->noteListed(conversationId, m_list);
    reportShown();
    Q_EMIT changed();
    co_return core::Result<void>::success();
}

// ---- NoteViewStore ---------------------------------------------------------------------------------

NoteViewStore::NoteViewStore(NoteViewDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {}

NoteViewStore::~NoteViewStore() = default;

QString NoteViewStore::t(const char* key, const QVariantMap& params) const {
    // Without a translator the key itself is shown and the params are ignored.
    return m_deps.translate ? m_deps.translate(QLatin1String(key), params) : QLatin1String(key);
}

QString NoteViewStore::title() const {
    // The scratchpad always gets the translated title, whatever title the page carries.
    if (m_path == NOTEBOOK_SCRATCH_PATH)
        return t("notebook.scratchTitle");
    return m_note ? m_note->title : QString();
}

QVariantList NoteViewStore::blocks() const {
    QVariantList out;
    // Blocks are rendered again from the held content on every read, so an optimistic flip shows
    // at once. Each task block's line is what tick receives back.
    if (m_note)
        for (const NoteBlock& block : renderNoteBlocks(m_note->content))
            out.append(block.toVariantMap());
    return out;
}

QString NoteViewStore::footer() const {
    if (!m_note)
        return {};
    // With no clock, the epoch serves as "now".
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_deps.clock ? m_deps.clock->now() : 0);
    const QString name = m_deps.agentName ? m_deps.agentName(m_conversationId) : QStringLiteral("Dezo");
    return t("notebook.writtenAt",
             {{QStringLiteral("name"), name},
              {QStringLiteral("time"), formatNoteTime(m_note->updatedAt, m_deps.translate, now)}});
}

void NoteViewStore::open(const QString& conversationId, const QString& path) {
    // Reopening the page already loaded does nothing; if it is still loading or failed, it is
    // loaded again.
    if (conversationId == m_conversationId && path == m_path && m_note)
        return;
    // invalidate runs before the ids change: it bumps the generation so a pending load or flip of
    // the previous page is dropped, and it clears m_flipping.
    invalidate();
    m_conversationId = conversationId;
    m_path = path;
    if (m_deps.analytics)
        m_deps.analytics->track(QStringLiteral("notebook_note_show"),
                                {{QStringLiteral("path_folder"), notePathFolder(path)}});
    core::fireAndForget(load(), QStringLiteral("notebook page"));
}

void NoteViewStore::invalidate() {
    ++m_generation;
    m_note.reset();
    m_flipping = false;
    Q_EMIT changed();
}

QCoro::Task<core::Result<void>> NoteViewStore::load() {
    QPointer<NoteViewStore> self(this);
    const int generation = m_generation;
    // The member ids are read at call time, so open must set them before load starts.
    const core::Result<QJsonObject> answer = co_await m_deps.api->readNote(m_conversationId, m_path);
    if (!self || generation != m_generation)
        co_return core::Error::network(QStringLiteral("dropped"));
    const core::Result<NotebookNote> note =
        answer.ok() ? parseNotebookNote(answer.value()) : core::Result<NotebookNote>(answer.error());
    if (!note.ok()) {
        Q_EMIT notice(t("notebook.loadFailed"));
        co_return note.error();
    }
    m_note = note.value();
    Q_EMIT changed();
    co_return core::Result<void>::success();
}

bool NoteViewStore::tick(int line, bool checked) {
    if (m_flipping || !m_note)
        return false;
    const QList<TaskLine> tasks = scanTaskLines(m_note->content);
    const auto task =
        std::find_if(tasks.begin(), tasks.end(), [line](const TaskLine& t) { return t.line == line; });
    if (task == tasks.end() || task->checked == checked)
        return false;
    core::fireAndForget(flip(line, checked), QStringLiteral("notebook tick"));
    return true;
}

QCoro::Task<core::Result<void>> NoteViewStore::flip(int line, bool checked) {
    QPointer<NoteViewStore> self(this);
    const int generation = m_generation;
    // A copy of the page is taken before the optimistic edit and is restored when the request
    // fails.
    const NotebookNote fallback = *m_note;
    const QList<TaskLine> tasks = scanTaskLines(fallback.content);
    const auto task =
        std::find_if(tasks.begin(), tasks.end(), [line](const TaskLine& t) { return t.line == line; });
    if (task == tasks.end())
        co_return core::Error::validation(QStringLiteral("no task on that line"));
    // The content is flipped before the request so the row changes at once; m_flipping makes tick
    // ignore further rows until the answer settles.
    m_flipping = true;
    m_note->content = flipTaskLine(fallback.content, line, checked);
    Q_EMIT changed();
    // lineText is the raw line before the flip, and expectedVersion is the version the flip was
    // made against.
    const QJsonObject body{{QStringLiteral("path"), fallback.path},
                           {QStringLiteral("line"), line},
                           {QStringLiteral("lineText"), task->raw},
                           {QStringLiteral("checked"), checked},
                           {QStringLiteral("expectedVersion"), double(fallback.version)}};
    const core::Result<QJsonObject> answer = co_await m_deps.api->toggleCheckbox(m_conversationId, body);
    // After invalidate, nothing is touched, and m_flipping was already cleared by invalidate.
    if (!self || generation != m_generation)
        co_return core::Error::network(QStringLiteral("dropped"));
    const core::Result<NotebookCheckboxResult> result =
        answer.ok() ? parseNotebookCheckboxResult(answer.value())
                    : core::Result<NotebookCheckboxResult>(answer.error());
    const auto track = [this](const char* outcome) {
        if (m_deps.analytics)
            m_deps.analytics->track(QStringLiteral("notebook_checkbox_result"),
                                    {{QStringLiteral("outcome"), QLatin1String(outcome)}});
    };
    if (result.ok()) {
        // The flipped content is kept and only the version is taken from the answer, so the next
        // flip sends a matching expectedVersion. updatedAt is kept when the answer has none.
        m_note->version = result->version;
        if (result->updatedAt)
            m_note->updatedAt = result->updatedAt;
        m_flipping = false;
        track("success");
        Q_EMIT changed();
        co_return core::Result<void>::success();
    }
    // On a conflict the page is read again while m_flipping stays true; a successful re-read
    // replaces the optimistic content with the service's copy, and a failed one restores the copy
    // taken before the flip. The conflict error is returned either way.
    if (result.error().code == NOTEBOOK_CONFLICT_CODE) {
        track("conflict");
        const QString name = m_deps.agentName ? m_deps.agentName(m_conversationId) : QStringLiteral("Dezo");
        Q_EMIT notice(t("notebook.conflictRefreshed", {{QStringLiteral("name"), name}}));
        const core::Result<void> reread = co_await load();
        // If the page was switched during the re-read, its state belongs to the new page and is
        // left alone.
        if (!self || generation != m_generation)
            co_return result.error();
        if (!reread.ok())
            m_note = fallback;
    } else {
        track("fail");
        m_note = fallback;
        Q_EMIT notice(t("notebook.toggleFailed"));
    }
    m_flipping = false;
    Q_EMIT changed();
    co_return result.error();
}

messaging::MessageLinkOpener* NoteViewStore::links() {
    // The opener is built once, on first use. Its callbacks hold a QPointer, so they do nothing
    // after the store is destroyed.
    if (!m_links && m_deps.makeLinkOpener) {
        QPointer<NoteViewStore> self(this);
        m_links = m_deps.makeLinkOpener(
            [self](const QString& address) {
                if (self)
                    Q_EMIT self->linkConfirmRequested(address);
            },
            [self](const QString& text) {
                if (self)
                    Q_EMIT self->notice(text);
            });
    }
    // This is null when no factory was supplied; openLink and continueLink then do nothing.
    return m_links.get();
}

void NoteViewStore::openLink(const QString& url) {
    if (auto* opener = links())
        opener->pressMessageLink(url, QString());
}

void NoteViewStore::continueLink(const QString& address) {
    if (auto* opener = links())
        opener->continueMessageLink(address, QString());
}

} // namespace kiwa::tools
