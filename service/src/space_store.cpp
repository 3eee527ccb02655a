/*
 * Keeps spaces and their seats in the spaces and space_members tables and mirrors them into
 * ImStore conversations. create makes the group conversation, the spaces row, a claimed seat for
 * the creator, unclaimed seats for partners and then the creator's private agent chat. join fills
 * the lowest free seat by invite code, and once no unclaimed seat remains it marks the space
 * MATCHED and clears its code. leave, updateMe, updateAgent and followProfileAvatar change rows in
 * both stores and announce the result, while card and cards build the JSON a member sees. A member
 * row counts as current while left_at is NULL, which requireMember checks before most changes.
 */
#include "space_store.h"

#include "agent_cards.h"
#include "clock.h"
#include "common.h"
#include "database.h"
#include "im_store.h"
#include "user_store.h"

#include <QRandomGenerator>

namespace kiwa::service {

namespace {
// Person numbers are "P" followed by the first 12 characters of newUuid() with its dashes removed,
// upper-cased, so they are unique only as far as those 12 characters are.
QString personNo() { return u"P"_s + newUuid().remove(u'-').left(12).toUpper(); }

// Null and empty text both become JSON null, so clients see one form for "not set".
QJsonValue textOrNull(const QVariant& v) {
    return v.isNull() || v.toString().isEmpty() ? QJsonValue() : QJsonValue(v.toString());
}
}  // namespace

// Reads the highest numeric suffix after the leading letter and adds one; numbering starts above
// 100000.
QString SpaceStore::nextSpaceNo() {
    const auto row = db_.one(u"SELECT MAX(CAST(SUBSTR(space_no, 2) AS INTEGER)) FROM spaces"_s);
    // An empty table gives a NULL maximum, so the floor of 100000 applies and the first space is
    // S100001; with S100041 stored the next is S100042.
    const qint64 last = row && !row->value(0).isNull() ? row->value(0).toLongLong() : 100000;
    return u"S"_s + QString::number(std::max<qint64>(last, 100000) + 1);
}

QString SpaceStore::newInviteCode() {
    // 32 symbols with I, O, 0 and 1 left out; six of them give 32^6 possible codes.
    static const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString code;
        for (int i = 0; i < 6; ++i) code += alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))];
        // A code is used only if no space holds it now; join clears the code of a matched space,
        // so those codes come back into use.
        if (!db_.one(u"SELECT 1 FROM spaces WHERE invite_code = ?"_s, {code})) return code;
    }
    // After 100 draws that all collide, the space is not created and an internal error is thrown.
    throw ApiError::internal(u"could not allocate an invite code"_s);
}

SpaceCreated SpaceStore::create(const SpaceSetup& setup) {
    SpaceCreated out;
    // A given createdAtMs overrides the clock, so callers can create spaces with an earlier time.
    const qint64 now = setup.createdAtMs.value_or(clock_.nowMs());
    out.spaceNo = nextSpaceNo();
    out.inviteCode = newInviteCode();
    // An empty nickname or avatar in the setup falls back to the creator's profile values.
    const QString selfName = setup.selfNickname.isEmpty() ? users_.nickname(setup.creatorUserNo) : setup.selfNickname;
    const QString selfAvatar = setup.selfAvatar.isEmpty() ? users_.avatar(setup.creatorUserNo) : setup.selfAvatar;

    // The group conversation comes first because the spaces row stores its id.
    out.groupConversationId = im_.createConversation(u"GROUP"_s, setup.title, out.spaceNo);
    // Every space starts PENDING and stays so until join claims the last unclaimed seat.
    db_.exec(u"INSERT INTO spaces (space_no, status, invite_code, group_conversation_id, agent_name, agent_avatar, "
             u"reply_mode, created_by, created_at) VALUES (?, 'PENDING', ?, ?, ?, ?, ?, ?, ?)"_s,
             {out.spaceNo, out.inviteCode, out.groupConversationId, setup.agentName, setup.agentAvatar, setup.replyMode,
              setup.creatorUserNo, now});
    const QString myPerson = personNo();
    // The creator's seat is claimed at once and holds position 0, so partner seats, which join
    // fills in position order, come after it.
    db_.exec(u"INSERT INTO space_members (space_no, person_no, user_no, nickname, avatar_id, claimed, position) "
             u"VALUES (?, ?, ?, ?, ?, 1, 0)"_s,
             {out.spaceNo, myPerson, setup.creatorUserNo, selfName, selfAvatar});
    // Each partner name gets its own unclaimed seat at positions 1, 2, …, carrying the shared
    // partnerAvatar as the seat's preset.
    int position = 1;
    for (const QString& partner : setup.partnerNicknames)
        db_.exec(u"INSERT INTO space_members (space_no, person_no, nickname, avatar_id, claimed, position) "
                 u"VALUES (?, ?, ?, ?, 0, ?)"_s,
                 {out.spaceNo, personNo(), partner, setup.partnerAvatar, position++});
    // With no partner names, one anonymous unclaimed seat at position 1 is still added, so a new
    // space always has a seat for join to fill.
    if (setup.partnerNicknames.isEmpty())
        db_.exec(u"INSERT INTO space_members (space_no, person_no, claimed, position) VALUES (?, ?, 0, 1)"_s,
                 {out.spaceNo, personNo()});

    im_.addParticipant(out.groupConversationId, u"USER"_s, setup.creatorUserNo, selfName, myPerson, selfAvatar, u"OWNER"_s);
    im_.addParticipant(out.groupConversationId, u"AI_AGENT"_s, {}, setup.agentName, {}, setup.agentAvatar, {});
    // This must follow the member insert, because ensureDirectAi looks up the creator's current
    // member row and throws if it is absent.
    out.directAiConversationId = ensureDirectAi(out.spaceNo, setup.creatorUserNo);
    if (setup.announceGroup)
        im_.announce(out.groupConversationId, u"CONVERSATION_CREATED"_s, {});
    return out;
}

