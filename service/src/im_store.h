#pragma once
// The message store: conversations, participants, messages with strictly consecutive per-conversation
// sequences, client-message-id idempotency, recall, per-user deletion and clearing, read marks, and
// the views a user gets of them (pages, summaries, participant lists). Every change is announced on
// the realtime hub after its transaction commits.

#include "database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kiwa::service {

class Clock;
class RealtimeHub;

struct Participant {
    QString id;
    QString conversationId;
    QString type;  // USER, AI_AGENT, SYSTEM
    QString userNo;
    QString role;
    QString displayName;
    QString personNo;
    QString avatar;
    qint64 readSeq = 0;
    qint64 clearedBeforeSeq = 0;
};

struct NewMessage {
    QString conversationId;
    QString senderParticipantId;  // empty: a system message
    QString senderEndpointId;
    QString clientMessageId;      // empty: no idempotency key
    QString messageType;          // TEXT, IMAGE, VOICE, STICKER, CARD, SYSTEM_EVENT
    QJsonObject payload;          // the display payload
    QString quotedMessageId;
    std::optional<qint64> receivedAtMs;  // seeding history; default now
    bool announce = true;                // publish and notify listeners after commit
};

struct PostResult {
    QJsonObject message;
    bool deduplicated = false;
};

inline constexpr qint64 kRecallWindowMs = 2 * 60 * 1000;
inline constexpr int kDeleteForMeMaxBatch = 100;

class ImStore {
public:
    using AcceptedListener = std::function<void(const QJsonObject& message, const Participant& sender)>;

    ImStore(Database& db, const Clock& clock, RealtimeHub& hub);

    QString createConversation(const QString& type, const QString& title, const QString& spaceNo);
    QString addParticipant(const QString& conversationId, const QString& type, const QString& userNo,
                           const QString& displayName, const QString& personNo, const QString& avatar,
                           const QString& role);
    void markParticipantLeft(const QString& participantId);
    std::optional<Participant> participant(const QString& participantId) const;
    std::optional<Participant> participantOfUser(const QString& conversationId, const QString& userNo) const;
    // The user's active participant; throws 404 for an unknown conversation and 403 for a non-member.
    Participant requireMember(const QString& conversationId, const QString& userNo) const;
    std::optional<Participant> agentOf(const QString& conversationId) const;
    QStringList memberUserNos(const QString& conversationId) const;
    QString conversationType(const QString& conversationId) const;
    QString spaceOf(const QString& conversationId) const;
    QString title(const QString& conversationId) const;
    void setTitle(const QString& conversationId, const QString& title);
    qint64 lastSeq(const QString& conversationId) const;

    // Stores a message (inside the caller's transaction). A message whose client message id was already
    // stored for the same sender and conversation is returned as it is, with `deduplicated` true.
    PostResult post(const NewMessage& m);
    std::optional<QJsonObject> message(const QString& messageId) const;
    QJsonObject recall(const QString& messageId, const QString& userNo);
    QStringList deleteForMe(const QString& conversationId, const QString& userNo, const QStringList& messageIds);
    qint64 clearForMe(const QString& conversationId, const QString& userNo);
    void markRead(const QString& conversationId, const QString& userNo, const QString& participantId, qint64 readSeq);

    QJsonObject page(const QString& conversationId, const QString& userNo, std::optional<qint64> afterSeq,
                     std::optional<qint64> beforeSeq, int limit) const;
    QJsonObject around(const QString& conversationId, const QString& userNo, qint64 aroundSeq, int limit) const;
    QJsonObject search(const QString& conversationId, const QString& userNo, const QString& keyword,
                       std::optional<qint64> beforeSeq, int limit) const;
    // Conversation summary of a space card for this user.
    QJsonObject summary(const QString& conversationId, const QString& userNo) const;
    QJsonArray inbox(const QString& userNo) const;
    QJsonObject participantsView(const QString& conversationId, const QString& userNo) const;
    qint64 unreadCount(const QString& conversationId, const QString& userNo) const;

    // Announces a conversation-level event (CONVERSATION_CREATED, PARTICIPANT_ADDED, ...) after commit.
    void announce(const QString& conversationId, const QString& eventType, const QJsonObject& payload,
                  const QStringList& extraUsers = {});
    void onAccepted(AcceptedListener listener) { listeners_.push_back(std::move(listener)); }

    // Stored payloads may name the service itself as "kiwa-base:"; answers show the real base URL.
    void setBaseUrl(const QString& baseUrl) { baseUrl_ = baseUrl; }
    // A stored value as a client sees it: a leading kBasePlaceholder becomes this service's address, so
    // something seeded or stored before the port was known (an avatar photo among the uploads) still
    // points at it.
    QString served(const QString& stored) const {
        return stored.startsWith(kBasePlaceholder) ? baseUrl_ + stored.mid(kBasePlaceholder.size()) : stored;
    }
    static inline const QString kBasePlaceholder = QStringLiteral("kiwa-base:");

    static QString previewFor(const QString& messageType, const QJsonObject& payload);
    // What a search looks through: the whole text of a text message, the visible texts of a card.
    static QString searchTextFor(const QString& messageType, const QJsonObject& payload);

private:
    void fillMissingSearchTexts();
    QJsonObject messageJson(const Row& row) const;
    Participant participantFrom(const Row& row) const;

    Database& db_;
    const Clock& clock_;
    RealtimeHub& hub_;
    std::vector<AcceptedListener> listeners_;
    QString baseUrl_;
};

}  // namespace kiwa::service
