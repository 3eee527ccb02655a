#pragma once

// The friend profile screen's state: who the person is (from the route, or from their invite token,
// resolved first) and the one thing the user can do with them: message an island they share, accept
// their request, wait for the request just sent, or apply. The screen binds to it and calls act().

#include "friend_store.h"
#include "share_invites.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace kiwa::social {

class FriendProfile : public QObject {
    Q_OBJECT
    Q_PROPERTY(kiwa::social::FriendStore* friends MEMBER m_friends NOTIFY dependenciesChanged)
    Q_PROPERTY(kiwa::social::ShareInvites* invites MEMBER m_invites NOTIFY dependenciesChanged)
    // The route's parameters: nickname, avatar, kiwaNo, conversationId, applyKiwaNo, applyPhone,
    // token, channel, share, requestId, requestStatus.
    Q_PROPERTY(QVariantMap params READ params WRITE setParams NOTIFY paramsChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString kiwaNo READ kiwaNo NOTIFY changed)
    Q_PROPERTY(Action action READ action NOTIFY changed)
public:
    enum class Phase { Resolving, Invalid, Ready };
    Q_ENUM(Phase)
    enum class Action { None, Message, Self, Accept, Sent, Apply };
    Q_ENUM(Action)

    explicit FriendProfile(QObject* parent = nullptr);

    QVariantMap params() const { return m_params; }
    void setParams(const QVariantMap& params);
    Phase phase() const { return m_phase; }
    QString nickname() const { return m_nickname; }
    QString avatar() const { return m_avatar; }
    QString kiwaNo() const { return m_kiwaNo; }
    Action action() const;

    // Does what action() names.
    Q_INVOKABLE void act();
    // Where the profile was opened from, for the analytics: "inbox", "friend", "phone_search",
    // "search", the invite's channel in lower case, or "unknown".
    Q_INVOKABLE QString source() const;

Q_SIGNALS:
    void dependenciesChanged();
    void paramsChanged();
    void changed();

private:
    QString param(const char* name) const;
    QString applyKey() const;
    void start();
    void resolveToken();

    QPointer<FriendStore> m_friends;
    QPointer<ShareInvites> m_invites;
    QVariantMap m_params;
    Phase m_phase = Phase::Ready;
    QString m_nickname, m_avatar, m_kiwaNo, m_conversationId;
    bool m_self = false;
    int m_generation = 0;
};

} // namespace kiwa::social