// Both users get one space where the addressee already holds the single partner seat.
SpaceCreated SpaceStore::createFriendIsland(const QString& requesterNo, const QString& addresseeNo) {
    SpaceSetup setup;
    setup.creatorUserNo = requesterNo;
    const QString requesterName = users_.nickname(requesterNo);
    const QString addresseeName = users_.nickname(addresseeNo);
    setup.partnerNicknames = {addresseeName};
    // The title is set only when both nicknames are known; otherwise it stays empty.
    if (!requesterName.isEmpty() && !addresseeName.isEmpty())
        setup.title = requesterName + u" & "_s + addresseeName;
    // Announced once both are seated, so each of them hears of the group chat exactly once.
    setup.announceGroup = false;
    SpaceCreated created = create(setup);
    // An empty nickname makes join use the addressee's profile name; announce is false, and since
    // this join takes the only free seat the space becomes MATCHED and, with welcome left on, gets
    // its boarding pass.
    join(addresseeNo, created.inviteCode, {}, false);
    im_.announce(created.groupConversationId, u"CONVERSATION_CREATED"_s, {});
    return created;
}

// Returns the member's private agent conversation, creating it on first call; later calls return
// the stored id, so calling it twice creates nothing new.
QString SpaceStore::ensureDirectAi(const QString& spaceNo, const QString& userNo) {
    const auto member = db_.one(
        u"SELECT person_no, direct_ai_conversation_id FROM space_members WHERE space_no = ? AND user_no = ? AND left_at IS NULL"_s,
        {spaceNo, userNo});
    // Only a current member (left_at NULL) can get a private agent chat.
    if (!member) throw ApiError::notFound(u"no such space"_s);
    if (!member->value(1).isNull()) return member->value(1).toString();
    const auto space = db_.one(u"SELECT agent_name, agent_avatar FROM spaces WHERE space_no = ?"_s, {spaceNo});
    const QString agentName = space->value(0).toString();
    // The conversation title is the agent's name; updateAgent later renames every DIRECT_AI
    // conversation of the space to match.
    const QString conversationId = im_.createConversation(u"DIRECT_AI"_s, agentName, spaceNo);
    const auto me = db_.one(u"SELECT nickname, avatar_id FROM space_members WHERE space_no = ? AND user_no = ?"_s, {spaceNo, userNo});
    im_.addParticipant(conversationId, u"USER"_s, userNo, me->value(0).toString(), member->value(0).toString(),
                       me->value(1).toString(), u"OWNER"_s);
    im_.addParticipant(conversationId, u"AI_AGENT"_s, {}, agentName, {}, space->value(1).toString(), {});
    // Storing the id on the member row is what makes the next call return early.
    db_.exec(u"UPDATE space_members SET direct_ai_conversation_id = ? WHERE space_no = ? AND user_no = ?"_s,
             {conversationId, spaceNo, userNo});
    im_.announce(conversationId, u"CONVERSATION_CREATED"_s, {});
    return conversationId;
}

