#pragma once
// Spaces ("islands"): members and partner seats, the group chat, each member's private chat
// with the agent, the agent's name, avatar and reply mode, pairing by invite code, and the space card
// as a member sees it.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kiwa::service {

class Clock;
class Database;
class ImStore;
class UserStore;

struct SpaceSetup {
    QString creatorUserNo;
    QString selfNickname;
    QString selfAvatar;
    QStringList partnerNicknames;  // one unclaimed seat per name
    QString partnerAvatar;
    QString agentName = QStringLiteral("Dezo");
    QString agentAvatar;
    QString replyMode = QStringLiteral("FREE");
    QString title;
    std::optional<qint64> createdAtMs;
    bool announceGroup = true; // CONVERSATION_CREATED for the group chat, to its members so far
};

struct SpaceCreated {
    QString spaceNo;
    QString inviteCode;
    QString groupConversationId;
    QString directAiConversationId;
};

struct SpaceJoined {
    QString spaceNo;
    QString conversationId;
    QString avatarId;
    QString displayName;
};

struct AgentInfo {
    QString spaceNo;
    QString name;
    QString avatar;
    QString replyMode;
};

class SpaceStore {
public:
    SpaceStore(Database& db, const Clock& clock, ImStore& im, UserStore& users)
        : db_(db), clock_(clock), im_(im), users_(users) {}

    SpaceCreated create(const SpaceSetup& setup);
    // The island of two people who just became friends: both seated, a private agent chat for each,
    // and CONVERSATION_CREATED of the group chat to both.
    SpaceCreated createFriendIsland(const QString& requesterNo, const QString& addresseeNo);
    // The last seat taken starts the island: the agent posts its boarding pass unless `welcome` is off
    // (the demo world's islands are seeded with their history instead).
    SpaceJoined join(const QString& userNo, const QString& inviteCode, const QString& nickname, bool announce = true,
                     bool welcome = true);
    QJsonObject pairPreview(const QString& inviteCode) const;
    void leave(const QString& spaceNo, const QString& userNo);
    void leaveAll(const QString& userNo);
    QString ensureDirectAi(const QString& spaceNo, const QString& userNo);
    void updateMe(const QString& spaceNo, const QString& userNo, const std::optional<QString>& nickname,
                  const std::optional<QString>& avatar);
    void updateAgent(const QString& spaceNo, const QString& userNo, const std::optional<QString>& name,
                     const std::optional<QString>& avatar);
    void setReplyMode(const QString& spaceNo, const QString& userNo, const QString& mode);
    // A new profile avatar reaches the islands where the user still wears the old one (or none); an
    // avatar chosen for one island stays.
    void followProfileAvatar(const QString& userNo, const QString& oldAvatar, const QString& newAvatar);
    QString servedAvatar(const QString& stored) const;

    // The member's spaces; archived ones only when asked for.
    QJsonArray cards(const QString& userNo, bool includeArchived = false) const;
    // Keeps the space for the member as an archived island (a friendship ended with "keep").
    void archive(const QString& spaceNo, const QString& userNo);
    QJsonObject card(const QString& spaceNo, const QString& userNo) const;
    std::optional<AgentInfo> agentForConversation(const QString& conversationId) const;
    // Throws 404 unless the user is a current member of the space.
    void requireMember(const QString& spaceNo, const QString& userNo) const;

private:
    // PARTICIPANT_UPDATED (its id, type, person, name and avatar as the participant list shows them)
    // to every member of the conversation, after commit.
    void announceParticipant(const QString& conversationId, const std::optional<QString>& userNo);
    QString nextSpaceNo();
    QString newInviteCode();

    Database& db_;
    const Clock& clock_;
    ImStore& im_;
    UserStore& users_;
};

}  // namespace kiwa::service
