/*
 * Wraps the IM and meme endpoints of the service. Each method builds a path with its ids
 * percent-encoded by seg, puts optional values into the query or a JSON body, awaits the shared
 * HttpClient, and validates the envelope's data against the expected record's schema, or ignores
 * the data for operations that return nothing. The send bodies come from the free build functions,
 * which start from the common envelope fields and add the message kind, payload schema and
 * payload. Errors from the client or the schema pass through unchanged.
 */
#include "im_api.h"

#include "api_support.h"
#include "http_client.h"

#include <QJsonArray>

namespace kiwa::core {

using api::field;
using api::ignoreData;
using api::seg;
using api::validate;
using api::withBody;

namespace {

// One list schema applying the inbox item schema to each element, built once and shared by every
// listConversations call.
const ListSchema<ImInboxItem> inboxListSchema{imInboxItemSchema};

QJsonObject textPayload(const QString& text) {
    return {{QStringLiteral("text"), text}};
}

// The image payload nests url, objectKey, width and height under an "image" key.
QJsonObject imagePayload(const ImImageContent& image) {
    return {{QStringLiteral("image"), QJsonObject{{QStringLiteral("url"), image.url},
                                                  {QStringLiteral("objectKey"), image.objectKey},
                                                  {QStringLiteral("width"), image.width},
                                                  {QStringLiteral("height"), image.height}}}};
}

// Adds the three kind fields to an envelope body; inserting replaces any key of the same name
// already in the body.
QJsonObject withKind(QJsonObject body, QLatin1String messageType, QLatin1String payloadSchema,
                     QJsonObject payload) {
    body.insert(QStringLiteral("messageType"), QString(messageType));
    body.insert(QStringLiteral("payloadSchema"), QString(payloadSchema));
    body.insert(QStringLiteral("payload"), payload);
    return body;
}

// These are the fields every single message carries. quotedMessageId is left out entirely, not
// sent as null, when the message quotes nothing.
QJsonObject envelopeBody(const ImSendEnvelope& e) {
    QJsonObject body{{QStringLiteral("conversationId"), e.conversationId},
                     {QStringLiteral("senderEndpointId"), e.senderEndpointId},
                     {QStringLiteral("senderParticipantId"), e.senderParticipantId},
                     {QStringLiteral("clientMessageId"), e.clientMessageId}};
    if (e.quotedMessageId)
        body.insert(QStringLiteral("quotedMessageId"), *e.quotedMessageId);
    return body;
}

} // namespace

// The result holds conversationId, senderEndpointId, senderParticipantId, clientMessageId,
// messageType, payloadSchema and payload {text}, plus quotedMessageId when set.
QJsonObject buildTextSendBody(const ImSendEnvelope& envelope, const QString& text) {
    return withKind(envelopeBody(envelope), QLatin1String(IM_TEXT_MESSAGE_TYPE), IM_TEXT_PAYLOAD_SCHEMA,
                    textPayload(text));
}

QJsonObject buildImageSendBody(const ImSendEnvelope& envelope, const ImImageContent& image) {
    return withKind(envelopeBody(envelope), IM_IMAGE_MESSAGE_TYPE, IM_IMAGE_PAYLOAD_SCHEMA,
                    imagePayload(image));
}

// The voice payload is {"audio": {url, objectKey, durationMs}}.
QJsonObject buildVoiceSendBody(const ImSendEnvelope& envelope, const ImVoiceContent& voice) {
    const QJsonObject audio{{QStringLiteral("url"), voice.url},
                            {QStringLiteral("objectKey"), voice.objectKey},
                            {QStringLiteral("durationMs"), voice.durationMs}};
    return withKind(envelopeBody(envelope), IM_VOICE_MESSAGE_TYPE, IM_VOICE_PAYLOAD_SCHEMA,
                    {{QStringLiteral("audio"), audio}});
}

// The sticker payload is {"sticker": {source, memeId}}.
QJsonObject buildStickerSendBody(const ImSendEnvelope& envelope, const ImStickerContent& sticker) {
    const QJsonObject content{{QStringLiteral("source"), sticker.source},
                              {QStringLiteral("memeId"), sticker.memeId}};
    return withKind(envelopeBody(envelope), IM_STICKER_MESSAGE_TYPE, IM_STICKER_PAYLOAD_SCHEMA,
                    {{QStringLiteral("sticker"), content}});
}

// Every item shares the conversation and sender ids but keeps its own clientMessageId and quote.
// Items keep their order, and an empty list gives {"messages": []}.
QJsonObject buildBatchSendBody(const QString& conversationId, const QString& senderEndpointId,
                               const QString& senderParticipantId, const QList<ImBatchItem>& items) {
    QJsonArray messages;
    for (const ImBatchItem& item : items) {
        const ImSendEnvelope envelope{conversationId, senderEndpointId, senderParticipantId,
                                      item.clientMessageId, item.quotedMessageId};
        // Content holding a QString is sent as a text message, any other content as an image.
        if (const auto* text = std::get_if<QString>(&item.content))
            messages.append(buildTextSendBody(envelope, *text));
        else
            messages.append(buildImageSendBody(envelope, std::get<ImImageContent>(item.content)));
    }
    return {{QStringLiteral("messages"), messages}};
}

// The device info is posted as its toJson form; registerEndpoint takes the endpoint id from the
// validated answer.
QCoro::Task<Result<ImEndpointUpsertResponse>> ImApi::upsertEndpoint(EndpointDeviceInfo info) {
    co_return validate(
        imEndpointUpsertResponseSchema,
        co_await m_http.post(QStringLiteral("/api/im/endpoints/upsert"), withBody(info.toJson())));
}

// Each paging field is sent only when set. A query with afterSeq 10 and limit 50 puts just those
// two values beside the base query the client adds, and unset fields are not sent as null.
QCoro::Task<Result<ImMessagePage>> ImApi::fetchMessages(QString conversationId, FetchMessagesQuery query) {
    RequestOptions options;
    if (query.afterSeq)
        options.query.set(QStringLiteral("afterSeq"), *query.afterSeq);
    if (query.beforeSeq)
        options.query.set(QStringLiteral("beforeSeq"), *query.beforeSeq);
    if (query.limit)
        options.query.set(QStringLiteral("limit"), *query.limit);
    if (query.endpointId)
        options.query.set(QStringLiteral("endpointId"), *query.endpointId);
    co_return validate(
        imMessagePageSchema,
        co_await m_http.get(QStringLiteral("/api/im/conversations/%1/messages").arg(seg(conversationId)),
                            options));
}

// aroundSeq is sent on every call, limit only when given.
QCoro::Task<Result<ImMessageAroundPage>> ImApi::fetchMessagesAround(QString conversationId, double aroundSeq,
                                                                    std::optional<double> limit) {
    RequestOptions options;
    options.query.set(QStringLiteral("aroundSeq"), aroundSeq);
    if (limit)
        options.query.set(QStringLiteral("limit"), *limit);
    co_return validate(
        imMessageAroundPageSchema,
        co_await m_http.get(
            QStringLiteral("/api/im/conversations/%1/messages/around").arg(seg(conversationId)), options));
}

// The keyword is set on every call, whatever its content, while beforeSeq and limit are set only
// when present. The answer uses the same page schema as fetchMessages.
QCoro::Task<Result<ImMessagePage>> ImApi::searchMessages(QString conversationId, QString keyword,
                                                         ImMessagePageQuery query) {
    RequestOptions options;
    options.query.set(QStringLiteral("keyword"), keyword);
    if (query.beforeSeq)
        options.query.set(QStringLiteral("beforeSeq"), *query.beforeSeq);
    if (query.limit)
        options.query.set(QStringLiteral("limit"), *query.limit);
    co_return validate(
        imMessagePageSchema,
        co_await m_http.get(
            QStringLiteral("/api/im/conversations/%1/messages/search").arg(seg(conversationId)), options));
}

// Shared by the four single-message senders: one POST, with the answer validated as a single
// ImMessage.
QCoro::Task<Result<ImMessage>> ImApi::send(QJsonObject body) {
    co_return validate(imMessageSchema,
                       co_await m_http.post(QStringLiteral("/api/im/messages/send"), withBody(body)));
}

QCoro::Task<Result<ImMessage>> ImApi::sendTextMessage(ImSendEnvelope envelope, QString text) {
    co_return co_await send(buildTextSendBody(envelope, text));
}

QCoro::Task<Result<ImMessage>> ImApi::sendImageMessage(ImSendEnvelope envelope, ImImageContent image) {
    co_return co_await send(buildImageSendBody(envelope, image));
}

QCoro::Task<Result<ImMessage>> ImApi::sendVoiceMessage(ImSendEnvelope envelope, ImVoiceContent voice) {
    co_return co_await send(buildVoiceSendBody(envelope, voice));
}

QCoro::Task<Result<ImMessage>> ImApi::sendStickerMessage(ImSendEnvelope envelope, ImStickerContent sticker) {
    co_return co_await send(buildStickerSendBody(envelope, sticker));
}

// The whole batch goes in one request, and the answer is validated as a list of messages.
QCoro::Task<Result<QList<ImMessage>>> ImApi::sendBatchMessages(QString conversationId,
                                                               QString senderEndpointId,
                                                               QString senderParticipantId,
                                                               QList<ImBatchItem> items) {
    const QJsonObject body = buildBatchSendBody(conversationId, senderEndpointId, senderParticipantId, items);
    co_return validate(imMessageBatchResponseSchema,
                       co_await m_http.post(QStringLiteral("/api/im/messages/sendBatch"), withBody(body)));
}

// Only the operator endpoint goes in the body; the message is named in the path, and the answer is
// validated as an ImMessage.
QCoro::Task<Result<ImMessage>> ImApi::recallMessage(QString messageId, QString operatorEndpointId) {
    co_return validate(imMessageSchema,
                       co_await m_http.post(QStringLiteral("/api/im/messages/%1/recall").arg(seg(messageId)),
                                            withBody(field("operatorEndpointId", operatorEndpointId))));
}

QCoro::Task<Result<ImDeleteForMeResponse>>
ImApi::deleteMessagesForMe(QString conversationId, QStringList messageIds, QString operatorEndpointId) {
    // The batch limit is checked before any request, so too many ids fail locally with a
    // validation error naming the messageIds field. An empty list is still sent.
    if (messageIds.size() > IM_DELETE_FOR_ME_MAX_BATCH)
        co_return Error::validation(
            QStringLiteral("At most %1 messages can be deleted at once").arg(IM_DELETE_FOR_ME_MAX_BATCH),
            QStringLiteral("messageIds"));
    QJsonObject body = field("conversationId", conversationId);
    body.insert(QLatin1String("messageIds"), QJsonArray::fromStringList(messageIds));
    body.insert(QLatin1String("operatorEndpointId"), operatorEndpointId);
    co_return validate(
        imDeleteForMeResponseSchema,
        co_await m_http.post(QStringLiteral("/api/im/messages/delete-for-me"), withBody(body)));
}

// Posts only the operator endpoint; the conversation is named in the path.
QCoro::Task<Result<ImConversationClearResponse>> ImApi::clearConversationForMe(QString conversationId,
                                                                               QString operatorEndpointId) {
    co_return validate(
        imConversationClearResponseSchema,
        co_await m_http.post(QStringLiteral("/api/im/conversations/%1/clear-for-me").arg(seg(conversationId)),
                             withBody(field("operatorEndpointId", operatorEndpointId))));
}

// readSeq is always in the body and endpointId only when given. Any data in the answer is dropped,
// so only the envelope's success decides the result.
QCoro::Task<Result<void>> ImApi::markRead(QString conversationId, QString participantId, double readSeq,
                                          std::optional<QString> endpointId) {
    QJsonObject body = field("participantId", participantId);
    if (endpointId)
        body.insert(QStringLiteral("endpointId"), *endpointId);
    body.insert(QStringLiteral("readSeq"), readSeq);
    co_return ignoreData(co_await m_http.post(
        QStringLiteral("/api/im/conversations/%1/read").arg(seg(conversationId)), withBody(body)));
}

QCoro::Task<Result<ImParticipantList>> ImApi::listParticipants(QString conversationId) {
    RequestOptions options;
    // avatarScope is fixed to "global" for every participant listing.
    options.query.set(QStringLiteral("avatarScope"), QStringLiteral("global"));
    co_return validate(
        imParticipantListSchema,
        co_await m_http.get(QStringLiteral("/api/im/conversations/%1/participants").arg(seg(conversationId)),
                            options));
}

// A POST without a body, so no Content-Type is sent; the message id in the path is the only input.
QCoro::Task<Result<ImVoiceTranscript>> ImApi::transcribeVoiceMessage(QString messageId) {
    co_return validate(
        imVoiceTranscriptSchema,
        co_await m_http.post(QStringLiteral("/api/im/messages/%1/transcribe").arg(seg(messageId))));
}

// The caller's fields are sent unchanged as a PATCH body; nothing here checks which fields they
// are.
QCoro::Task<Result<UpdateGroupResult>> ImApi::updateGroup(QString conversationId, QJsonObject fields) {
    co_return validate(updateGroupResultSchema,
                       co_await m_http.patch(QStringLiteral("/api/im/groups/%1").arg(seg(conversationId)),
                                             withBody(fields)));
}

// The optional message id is handed to ImLinkCheckRequest, whose toJson decides how an absent id
// appears in the body.
QCoro::Task<Result<ImLinkCheckResponse>> ImApi::checkLink(QString url, std::optional<QString> messageId) {
    ImLinkCheckRequest request;
    request.url = url;
    request.messageId = messageId;
    co_return validate(imLinkCheckResponseSchema, co_await m_http.post(QStringLiteral("/api/im/link-check"),
                                                                       withBody(request.toJson())));
}

// Both catalog listings share one schema and differ only in path.
QCoro::Task<Result<QList<MemeCatalogGroup>>> ImApi::listDefaultMemes() {
    co_return validate(memeCatalogSchema, co_await m_http.get(QStringLiteral("/api/meme/default")));
}

QCoro::Task<Result<QList<MemeCatalogGroup>>> ImApi::listAllMemes() {
    co_return validate(memeCatalogSchema, co_await m_http.get(QStringLiteral("/api/meme/catalog")));
}

QCoro::Task<Result<UploadSessionResponse>>
ImApi::createCustomMemeUploadSession(UploadSessionRequest request) {
    // The request is checked against its own schema first, so an oversized sticker never leaves.
    const QJsonObject body = request.toJson();
    const Result<UploadSessionRequest> checked = uploadSessionRequestSchema.parse(body);
    if (!checked.ok())
        co_return checked.error();
    // What is posted is the parsed copy re-serialised, not the original body, so the request
    // carries what the schema parse produced.
    co_return validate(
        uploadSessionResponseSchema,
        co_await m_http.post(QStringLiteral("/api/meme/custom/upload-session"), withBody(checked->toJson())));
}

QCoro::Task<Result<CustomMemeCatalogItem>> ImApi::completeCustomMemeUpload(QString sessionId) {
    co_return validate(customMemeCatalogItemSchema,
                       co_await m_http.post(QStringLiteral("/api/meme/custom/complete"),
                                            withBody(field("sessionId", sessionId))));
}

// The id is written in decimal into the path, so 42 gives /api/meme/custom/42/delete. The POST has
// no body, and the answer's data is ignored.
QCoro::Task<Result<void>> ImApi::deleteCustomMeme(qint64 memeId) {
    co_return ignoreData(
        co_await m_http.post(QStringLiteral("/api/meme/custom/%1/delete").arg(seg(QString::number(memeId)))));
}

// The source id travels in the body, and the answer is validated as a catalog item.
QCoro::Task<Result<CustomMemeCatalogItem>> ImApi::cloneCustomMeme(qint64 sourceMemeId) {
    co_return validate(customMemeCatalogItemSchema,
                       co_await m_http.post(QStringLiteral("/api/meme/custom/clone"),
                                            withBody(field("sourceMemeId", sourceMemeId))));
}

// The inbox is fetched whole, with no paging parameters of its own.
QCoro::Task<Result<QList<ImInboxItem>>> ImApi::listConversations() {
    co_return validate(inboxListSchema, co_await m_http.get(QStringLiteral("/api/im/conversations")));
}

// The group body is passed through unchanged.
QCoro::Task<Result<CreateGroupResponse>> ImApi::createGroup(QJsonObject body) {
    co_return validate(createGroupResponseSchema,
                       co_await m_http.post(QStringLiteral("/api/im/groups"), withBody(body)));
}

// A POST with no body; the answer is validated as an InviteLink.
QCoro::Task<Result<InviteLink>> ImApi::getOrCreateInviteLink(QString conversationId) {
    co_return validate(
        inviteLinkSchema,
        co_await m_http.post(QStringLiteral("/api/im/groups/%1/invite-link").arg(seg(conversationId))));
}

QCoro::Task<Result<InvitePreview>> ImApi::getInvitePreview(QString inviteCode) {
    co_return validate(invitePreviewSchema,
                       co_await m_http.get(QStringLiteral("/api/im/invites/%1").arg(seg(inviteCode))));
}

QCoro::Task<Result<InviteJoinResult>> ImApi::joinByInvite(QString inviteCode,
                                                          std::optional<QString> nickname) {
    RequestOptions options;
    // The nickname is trimmed and sent only when something remains. "  Ann " becomes {"nickname":
    // "Ann"}, while a missing or blank nickname sends no body at all, not an empty object.
    if (nickname && !nickname->trimmed().isEmpty())
        options.body = QJsonValue(field("nickname", nickname->trimmed()));
    co_return validate(
        inviteJoinResultSchema,
        co_await m_http.post(QStringLiteral("/api/im/invites/%1/join").arg(seg(inviteCode)), options));
}

QCoro::Task<Result<GroupMemberRenameResult>> ImApi::renameMyDisplayName(QString conversationId,
                                                                        QString nickname) {
    // Unlike joinByInvite, the nickname is sent as given, untrimmed and even when blank.
    co_return validate(
        groupMemberRenameResultSchema,
        co_await m_http.post(QStringLiteral("/api/im/groups/%1/my-display-name").arg(seg(conversationId)),
                             withBody(field("nickname", nickname))));
}

// The token is one path segment, percent-encoded by seg.
QCoro::Task<Result<LinkPreview>> ImApi::getLinkPreview(QString token) {
    co_return validate(linkPreviewSchema,
                       co_await m_http.get(QStringLiteral("/api/im/links/%1").arg(seg(token))));
}

// The nickname goes in the body exactly as given.
QCoro::Task<Result<LinkClaimResult>> ImApi::claimByLink(QString token, QString nickname) {
    co_return validate(linkClaimResultSchema,
                       co_await m_http.post(QStringLiteral("/api/im/links/%1/claim").arg(seg(token)),
                                            withBody(field("nickname", nickname))));
}

// Pending links are listed per group conversation, named in the path.
QCoro::Task<Result<PendingLinkList>> ImApi::listPendingLinks(QString conversationId) {
    co_return validate(
        pendingLinkListSchema,
        co_await m_http.get(QStringLiteral("/api/im/groups/%1/pending-links").arg(seg(conversationId))));
}

} // namespace kiwa::core
