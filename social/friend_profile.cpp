#include "friend_profile.h"

#include "core/fire_and_forget.h"
#include "core/friend/friend_records.h"
#include "friend_store.h"
#include "share_invites.h"

namespace kiwa::social {

FriendProfile::FriendProfile(QObject* parent)
    : QObject(parent) {
    connect(this, &FriendProfile::dependenciesChanged, this, &FriendProfile::start);
}

QString FriendProfile::param(const char* name) const {
    return m_params.value(QLatin1String(name)).toString().trimmed();
}

void FriendProfile::setParams(const QVariantMap& params) {
    if (params == m_params)
        return;
    m_params = params;
    Q_EMIT paramsChanged();
    start();
}

void FriendProfile::start() {
    ++m_generation;
    m_nickname = param("nickname");
    m_avatar = param("avatar");
    m_kiwaNo = param("kiwaNo");
    m_conversationId = param("conversationId");
    m_self = false;
    m_phase = Phase::Ready;
    if (m_friends)
        connect(m_friends, &FriendStore::appliedChanged, this, &FriendProfile::changed, Qt::UniqueConnection);
    if (!param("token").isEmpty() && m_nickname.isEmpty())
        resolveToken();
    Q_EMIT changed();
}

void FriendProfile::resolveToken() {
    if (!m_invites)
        return;
    m_phase = Phase::Resolving;
    const int generation = m_generation;
    auto run = [](QPointer<FriendProfile> self, ShareInvites* invites, QString token,
                  int generation) -> QCoro::Task<void> {
        auto task = invites->resolve(token);
        const auto resolved = co_await task;
        if (!self || generation != self->m_generation)
            co_return;
        const bool valid =
            resolved.ok() && resolved->card && resolved->resultType != core::FRIEND_TOKEN_INVALID;
        self->m_phase = valid ? Phase::Ready : Phase::Invalid;
        if (valid) {
            self->m_nickname = resolved->card->nickname;
            self->m_avatar = resolved->card->avatar.value_or(QString());
            self->m_kiwaNo = resolved->card->kiwaNo.value_or(QString());
            self->m_self = resolved->resultType == core::FRIEND_TOKEN_SELF;
            if (resolved->relation && resolved->relation->conversationId)
                self->m_conversationId = *resolved->relation->conversationId;
        }
        Q_EMIT self->changed();
    };
    core::fireAndForget(run(this, m_invites, param("token"), generation),
                        QStringLiteral("invite on a profile"));
}

QString FriendProfile::applyKey() const {
    for (const char* name : {"token", "applyKiwaNo", "applyPhone"}) {
        if (!param(name).isEmpty())
            return param(name);
    }
    return {};
}

FriendProfile::Action FriendProfile::action() const {
    if (m_phase != Phase::Ready)
        return Action::None;
    if (!m_conversationId.isEmpty())
        return Action::Message;
    if (m_self)
        return Action::Self;
    if (!param("requestId").isEmpty() && param("requestStatus") == core::FRIEND_REQUEST_PENDING)
        return Action::Accept;
    const QString key = applyKey();
    if (key.isEmpty())
        return Action::None;
    if (m_friends && m_friends->appliedTo().contains(key))
        return Action::Sent;
    return Action::Apply;
}

void FriendProfile::act() {
    if (!m_friends)
        return;
    switch (action()) {
    case Action::Message:
        m_friends->openChat(m_conversationId);
        break;
    case Action::Accept:
        m_friends->accept(param("requestId").toLongLong());
        break;
    case Action::Apply: {
        core::FriendRequestTarget target;
        if (!param("token").isEmpty()) {
            target.token = param("token");
            target.channel =
                param("channel").isEmpty() ? QString(core::FRIEND_CHANNEL_LINK) : param("channel");
            if (!param("share").isEmpty())
                target.share = param("share");
        } else if (!param("applyKiwaNo").isEmpty()) {
            target.kiwaNo = param("applyKiwaNo");
        } else {
            target.phone = param("applyPhone");
        }
        m_friends->applyTo(target);
        break;
    }
    default:
        break;
    }
}

QString FriendProfile::source() const {
    if (!param("requestId").isEmpty())
        return QStringLiteral("inbox");
    if (!param("conversationId").isEmpty())
        return QStringLiteral("friend");
    if (!param("applyPhone").isEmpty())
        return QStringLiteral("phone_search");
    if (!param("applyKiwaNo").isEmpty())
        return QStringLiteral("search");
    if (!param("token").isEmpty())
        return (param("channel").isEmpty() ? QString(core::FRIEND_CHANNEL_LINK) : param("channel")).toLower();
    return QStringLiteral("unknown");
}

} // namespace kiwa::social
