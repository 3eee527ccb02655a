#include "conversations_store.h"

#include "fire_and_forget.h"
#include "group_count_store.h"

#include <QDateTime>

namespace kiwa::messaging {

ConversationsStore::ConversationsStore(ConversationsStoreConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config)) {}

QString ConversationsStore::currentUser() const {
    return m_config.userNo ? m_config.userNo() : QString();
}

QCoro::Task<bool> ConversationsStore::load() {
    return run(QPointer<ConversationsStore>(this), Mode::Load);
}

QCoro::Task<bool> ConversationsStore::refresh() {
    return run(QPointer<ConversationsStore>(this), Mode::Refresh);
}

QCoro::Task<bool> ConversationsStore::syncLatest() {
    return run(QPointer<ConversationsStore>(this), Mode::Silent);
}

QCoro::Task<bool> ConversationsStore::run(QPointer<ConversationsStore> self, Mode mode) {
    const QString user = self->currentUser();
    if (mode != Mode::Silent)
        self->setStatus(Status::Loading, std::nullopt);
    GroupCountStore* source = self->m_config.source;
    if (!source)
        co_return false;
    auto task = mode == Mode::Load ? source->ensureGroups() : source->refreshGroups();
    const GroupsResult result = co_await task;
    if (!self || self->currentUser() != user)
        co_return false;
    if (result.ok()) {
        self->applyLoadedGroups(*result);
        co_return true;
    }
    if (mode == Mode::Load)
        self->setStatus(Status::Error, result.error().message);
    else if (mode == Mode::Refresh)
        self->setStatus(Status::Ready, self->m_error);
    co_return false;
}

namespace {
QCoro::Task<void> refreshAndReport(QPointer<ConversationsStore> self) {
    auto task = self->refresh();
    const bool ok = co_await task;
    if (self)
        Q_EMIT self->refreshFinished(ok);
}
} // namespace

void ConversationsStore::startLoad() {
    core::fireAndForget(load(), QStringLiteral("conversations load"));
}

void ConversationsStore::startRefresh() {
    core::fireAndForget(refreshAndReport(QPointer<ConversationsStore>(this)),
                        QStringLiteral("conversations refresh"));
}

void ConversationsStore::startSyncLatest() {
    core::fireAndForget(syncLatest(), QStringLiteral("conversations sync"));
}

void ConversationsStore::ensureConversationsLoaded(const QString& authStatus) {
    if (authStatus == QLatin1String("authed") && m_status == Status::Idle)
        startLoad();
}

void ConversationsStore::setStatus(Status status, std::optional<QString> error) {
    if (m_status == status && m_error == error)
        return;
    m_status = status;
    m_error = std::move(error);
    Q_EMIT statusChanged();
}

void ConversationsStore::overlayAvatars(ConversationGroup& group) const {
    if (!m_avatarOverlay || group.spaceNo.isEmpty())
        return;
    bool firstUser = true;
    for (core::ImParticipantItem& m : group.members) {
        if (m.participantType == PARTICIPANT_TYPE_AI_AGENT) {
            m.avatar = m_avatarOverlay(group.spaceNo, QStringLiteral("ai"), m.avatar);
        } else if (m.participantType == PARTICIPANT_TYPE_USER && firstUser) {
            firstUser = false;
            m.avatar = m_avatarOverlay(group.spaceNo, QStringLiteral("me"), m.avatar);
        }
    }
}

void ConversationsStore::applyLoadedGroups(const QList<ConversationGroup>& all) {
    QList<ConversationGroup> active, archived;
    active.reserve(all.size());
    for (ConversationGroup g : all) {
        overlayAvatars(g);
        (g.isArchived() ? archived : active).append(std::move(g));
    }
    m_groups = std::move(active);
    m_archivedGroups = std::move(archived);
    Q_EMIT groupsChanged();
    setStatus(Status::Ready, m_error);
}

template <typename Edit> void ConversationsStore::editEntries(Edit edit) {
    bool changed = false;
    for (QList<ConversationGroup>* list : {&m_groups, &m_archivedGroups}) {
        for (ConversationGroup& g : *list)
            changed = edit(g) || changed;
    }
    if (changed)
        Q_EMIT groupsChanged();
}

void ConversationsStore::markConversationRead(const QString& conversationId) {
    editEntries([&conversationId](ConversationGroup& g) {
        bool changed = false;
        if (g.conversationId == conversationId && g.unreadCount != 0) {
            g.unreadCount = 0;
            changed = true;
        }
        if (g.directAi && g.directAi->conversationId == conversationId && g.directAi->unreadCount != 0) {
            g.directAi->unreadCount = 0;
            changed = true;
        }
        return changed;
    });
}

void ConversationsStore::bumpLastMessageAt(const QString& conversationId) {
    if (conversationId.isEmpty())
        return;
    m_localBumps.insert(conversationId,
                        m_config.nowMs ? m_config.nowMs() : QDateTime::currentMSecsSinceEpoch());
    Q_EMIT localBumpsChanged();
}

void ConversationsStore::applyGroupRename(const QString& conversationId, const QString& name) {
    editEntries([&](ConversationGroup& g) {
        if (g.conversationId != conversationId || g.displayName == name)
            return false;
        g.displayName = name;
        return true;
    });
}

void ConversationsStore::applyCostume(const QString& spaceNo, const QString& who, const QString& avatar) {
    const bool agent = who == QLatin1String("ai");
    const bool me = who == QLatin1String("me");
    if (!agent && !me)
        return;
    editEntries([&](ConversationGroup& g) {
        if (g.spaceNo != spaceNo)
            return false;
        bool changed = false;
        for (core::ImParticipantItem& m : g.members) {
            const bool isAgent = m.participantType == PARTICIPANT_TYPE_AI_AGENT;
            const bool isUser = m.participantType == PARTICIPANT_TYPE_USER;
            if ((agent && isAgent) || (me && isUser)) {
                changed = changed || m.avatar != avatar;
                m.avatar = avatar;
                if (me)
                    break;
            }
        }
        return changed;
    });
}

void ConversationsStore::applyAgentRename(const QString& spaceNo, const QString& name) {
    editEntries([&](ConversationGroup& g) {
        if (g.spaceNo != spaceNo)
            return false;
        bool changed = false;
        for (core::ImParticipantItem& m : g.members) {
            if (m.participantType == PARTICIPANT_TYPE_AI_AGENT && m.displayName != name) {
                m.displayName = name;
                changed = true;
            }
        }
        return changed;
    });
}

void ConversationsStore::applyAgentReplyMode(const QString& spaceNo, const QString& mode) {
    editEntries([&](ConversationGroup& g) {
        if (g.spaceNo != spaceNo || g.agentReplyMode == mode)
            return false;
        g.agentReplyMode = mode;
        return true;
    });
}

void ConversationsStore::reset() {
    const bool hadEntries = !m_groups.isEmpty() || !m_archivedGroups.isEmpty();
    const bool hadBumps = !m_localBumps.isEmpty();
    m_groups.clear();
    m_archivedGroups.clear();
    m_localBumps.clear();
    if (hadEntries)
        Q_EMIT groupsChanged();
    if (hadBumps)
        Q_EMIT localBumpsChanged();
    setStatus(Status::Idle, std::nullopt);
}

void ConversationsStore::followUser(const QString& userNo) {
    if (userNo == m_followedUser)
        return;
    m_followedUser = userNo;
    reset();
}

} // namespace kiwa::messaging
