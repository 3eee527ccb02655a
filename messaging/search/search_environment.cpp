/*
 * Connects the search views to their sources and to navigation. A service search goes through the
 * injected `searchService` when set, else through the API, and a local search goes to the cache's
 * persistence when there is one. A result row is built from the cached participants (sender name
 * and avatar), the clock (time text), the highlighter (text segments) and the chat lookup (name
 * and kind). Participant lists are fetched in the background, at most one request in flight per
 * conversation. Opening a result records the jump intent before any navigation, so the chat finds
 * it when it opens.
 */
#include "search_environment.h"

#include "core/clock.h"
#include "core/fire_and_forget.h"
#include "core/message_payload.h"
#include "core/navigation.h"
#include "messaging/cache/message_cache_persistence.h"
#include "messaging/cache/message_cache_store.h"
#include "messaging/chat/chat_jump_intent_store.h"
#include "messaging/search/chat_search.h"
#include "messaging/search/global_search.h"
#include "messaging/search/search_rules.h"

namespace kiwa::messaging {

using namespace Qt::StringLiterals;

SearchEnvironment::SearchEnvironment(SearchDeps deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps)) {
    // GlobalSearch gets a reference back to this environment and lives exactly as long as it does,
    // through `m_global`.
    m_global = std::make_unique<GlobalSearch>(*this);
}

// Defined here rather than in the header because `unique_ptr<GlobalSearch>` needs the complete
// type, which only this file includes, where it is destroyed.
SearchEnvironment::~SearchEnvironment() = default;

// The ChatSearch's lifetime follows `owner`. The fetch of members starts at once, but it is
// asynchronous, so rows built before it lands show the unknown-sender text.
ChatSearch* SearchEnvironment::createChatSearch(const QString& conversationId, bool isGroup, QObject* owner) {
    auto* search = new ChatSearch(*this, conversationId, isGroup, owner);
    ensureParticipants(conversationId);
    return search;
}

void SearchEnvironment::openChatSearch(const QString& conversationId, bool isGroup) {
    // With no navigator, or an empty id, nothing is shown.
    if (m_deps.navigator && !conversationId.isEmpty())
        m_deps.navigator->navigate(
            {QString(core::ROUTE_CHAT_SEARCH),
             {{u"conversationId"_s, conversationId}, {u"kind"_s, isGroup ? u"group"_s : u"dm"_s}}});
}

QCoro::Task<core::Result<core::ImMessagePage>>
SearchEnvironment::searchService(QString conversationId, QString keyword,
                                 core::ImMessagePageQuery query) const {
    // `api` must be set whenever `searchService` is not, because the fallback below dereferences
    // it.
    if (m_deps.searchService)
        return m_deps.searchService(std::move(conversationId), std::move(keyword), query);
    return m_deps.api->searchMessages(std::move(conversationId), std::move(keyword), query);
}

QList<core::ImMessage> SearchEnvironment::searchLocal(const LocalSearchQuery& query) const {
    // Without persistence there is no local index, so the search shows only the service's results.
    return m_deps.persistence ? m_deps.persistence->search(query) : QList<core::ImMessage>();
}

// Skipped when there is nothing to fetch with or into, when the cache already holds members, or
// when a fetch for this chat is already in flight.
void SearchEnvironment::ensureParticipants(const QString& conversationId) {
    if (!m_deps.api || !m_deps.cache || conversationId.isEmpty() ||
        m_deps.cache->participants(conversationId) || m_participantsAsked.contains(conversationId))
        return;
    // The set marks fetches in flight. It is cleared when the answer comes back, whether or not
    // that answer failed, so a later call can try again.
    m_participantsAsked.insert(conversationId);
    // The QPointer lets the coroutine tell, after it resumes, whether the environment was
    // destroyed while it waited.
    core::fireAndForget(fetchParticipants(QPointer<SearchEnvironment>(this), conversationId),
                        QStringLiteral("search participants"));
}

QCoro::Task<void> SearchEnvironment::fetchParticipants(QPointer<SearchEnvironment> self,
                                                       QString conversationId) {
    // Dereferencing `self` here is fine because this runs before the first suspension,
    // synchronously inside ensureParticipants.
    auto task = self->m_deps.api->listParticipants(conversationId);
    const auto list = co_await task;
    if (!self)
        co_return;
    self->m_participantsAsked.remove(conversationId);
    // Checked again because another path may have seeded the members while the request was out;
    // those are not overwritten.
    if (list.ok() && !self->m_deps.cache->participants(conversationId))
        self->m_deps.cache->seedParticipants(conversationId, {list->participants, list->myParticipantId});
}

SearchResultRow SearchEnvironment::row(const core::ImMessage& message, const QString& keyword,
                                       bool withChat) const {
    SearchResultRow r;
    r.message = message;
    // Stays in place when the message has no sender id or no member matches; an empty display name
    // also keeps it.
    r.senderName = text(u"chatSearch.unknownSender"_s);
    if (const auto members =
            m_deps.cache ? m_deps.cache->participants(message.conversationId) : std::nullopt) {
        for (const core::ImParticipantItem& p : members->participants) {
            // The loop does not stop at a match, so if an id appears twice the last match gives
            // the avatar.
            if (message.senderParticipantId && p.participantId == *message.senderParticipantId) {
                if (p.displayName && !p.displayName->isEmpty())
                    r.senderName = *p.displayName;
                r.senderAvatar = p.avatar.value_or(QString());
            }
        }
    }
    // Formats the time relative to the injected clock, so tests in virtual time control what
    // counts as "today".
    r.timeText = searchResultTime(message.serverReceivedAt, m_deps.clock->now(),
                                  {text(u"chatSearch.dateThisYear"_s), text(u"chatSearch.dateFull"_s)});
    // The text is simplified in the same way searchableText does it, so the hits are found in the
    // same collapsed text the index matched.
    r.segments = highlightSegmentsForQml(core::messageText(message).simplified(), keyword);
    if (m_deps.chat) {
        // The kind is always taken from the conversation list; the chat's name is filled only for
        // searches across chats.
        const auto [name, isGroup] = m_deps.chat(message.conversationId);
        r.isGroup = isGroup;
        if (withChat)
            r.chatName = name;
    }
    return r;
}

void SearchEnvironment::openMessage(const QString& conversationId, double seq, bool isGroup,
                                    bool fromChatSearch) {
    // The intent is recorded even without a navigator, so the chat can still jump once it is shown
    // by other means.
    if (m_deps.jumpIntent)
        m_deps.jumpIntent->setIntent(conversationId, seq);
    if (!m_deps.navigator)
        return;
    const core::NavigationRequest chat{QString(isGroup ? core::ROUTE_GROUP_CHAT : core::ROUTE_DM_CHAT),
                                       {{u"conversationId"_s, conversationId}}};
    if (!fromChatSearch) {
        m_deps.navigator->navigate(chat);
        return;
    }
    // Going back from the chat's own search normally lands on the chat. When there is nothing to
    // go back to, the search screen is replaced by the chat instead.
    if (!m_deps.navigator->back()) {
        m_deps.navigator->replace(chat);
        return;
    }
    // Going back landed somewhere other than this chat (the search was reached another way), so
    // the chat is opened on top.
    if (m_deps.navigator->currentPathname() != chat.href())
        m_deps.navigator->navigate(chat);
}

QString SearchEnvironment::text(const QString& key, const QVariantMap& params) const {
    // Without a lookup the key itself is shown, which keeps tests readable.
    return m_deps.texts ? m_deps.texts(key, params) : key;
}

} // namespace kiwa::messaging