// The invite code is matched after trimming and upper-casing, so " ab3xyz" and "AB3XYZ" find the
// same space.
SpaceJoined SpaceStore::join(const QString& userNo, const QString& inviteCode, const QString& nickname, bool announce,
                             bool welcome) {
    const auto space = db_.one(u"SELECT space_no, status, group_conversation_id FROM spaces WHERE invite_code = ?"_s,
                               {inviteCode.trimmed().toUpper()});
    // A matched space's code has been cleared, so a used-up code also reads as not found.
    if (!space) throw ApiError::biz(404, u"invite code not found"_s);
    const QString spaceNo = space->value(0).toString();
    // A current member gets 409, while a member who has left can join again if a seat is free.
    if (db_.one(u"SELECT 1 FROM space_members WHERE space_no = ? AND user_no = ? AND left_at IS NULL"_s, {spaceNo, userNo}))
        throw ApiError::biz(409, u"you are already a member of this space"_s);
    // Seats are filled in position order; a seat someone left stays claimed, so leaving never
    // frees a seat.
    const auto seat = db_.one(
        u"SELECT person_no, nickname, avatar_id FROM space_members WHERE space_no = ? AND claimed = 0 ORDER BY position LIMIT 1"_s,
        {spaceNo});
    if (!seat) throw ApiError::biz(409, u"this space has no free seat"_s);
    // The name falls back from the given nickname to the profile nickname to the seat's preset
    // nickname.
    QString displayName = nickname.trimmed();
    if (displayName.isEmpty()) displayName = users_.nickname(userNo);
    if (displayName.isEmpty()) displayName = seat->value(1).toString();
    // The profile avatar wins over the seat's preset; the seat avatar is used only when the
    // profile has none.
    QString avatar = users_.avatar(userNo);
    if (avatar.isEmpty()) avatar = seat->value(2).toString();
    const QString person = seat->value(0).toString();
    db_.exec(u"UPDATE space_members SET user_no = ?, nickname = ?, avatar_id = ?, claimed = 1 WHERE space_no = ? AND person_no = ?"_s,
             {userNo, displayName, avatar, spaceNo, person});
    // The space starts once no unclaimed seat remains; clearing invite_code then stops further
    // joins and makes pairPreview answer 404.
    const bool started = !db_.one(u"SELECT 1 FROM space_members WHERE space_no = ? AND claimed = 0"_s, {spaceNo});
    if (started)
        db_.exec(u"UPDATE spaces SET status = 'MATCHED', invite_code = NULL WHERE space_no = ?"_s, {spaceNo});
    const QString group = space->value(2).toString();
    im_.addParticipant(group, u"USER"_s, userNo, displayName, person, avatar, u"MEMBER"_s);
    ensureDirectAi(spaceNo, userNo);
    NewMessage note;
    note.conversationId = group;
    note.messageType = u"SYSTEM_EVENT"_s;
    note.payload = {{u"event"_s, u"MEMBER_JOINED"_s}, {u"text"_s, u"%1 joined the island"_s.arg(displayName)}};
    // The announce flag governs both the notice for the joined message and the PARTICIPANT_ADDED
    // event.
    note.announce = announce;
    im_.post(note);
    if (announce) im_.announce(group, u"PARTICIPANT_ADDED"_s, {{u"personNo"_s, person}});
    // The normalized code from the request is passed on, because the spaces row no longer holds it
    // once the space is matched.
    if (started && welcome) postBoardingPass(db_, im_, spaceNo, group, inviteCode.trimmed().toUpper(), announce);
    return {spaceNo, group, avatar, displayName};
}

// Shows the creator's seat as the invite's inviter, found by joining the member row whose user_no
// equals spaces.created_by.
QJsonObject SpaceStore::pairPreview(const QString& inviteCode) const {
    const auto row = db_.one(u"SELECT m.nickname, m.avatar_id FROM spaces s JOIN space_members m ON m.space_no = s.space_no "
                             u"AND m.user_no = s.created_by WHERE s.invite_code = ?"_s,
                             {inviteCode.trimmed().toUpper()});
    if (!row) throw ApiError::biz(404, u"invite code not found"_s);
    return {{u"inviterDisplayName"_s, textOrNull(row->value(0))}, {u"inviterAvatarId"_s, textOrNull(row->value(1))}};
}

