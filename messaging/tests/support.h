/*
 * Builds conversation-list fixtures: entries with fixed members, an English text lookup and a fake
 * fetcher run in virtual time. entry makes a matched island whose member ids derive from its own
 * id, and withDm and archivedEntry each take an entry and change one aspect of it. ScriptedFetcher
 * hands out a GroupsFetcher that closes over the struct, counts each call, records its
 * includeArchived flag and replies with the answer as it stood at that call, delayMs of virtual
 * time later.
 */
#pragma once

// Small builders shared by the conversation-list tests.

#include "clock.h"
#include "messaging/conversations/conversation_rules.h"
#include "messaging/conversations/group_count_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <optional>

namespace kiwa::messaging::testing {

// An island entry with a user, an optional partner and the agent.
inline ConversationGroup entry(const QString& id, std::optional<QString> lastAt = std::nullopt,
                               qint64 unread = 0, std::optional<QString> createdAt = std::nullopt) {
    ConversationGroup g;
    // Ids follow the argument: entry("a") gives spaceNo "S-a" and members "S-a:self",
    // "S-a:partner-0" and "S-a:ai", so no two entries with different ids share a participant.
    g.spaceNo = QStringLiteral("S-") + id;
    g.conversationId = id;
    g.displayName = QStringLiteral("Island ") + id;
    g.unreadCount = unread;
    g.lastMessageAt = std::move(lastAt);
    g.createdAt = std::move(createdAt);
    g.status = QStringLiteral("MATCHED");
    core::ImParticipantItem me, partner, agent;
    me.participantId = g.spaceNo + QStringLiteral(":self");
    me.participantType = QStringLiteral("USER");
    me.displayName = QStringLiteral("Mika");
    partner.participantId = g.spaceNo + QStringLiteral(":partner-0");
    partner.participantType = QStringLiteral("USER");
    partner.displayName = QStringLiteral("Juno");
    partner.avatar = QStringLiteral("octo:coral");
    agent.participantId = g.spaceNo + QStringLiteral(":ai");
    agent.participantType = QStringLiteral("AI_AGENT");
    agent.displayName = QStringLiteral("Dezo");
    agent.avatar = QStringLiteral("octo:violet");
    // Members keep this order: self first, then partner, then the AI agent.
    g.members = {me, partner, agent};
    return g;
}

// Takes the entry by value and returns the changed copy, so calls nest as withDm(entry("a"), 2).
// The direct chat's id is "dm-" followed by the conversation id.
inline ConversationGroup withDm(ConversationGroup g, qint64 unread = 0,
                                std::optional<QString> lastAt = std::nullopt,
                                std::optional<QString> preview = std::nullopt) {
    DirectAiSummary dm;
    dm.conversationId = QStringLiteral("dm-") + g.conversationId;
    dm.unreadCount = unread;
    dm.lastMessageAt = std::move(lastAt);
    dm.lastMessagePreview = std::move(preview);
    g.directAi = dm;
    return g;
}

inline ConversationGroup archivedEntry(const QString& id) {
    ConversationGroup g = entry(id);
    g.archived = true;
    return g;
}

// en-US texts of the keys the list reads; unknown keys come back as "?key".
inline QString englishText(const QString& key, const QVariantMap& params) {
    // Built once, on the first call.
    static const QHash<QString, QString> texts{
        {QStringLiteral("conversations.previewImage"), QStringLiteral("[Photo]")},
        {QStringLiteral("conversations.previewVoice"), QStringLiteral("[Voice message]")},
        {QStringLiteral("conversations.previewSticker"), QStringLiteral("[Sticker]")},
        {QStringLiteral("conversations.previewCard"), QStringLiteral("[Card]")},
        {QStringLiteral("conversations.groupSubtitle"), QStringLiteral("Say something to get started")},
        {QStringLiteral("conversations.dmTitle"), QStringLiteral("Private chat with Dezo")},
        {QStringLiteral("conversations.dmSubtitle"), QStringLiteral("Your island octopus")},
        {QStringLiteral("conversations.draftPrefix"), QStringLiteral("[Draft]")},
        {QStringLiteral("conversations.archivedFallbackTitle"), QStringLiteral("Archived island")},
        {QStringLiteral("chat.groupTitle"), QStringLiteral("Dezo · Our Island")},
    };
    Q_UNUSED(params);
    // An unknown key such as "foo.bar" comes back as "?foo.bar", so a missing text shows in an
    // assertion rather than as an empty string. params is ignored, so no placeholder is filled in.
    return texts.value(key, QStringLiteral("?") + key);
}

// A fetcher whose answers arrive after a delay in virtual time; counts its calls.
struct ScriptedFetcher {
    // Must be set before any fetch, since later dereferences it.
    core::VirtualClock* clock = nullptr;
    qint64 delayMs = 100;
    GroupsResult answer;
    int calls = 0;
    // One entry per call, in call order, so includeArchived[i] is the option the i-th fetch used.
    QList<bool> includeArchived;

    // Static and taking copies, so a reply on its way reads none of the fetcher's fields. It
    // finishes only once the virtual clock has moved on by delayMs.
    static QCoro::Task<GroupsResult> later(core::VirtualClock* clock, qint64 delayMs, GroupsResult answer) {
        co_await clock->sleep(delayMs);
        co_return answer;
    }
    GroupsFetcher fetcher() {
        // Captures this, so the ScriptedFetcher must outlive every call of the returned function.
        return [this](SpacesAsGroupsOptions options) {
            ++calls;
            includeArchived.append(options.includeArchived);
            return later(clock, delayMs, answer);
        };
    }
};

} // namespace kiwa::messaging::testing
