#pragma once

// The IM service over the shared HTTP client: one request per operation, path parameters
// percent-encoded, the answer's `data` validated against its record. Stateless and never retrying;
// the chat stores decide when to call what.

#include "records.h"
#include "result.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace kiwa::core {

class HttpClient;

// What every single send carries besides its kind's payload.
struct ImSendEnvelope {
    QString conversationId;
    QString senderEndpointId;
    QString senderParticipantId;
    QString clientMessageId;                // reused when the user retries the message
    std::optional<QString> quotedMessageId; // sent only when set
};

struct ImImageContent {
    QString url;
    QString objectKey;
    double width = 0;
    double height = 0;
};

struct ImVoiceContent {
    QString url;
    QString objectKey;
    double durationMs = 0;
};

struct ImStickerContent {
    QString source; // "PRESET" or "CUSTOM"
    qint64 memeId = 0;
};

// One element of a batch: a text or an image with its own client message id (and quote).
struct ImBatchItem {
    QString clientMessageId;
    std::optional<QString> quotedMessageId;
    std::variant<QString, ImImageContent> content; // the text, or the image
};

struct FetchMessagesQuery {
    std::optional<double> afterSeq, beforeSeq, limit;
    std::optional<QString> endpointId;
};

struct ImMessagePageQuery {
    std::optional<double> beforeSeq, limit;
};

// The request bodies as sent (exposed so the wire shape can be checked without a server).
QJsonObject buildTextSendBody(const ImSendEnvelope& envelope, const QString& text);
QJsonObject buildImageSendBody(const ImSendEnvelope& envelope, const ImImageContent& image);
QJsonObject buildVoiceSendBody(const ImSendEnvelope& envelope, const ImVoiceContent& voice);
QJsonObject buildStickerSendBody(const ImSendEnvelope& envelope, const ImStickerContent& sticker);
QJsonObject buildBatchSendBody(const QString& conversationId, const QString& senderEndpointId,
                               const QString& senderParticipantId, const QList<ImBatchItem>& items);

class ImApi {
public:
    explicit ImApi(HttpClient& http)
        : m_http(http) {}

    QCoro::Task<Result<ImEndpointUpsertResponse>> upsertEndpoint(EndpointDeviceInfo info);
    QCoro::Task<Result<ImMessagePage>> fetchMessages(QString conversationId, FetchMessagesQuery query = {});
    QCoro::Task<Result<ImMessageAroundPage>> fetchMessagesAround(QString conversationId, double aroundSeq,
                                                                 std::optional<double> limit = std::nullopt);
    QCoro::Task<Result<ImMessagePage>> searchMessages(QString conversationId, QString keyword,
                                                      ImMessagePageQuery query = {});
    QCoro::Task<Result<ImMessage>> sendTextMessage(ImSendEnvelope envelope, QString text);
    QCoro::Task<Result<ImMessage>> sendImageMessage(ImSendEnvelope envelope, ImImageContent image);
    QCoro::Task<Result<ImMessage>> sendVoiceMessage(ImSendEnvelope envelope, ImVoiceContent voice);
    QCoro::Task<Result<ImMessage>> sendStickerMessage(ImSendEnvelope envelope, ImStickerContent sticker);
    // The messages in the order of the items sent; callers pair them by position.
    QCoro::Task<Result<QList<ImMessage>>> sendBatchMessages(QString conversationId, QString senderEndpointId,
                                                            QString senderParticipantId,
                                                            QList<ImBatchItem> items);
    QCoro::Task<Result<ImMessage>> recallMessage(QString messageId, QString operatorEndpointId);
    // At most IM_DELETE_FOR_ME_MAX_BATCH ids; more fail before anything is sent.
    QCoro::Task<Result<ImDeleteForMeResponse>>
    deleteMessagesForMe(QString conversationId, QStringList messageIds, QString operatorEndpointId);
    QCoro::Task<Result<ImConversationClearResponse>> clearConversationForMe(QString conversationId,
                                                                            QString operatorEndpointId);
    QCoro::Task<Result<void>> markRead(QString conversationId, QString participantId, double readSeq,
                                       std::optional<QString> endpointId = std::nullopt);
    QCoro::Task<Result<ImParticipantList>> listParticipants(QString conversationId);
    QCoro::Task<Result<ImVoiceTranscript>> transcribeVoiceMessage(QString messageId);
    // `fields` are the fields to change; the client sends {"displayName": ...}.
    QCoro::Task<Result<UpdateGroupResult>> updateGroup(QString conversationId, QJsonObject fields);
    QCoro::Task<Result<ImLinkCheckResponse>> checkLink(QString url,
                                                       std::optional<QString> messageId = std::nullopt);
    QCoro::Task<Result<QList<MemeCatalogGroup>>> listDefaultMemes();
    QCoro::Task<Result<QList<MemeCatalogGroup>>> listAllMemes();
    // The request is validated before it is sent.
    QCoro::Task<Result<UploadSessionResponse>> createCustomMemeUploadSession(UploadSessionRequest request);
    QCoro::Task<Result<CustomMemeCatalogItem>> completeCustomMemeUpload(QString sessionId);
    QCoro::Task<Result<void>> deleteCustomMeme(qint64 memeId);
    QCoro::Task<Result<CustomMemeCatalogItem>> cloneCustomMeme(qint64 sourceMemeId);

    // Offered by the service, called by no screen of this client.
    QCoro::Task<Result<QList<ImInboxItem>>> listConversations();
    QCoro::Task<Result<CreateGroupResponse>> createGroup(QJsonObject body);
    QCoro::Task<Result<InviteLink>> getOrCreateInviteLink(QString conversationId);
    QCoro::Task<Result<InvitePreview>> getInvitePreview(QString inviteCode);
    QCoro::Task<Result<InviteJoinResult>> joinByInvite(QString inviteCode,
                                                       std::optional<QString> nickname = std::nullopt);
    QCoro::Task<Result<GroupMemberRenameResult>> renameMyDisplayName(QString conversationId,
                                                                     QString nickname);
    QCoro::Task<Result<LinkPreview>> getLinkPreview(QString token);
    QCoro::Task<Result<LinkClaimResult>> claimByLink(QString token, QString nickname);
    QCoro::Task<Result<PendingLinkList>> listPendingLinks(QString conversationId);

private:
    QCoro::Task<Result<ImMessage>> send(QJsonObject body);

    HttpClient& m_http;
};

} // namespace kiwa::core