void SpaceStore::requireMember(const QString& spaceNo, const QString& userNo) const {
    if (!db_.one(u"SELECT 1 FROM space_members WHERE space_no = ? AND user_no = ? AND left_at IS NULL"_s, {spaceNo, userNo}))
        throw ApiError::notFound(u"no such space"_s);
}

// requireMember runs first, so leaving a space one is not in gives 404 and changes nothing.
void SpaceStore::leave(const QString& spaceNo, const QString& userNo) {
    requireMember(spaceNo, userNo);
    const auto space = db_.one(u"SELECT group_conversation_id FROM spaces WHERE space_no = ?"_s, {spaceNo});
    const auto member = db_.one(
        u"SELECT nickname, direct_ai_conversation_id FROM space_members WHERE space_no = ? AND user_no = ?"_s, {spaceNo, userNo});
    // Only left_at is set; the seat keeps claimed = 1 and its user_no, so it does not reopen for
    // join.
    db_.exec(u"UPDATE space_members SET left_at = ? WHERE space_no = ? AND user_no = ?"_s, {clock_.nowMs(), spaceNo, userNo});
    const QString group = space->value(0).toString();
    // The notice, the left mark and the event are all skipped when the user has no participant in
    // the group conversation.
    if (auto p = im_.participantOfUser(group, userNo)) {
        NewMessage note;
        note.conversationId = group;
        note.messageType = u"SYSTEM_EVENT"_s;
        note.payload = {{u"event"_s, u"MEMBER_LEFT"_s}, {u"text"_s, u"%1 left the island"_s.arg(member->value(0).toString())}};
        im_.post(note);
        im_.markParticipantLeft(p->id);
        // The event goes out after the participant is marked left, with the leaving user's number
        // passed as the last argument.
        im_.announce(group, u"PARTICIPANT_LEFT"_s, {{u"participantId"_s, p->id}}, {userNo});
    }
    const QString direct = member->value(1).toString();
    if (!direct.isEmpty())
        if (auto p = im_.participantOfUser(direct, userNo)) im_.markParticipantLeft(p->id);
}

// The spaces are listed once up front, then each is left in turn through leave.
void SpaceStore::leaveAll(const QString& userNo) {
    for (const Row& r : db_.select(u"SELECT space_no FROM space_members WHERE user_no = ? AND left_at IS NULL"_s, {userNo}))
        leave(r.value(0).toString(), userNo);
}

// An empty optional means "leave as is"; a present but empty string is written as given.
void SpaceStore::updateMe(const QString& spaceNo, const QString& userNo, const std::optional<QString>& nickname,
                          const std::optional<QString>& avatar) {
    requireMember(spaceNo, userNo);
    const auto space = db_.one(u"SELECT group_conversation_id FROM spaces WHERE space_no = ?"_s, {spaceNo});
    const auto member = db_.one(u"SELECT direct_ai_conversation_id FROM space_members WHERE space_no = ? AND user_no = ?"_s,
                                {spaceNo, userNo});
    // The group and the member's private agent conversation get the same update; the private one
    // may have no id yet.
    const QVariantList conversations{space->value(0), member->value(0)};
    if (nickname) {
        db_.exec(u"UPDATE space_members SET nickname = ? WHERE space_no = ? AND user_no = ?"_s, {*nickname, spaceNo, userNo});
        for (const QVariant& c : conversations)
            db_.exec(u"UPDATE participants SET display_name = ? WHERE conversation_id = ? AND user_no = ?"_s, {*nickname, c, userNo});
    }
    if (avatar) {
        db_.exec(u"UPDATE space_members SET avatar_id = ? WHERE space_no = ? AND user_no = ?"_s, {*avatar, spaceNo, userNo});
        for (const QVariant& c : conversations)
            db_.exec(u"UPDATE participants SET avatar = ? WHERE conversation_id = ? AND user_no = ?"_s, {*avatar, c, userNo});
    }
    if (nickname || avatar)
        for (const QVariant& c : conversations)
            if (!c.toString().isEmpty())
                announceParticipant(c.toString(), userNo);
}

// Any current member may rename or re-avatar the shared agent; the change reaches the AI_AGENT
// participant of every conversation of the space.
void SpaceStore::updateAgent(const QString& spaceNo, const QString& userNo, const std::optional<QString>& name,
                             const std::optional<QString>& avatar) {
    requireMember(spaceNo, userNo);
    if (name) {
        db_.exec(u"UPDATE spaces SET agent_name = ? WHERE space_no = ?"_s, {*name, spaceNo});
        db_.exec(u"UPDATE participants SET display_name = ? WHERE participant_type = 'AI_AGENT' AND conversation_id IN "
                 u"(SELECT conversation_id FROM conversations WHERE space_no = ?)"_s,
                 {*name, spaceNo});
        // Only DIRECT_AI titles follow the agent's name; the group conversation keeps its title.
        db_.exec(u"UPDATE conversations SET title = ? WHERE space_no = ? AND conversation_type = 'DIRECT_AI'"_s, {*name, spaceNo});
    }
    if (avatar) {
        db_.exec(u"UPDATE spaces SET agent_avatar = ? WHERE space_no = ?"_s, {*avatar, spaceNo});
        db_.exec(u"UPDATE participants SET avatar = ? WHERE participant_type = 'AI_AGENT' AND conversation_id IN "
                 u"(SELECT conversation_id FROM conversations WHERE space_no = ?)"_s,
                 {*avatar, spaceNo});
    }
    if (name || avatar)
        for (const Row& c :
             db_.select(u"SELECT conversation_id FROM conversations WHERE space_no = ?"_s, {spaceNo}))
            announceParticipant(c.value(0).toString(), std::nullopt);
}

// Example: old avatar A, new B; an island where the member wears A or nothing switches to B, one
// where the member wears C keeps C.
void SpaceStore::followProfileAvatar(const QString& userNo, const QString& oldAvatar,
                                     const QString& newAvatar) {
    // Equal avatars mean nothing changed, so no rows are touched and no events are sent.
    if (oldAvatar == newAvatar)
        return;
    for (const Row& r :
         db_.select(u"SELECT space_no FROM space_members WHERE user_no = ? AND left_at IS NULL "
                    u"AND (avatar_id IS NULL OR avatar_id = '' OR avatar_id = ?)"_s,
                    {userNo, oldAvatar}))
        updateMe(r.value(0).toString(), userNo, std::nullopt, newAvatar);
}

QString SpaceStore::servedAvatar(const QString& stored) const {
    return im_.served(stored);
}

// A user number picks that user's participant, and nullopt picks the agent; when none exists, no
// event is sent.
void SpaceStore::announceParticipant(const QString& conversationId, const std::optional<QString>& userNo) {
    const std::optional<Participant> p =
        userNo ? im_.participantOfUser(conversationId, *userNo) : im_.agentOf(conversationId);
    if (!p)
        return;
    QJsonObject payload{
        {u"participantId"_s, p->id}, {u"participantType"_s, p->type}, {u"displayName"_s, p->displayName}};
    // Empty person number and avatar go out as JSON null, and a stored avatar is sent in its
    // served form.
    payload.insert(u"personNo"_s, p->personNo.isEmpty() ? QJsonValue() : QJsonValue(p->personNo));
    payload.insert(u"avatar"_s, p->avatar.isEmpty() ? QJsonValue() : QJsonValue(im_.served(p->avatar)));
    im_.announce(conversationId, u"PARTICIPANT_UPDATED"_s, payload);
}

// Membership is checked before the mode, so a non-member gets 404 even with a bad mode.
void SpaceStore::setReplyMode(const QString& spaceNo, const QString& userNo, const QString& mode) {
    requireMember(spaceNo, userNo);
    if (mode != u"FREE"_s && mode != u"MENTION_ONLY"_s)
        throw ApiError::badRequest(u"replyMode must be FREE or MENTION_ONLY"_s);
    db_.exec(u"UPDATE spaces SET reply_mode = ? WHERE space_no = ?"_s, {mode, spaceNo});
}

// Builds one space as the given user sees it: the user's own seat as myPerson, every other current
// seat (unclaimed ones too) in partners, and the user's own private agent chat.
QJsonObject SpaceStore::card(const QString& spaceNo, const QString& userNo) const {
    const auto s = db_.one(u"SELECT status, invite_code, group_conversation_id, agent_name, agent_avatar, reply_mode, created_at "
                           u"FROM spaces WHERE space_no = ?"_s,
                           {spaceNo});
    if (!s) throw ApiError::notFound(u"no such space"_s);
    QJsonObject card{{u"spaceNo"_s, spaceNo}, {u"status"_s, s->value(0).toString()}};
    // The invite code appears only while the space still has one, that is, until it is matched.
    if (!s->value(1).isNull()) card.insert(u"inviteCode"_s, s->value(1).toString());
    QJsonArray partners;
    QString direct;
    bool archived = false;
    for (const Row& m : db_.select(u"SELECT person_no, user_no, nickname, avatar_id, claimed, direct_ai_conversation_id, "
                                   u"archived_at "
                                   u"FROM space_members WHERE space_no = ? AND left_at IS NULL ORDER BY position"_s,
                                   {spaceNo})) {
        // Left members are excluded, and seats come in position order, creator first.
        QJsonObject person{{u"personNo"_s, m.value(0).toString()}, {u"claimed"_s, m.value(4).toInt() != 0}};
        if (!m.value(2).toString().isEmpty()) person.insert(u"nickname"_s, m.value(2).toString());
        if (!m.value(3).toString().isEmpty())
            person.insert(u"avatarId"_s, im_.served(m.value(3).toString()));
        // An unclaimed seat has no user_no, so it never matches the caller and always lands in
        // partners.
        if (m.value(1).toString() == userNo) {
            card.insert(u"myPerson"_s, person);
            direct = m.value(5).toString();
            // Archiving belongs to each member, so the flag comes from the caller's own row.
            archived = !m.value(6).isNull();
        } else {
            partners.append(person);
        }
    }
    card.insert(u"partners"_s, partners);
    card.insert(u"group"_s, im_.summary(s->value(2).toString(), userNo));
    if (!direct.isEmpty()) card.insert(u"directAi"_s, im_.summary(direct, userNo));
    QJsonObject agent{{u"name"_s, s->value(3).toString()}, {u"replyMode"_s, s->value(5).toString()}};
    if (!s->value(4).toString().isEmpty())
        agent.insert(u"avatar"_s, im_.served(s->value(4).toString()));
    card.insert(u"agent"_s, agent);
    card.insert(u"createdAt"_s, isoTime(s->value(6).toLongLong()));
    card.insert(u"archived"_s, archived);
    return card;
}

// Spaces come oldest first, ties broken by space number, and each card is built by its own call to
// card.
QJsonArray SpaceStore::cards(const QString& userNo, bool includeArchived) const {
    QJsonArray out;
    for (const Row& r : db_.select(u"SELECT m.space_no, m.archived_at FROM space_members m JOIN spaces s ON s.space_no = m.space_no "
                                   u"WHERE m.user_no = ? AND m.left_at IS NULL ORDER BY s.created_at, s.space_no"_s,
                                   {userNo})) {
        if (!includeArchived && !r.value(1).isNull()) continue;
        out.append(card(r.value(0).toString(), userNo));
    }
    return out;
}

void SpaceStore::archive(const QString& spaceNo, const QString& userNo) {
    requireMember(spaceNo, userNo);
    // The archived_at IS NULL condition keeps the first archive time; archiving again changes
    // nothing.
    db_.exec(u"UPDATE space_members SET archived_at = ? WHERE space_no = ? AND user_no = ? AND archived_at IS NULL"_s,
             {clock_.nowMs(), spaceNo, userNo});
}

// The inner join gives nullopt both for an unknown conversation and for one tied to no space.
std::optional<AgentInfo> SpaceStore::agentForConversation(const QString& conversationId) const {
    const auto row = db_.one(u"SELECT s.space_no, s.agent_name, s.agent_avatar, s.reply_mode FROM conversations c "
                             u"JOIN spaces s ON s.space_no = c.space_no WHERE c.conversation_id = ?"_s,
                             {conversationId});
    if (!row) return std::nullopt;
    return AgentInfo{row->value(0).toString(), row->value(1).toString(), row->value(2).toString(), row->value(3).toString()};
}

}  // namespace kiwa::service
