/*
 * Defines one schema per JSON record the client exchanges (identity, spaces, conversations,
 * messages, stickers, uploads and card content) and gives each record a toJson that serializes
 * itself through its schema. Each schema is a list of entries built by req, opt or absentOk, each
 * pairing a JSON key with a member pointer and, for some members, a Rule or a nested schema.
 * Schemas embed other schemas by name, and namespace-scope objects in one translation unit are
 * dynamically initialized in definition order, so a schema must be defined above every schema that
 * embeds it. The shared Rule constants at the top are placed first for the same reason.
 */
#include "records.h"

namespace kiwa::core {

namespace {

// The shared rules use designated initializers, so named fields must appear in the order Rule
// declares them, and every field left out keeps its default; NonEmpty sets only nonEmpty, while
// PositiveInt sets integer and gt together.
const Rule NonEmpty{.nonEmpty = true};
// Positive differs from PositiveInt only by leaving integer unset; it is used for image width and
// height.
const Rule Positive{.gt = 0.0};
const Rule PositiveInt{.integer = true, .gt = 0.0};
// NonNegativeInt uses a ge bound of 0.0 where PositiveInt uses gt 0.0, so zero sits inside its
// bound; it is applied to member counts in previews.
const Rule NonNegativeInt{.integer = true, .ge = 0.0};
// MessageTimestamp sets only epochSeconds and is used for the three time fields of ImMessage.
const Rule MessageTimestamp{.epochSeconds = true};

// Wraps one pointer to the allowed values into a Rule; callers pass either a named list constant
// or a single string literal such as "WEB", "PUT" or "CUSTOM".
Rule oneOf(const char* values) {
    return Rule{.oneOf = values};
}

} // namespace

// Defines Type::toJson by handing the whole object to the named schema. The schema must be defined
// above the macro, and each type may be given the macro only once, since a second Type::toJson
// would be a redefinition; a type with two schemas serializes through whichever one its single
// macro names.
#define KIWA_TO_JSON(Type, schema)                                                                           \
    QJsonObject Type::toJson() const {                                                                       \
        return schema.toJson(*this);                                                                         \
    }

// ---- Identity and spaces ---------------------------------------------------------------------------

const Schema<MeProfile> meProfileSchema{{
    req("userNo", &MeProfile::userNo),
    opt("kiwaNo", &MeProfile::kiwaNo),
    opt("nickname", &MeProfile::nickname),
    opt("avatar", &MeProfile::avatar),
    req("nicknameConfirmed", &MeProfile::nicknameConfirmed),
}};
// userNo and nicknameConfirmed are the two req entries of the schema above; kiwaNo, nickname and
// avatar are opt.
KIWA_TO_JSON(MeProfile, meProfileSchema)

const Schema<Person> personSchema{{
    opt("personNo", &Person::personNo),
    opt("nickname", &Person::nickname),
    opt("avatarId", &Person::avatarId),
    req("claimed", &Person::claimed),
}};
// personSchema is embedded twice by spaceCardSchema below, for myPerson and for partners, which is
// why it is defined before it.
KIWA_TO_JSON(Person, personSchema)

const Schema<AgentSummary> agentSummarySchema{{
    opt("name", &AgentSummary::name),
    opt("avatar", &AgentSummary::avatar),
    opt("replyMode", &AgentSummary::replyMode),
}};
// Every entry of the agent summary is opt and none carries a Rule.
KIWA_TO_JSON(AgentSummary, agentSummarySchema)

const Schema<SpaceConversationSummary> spaceConversationSummarySchema{{
    req("conversationId", &SpaceConversationSummary::conversationId),
    opt("title", &SpaceConversationSummary::title),
    opt("unreadCount", &SpaceConversationSummary::unreadCount),
    opt("lastMessagePreview", &SpaceConversationSummary::lastMessagePreview),
    opt("lastMessageAt", &SpaceConversationSummary::lastMessageAt),
}};
// Embedded by SpaceCard for both group and directAi; the realtime test reads group.conversationId
// of the first space to find the conversation it posts into.
KIWA_TO_JSON(SpaceConversationSummary, spaceConversationSummarySchema)

const Schema<SpaceCard> spaceCardSchema{{
    req("spaceNo", &SpaceCard::spaceNo),
    req("status", &SpaceCard::status),
    opt("inviteCode", &SpaceCard::inviteCode),
    req("myPerson", &SpaceCard::myPerson, personSchema),
    req("partners", &SpaceCard::partners, personSchema),
    opt("group", &SpaceCard::group, spaceConversationSummarySchema),
    opt("directAi", &SpaceCard::directAi, spaceConversationSummarySchema),
    opt("agent", &SpaceCard::agent, agentSummarySchema),
    opt("createdAt", &SpaceCard::createdAt),
    opt("archived", &SpaceCard::archived),
}};
// The three nested schemas passed as third arguments (person, conversation summary, agent summary)
// are all defined above; spaceNo, status, myPerson and partners are req.
KIWA_TO_JSON(SpaceCard, spaceCardSchema)

// ---- Conversations and groups ----------------------------------------------------------------------

const Schema<ImInboxItem> imInboxItemSchema{{
    req("conversationId", &ImInboxItem::conversationId),
    req("conversationType", &ImInboxItem::conversationType, oneOf(IM_CONVERSATION_TYPES)),
    opt("title", &ImInboxItem::title),
    opt("lastMessageSeq", &ImInboxItem::lastMessageSeq),
    opt("lastMessageId", &ImInboxItem::lastMessageId),
    opt("lastMessagePreview", &ImInboxItem::lastMessagePreview),
    opt("unreadCount", &ImInboxItem::unreadCount),
    opt("pinned", &ImInboxItem::pinned),
    opt("archived", &ImInboxItem::archived),
    opt("updatedAt", &ImInboxItem::updatedAt),
}};
// conversationType is the only inbox field with a Rule, restricting it through oneOf to the
// IM_CONVERSATION_TYPES list.
KIWA_TO_JSON(ImInboxItem, imInboxItemSchema)

const Schema<ImParticipantItem> imParticipantItemSchema{{
    req("participantId", &ImParticipantItem::participantId),
    req("participantType", &ImParticipantItem::participantType, oneOf(IM_PARTICIPANT_TYPES)),
    opt("role", &ImParticipantItem::role),
    opt("displayName", &ImParticipantItem::displayName),
    opt("personNo", &ImParticipantItem::personNo),
    opt("avatar", &ImParticipantItem::avatar),
}};
// participantType is restricted through oneOf to IM_PARTICIPANT_TYPES; role, displayName, personNo
// and avatar are opt.
KIWA_TO_JSON(ImParticipantItem, imParticipantItemSchema)

const Schema<ImParticipantList> imParticipantListSchema{{
    req("myParticipantId", &ImParticipantList::myParticipantId),
    req("participants", &ImParticipantList::participants, imParticipantItemSchema),
}};
// participants embeds imParticipantItemSchema, defined just above.
KIWA_TO_JSON(ImParticipantList, imParticipantListSchema)

const Schema<ImEndpointUpsertResponse> imEndpointUpsertResponseSchema{{
    req("endpointId", &ImEndpointUpsertResponse::endpointId),
    opt("status", &ImEndpointUpsertResponse::status),
    opt("serverTime", &ImEndpointUpsertResponse::serverTime),
}};
// Only endpointId is req in the upsert response.
KIWA_TO_JSON(ImEndpointUpsertResponse, imEndpointUpsertResponseSchema)

const Schema<EndpointDeviceInfo> endpointDeviceInfoSchema{{
    req("clientType", &EndpointDeviceInfo::clientType, oneOf("WEB")),
    req("installId", &EndpointDeviceInfo::installId),
    req("deviceFingerprint", &EndpointDeviceInfo::deviceFingerprint),
}};
// clientType admits the single literal "WEB"; installId and deviceFingerprint are req with no
// Rule.
KIWA_TO_JSON(EndpointDeviceInfo, endpointDeviceInfoSchema)

const Schema<CreateGroupResponse> createGroupResponseSchema{{
    req("conversationId", &CreateGroupResponse::conversationId),
    opt("accountNo", &CreateGroupResponse::accountNo),
    opt("accountUuid", &CreateGroupResponse::accountUuid),
    opt("displayName", &CreateGroupResponse::displayName),
    opt("creatorUserNo", &CreateGroupResponse::creatorUserNo),
    req("creatorParticipantId", &CreateGroupResponse::creatorParticipantId),
    opt("agentParticipantId", &CreateGroupResponse::agentParticipantId),
}};
// conversationId and creatorParticipantId are the two req entries; the agent participant and
// account fields are opt.
KIWA_TO_JSON(CreateGroupResponse, createGroupResponseSchema)

const Schema<GroupDisplayNameResult> groupMemberRenameResultSchema{{
    req("displayName", &GroupDisplayNameResult::displayName),
}};
// groupMemberRenameResultSchema above has the same single entry, but toJson below goes through
// this schema; the two lists are separate objects, so a change to one does not reach the other.
const Schema<GroupDisplayNameResult> updateGroupResultSchema{{
    req("displayName", &GroupDisplayNameResult::displayName),
}};
// Serializes through updateGroupResultSchema, the second of the two identical schemas.
KIWA_TO_JSON(GroupDisplayNameResult, updateGroupResultSchema)

const Schema<InviteLink> inviteLinkSchema{{
    req("inviteCode", &InviteLink::inviteCode),
    opt("inviteUrl", &InviteLink::inviteUrl),
}};
// inviteCode is req and inviteUrl opt.
KIWA_TO_JSON(InviteLink, inviteLinkSchema)

const Schema<InvitePreview> invitePreviewSchema{{
    req("inviteCode", &InvitePreview::inviteCode),
    opt("displayName", &InvitePreview::displayName),
    opt("memberCount", &InvitePreview::memberCount, NonNegativeInt),
}};
// memberCount is checked with NonNegativeInt, so a preview reporting zero members is inside the
// bound.
KIWA_TO_JSON(InvitePreview, invitePreviewSchema)

const Schema<InviteJoinResult> inviteJoinResultSchema{{
    req("accountNo", &InviteJoinResult::accountNo),
    opt("accountUuid", &InviteJoinResult::accountUuid),
    req("conversationId", &InviteJoinResult::conversationId),
    opt("displayName", &InviteJoinResult::displayName),
    opt("participantId", &InviteJoinResult::participantId),
    opt("alreadyMember", &InviteJoinResult::alreadyMember),
}};
// Copy-initialized from inviteJoinResultSchema, which is defined above and so already initialized
// when this copy is made; the two share one entry list as written here.
const Schema<InviteJoinResult> linkClaimResultSchema = inviteJoinResultSchema;
// Serializes through inviteJoinResultSchema, not through the link-claim copy.
KIWA_TO_JSON(InviteJoinResult, inviteJoinResultSchema)

const Schema<LinkPreview> linkPreviewSchema{{
    opt("groupName", &LinkPreview::groupName),
    opt("aiName", &LinkPreview::aiName),
    opt("memberCount", &LinkPreview::memberCount, NonNegativeInt),
}};
// All three link preview fields are opt; memberCount uses the same NonNegativeInt rule as the
// invite preview.
KIWA_TO_JSON(LinkPreview, linkPreviewSchema)

const Schema<PendingLink> pendingLinkSchema{{
    req("userNo", &PendingLink::userNo),
    opt("nickname", &PendingLink::nickname),
    req("linkUrl", &PendingLink::linkUrl),
}};
// userNo and linkUrl are req, nickname opt.
KIWA_TO_JSON(PendingLink, pendingLinkSchema)

const Schema<PendingLinkList> pendingLinkListSchema{{
    opt("items", &PendingLinkList::items, pendingLinkSchema),
}};
// items is opt and embeds pendingLinkSchema.
KIWA_TO_JSON(PendingLinkList, pendingLinkListSchema)

// ---- Messages --------------------------------------------------------------------------------------

const Schema<ImImagePayload> imImagePayloadSchema{{
    req("url", &ImImagePayload::url, NonEmpty),
    opt("objectKey", &ImImagePayload::objectKey),
    opt("width", &ImImagePayload::width, Positive),
    opt("height", &ImImagePayload::height, Positive),
}};
// url is req and must satisfy NonEmpty; width and height are opt and use Positive, which does not
// set integer.
KIWA_TO_JSON(ImImagePayload, imImagePayloadSchema)

const Schema<ImQuotedMessage> imQuotedMessageSchema{{
    req("messageId", &ImQuotedMessage::messageId),
    opt("conversationSeq", &ImQuotedMessage::conversationSeq),
    opt("senderParticipantId", &ImQuotedMessage::senderParticipantId),
    opt("senderDisplayName", &ImQuotedMessage::senderDisplayName),
    opt("messageType", &ImQuotedMessage::messageType),
    opt("sourceDisplayStatus", &ImQuotedMessage::sourceDisplayStatus, oneOf(IM_MESSAGE_STATUSES)),
    req("quoteState", &ImQuotedMessage::quoteState, oneOf(QUOTE_STATES)),
    opt("contentPreview", &ImQuotedMessage::contentPreview),
    opt("image", &ImQuotedMessage::image, imImagePayloadSchema),
}};
// Two fields are restricted through oneOf: sourceDisplayStatus to IM_MESSAGE_STATUSES and the req
// quoteState to QUOTE_STATES; image embeds imImagePayloadSchema, which is why that schema comes
// first.
KIWA_TO_JSON(ImQuotedMessage, imQuotedMessageSchema)

const Schema<ImMessage> imMessageSchema{{
    req("messageId", &ImMessage::messageId),
    req("conversationId", &ImMessage::conversationId),
    req("conversationSeq", &ImMessage::conversationSeq),
    opt("senderParticipantId", &ImMessage::senderParticipantId),
    opt("senderEndpointId", &ImMessage::senderEndpointId),
    req("messageType", &ImMessage::messageType),
    opt("currentVersion", &ImMessage::currentVersion),
    opt("displayStatus", &ImMessage::displayStatus),
    opt("displayPayload", &ImMessage::displayPayload),
    opt("displayTextPreview", &ImMessage::displayTextPreview),
    opt("serverReceivedAt", &ImMessage::serverReceivedAt, MessageTimestamp),
    opt("editedAt", &ImMessage::editedAt, MessageTimestamp),
    opt("recalledAt", &ImMessage::recalledAt, MessageTimestamp),
    opt("deduplicated", &ImMessage::deduplicated),
    opt("quotedMessageId", &ImMessage::quotedMessageId),
    opt("quotedMessage", &ImMessage::quotedMessage, imQuotedMessageSchema),
}};
// messageId, conversationId, conversationSeq and messageType are req; the realtime test's cache
// keys messages by conversationId, compares messageId and checks conversationSeq for gaps. The
// three time fields use MessageTimestamp, and quotedMessage embeds imQuotedMessageSchema.
KIWA_TO_JSON(ImMessage, imMessageSchema)

const Schema<ImMessagePage> imMessagePageSchema{{
    req("items", &ImMessagePage::items, imMessageSchema),
    opt("nextCursor", &ImMessagePage::nextCursor),
    opt("hasMore", &ImMessagePage::hasMore),
}};
// items is req and embeds imMessageSchema; nextCursor and hasMore are opt.
KIWA_TO_JSON(ImMessagePage, imMessagePageSchema)

const Schema<ImMessageAroundPage> imMessageAroundPageSchema{{
    req("items", &ImMessageAroundPage::items, imMessageSchema),
    opt("hasMoreBefore", &ImMessageAroundPage::hasMoreBefore),
    opt("hasMoreAfter", &ImMessageAroundPage::hasMoreAfter),
}};
// Same message list as the page schema, with hasMoreBefore and hasMoreAfter in place of a cursor.
KIWA_TO_JSON(ImMessageAroundPage, imMessageAroundPageSchema)

const ListSchema<ImMessage> imMessageBatchResponseSchema{imMessageSchema};

// imMessageBatchResponseSchema above is a ListSchema over imMessageSchema and gets no toJson of
// its own. In the voice schema below, durationMs uses an inline Rule with gt 0.0 and numericText,
// the only Rule in this file that sets numericText.
const Schema<ImVoicePayload> imVoicePayloadSchema{{
    req("url", &ImVoicePayload::url, NonEmpty),
    opt("objectKey", &ImVoicePayload::objectKey),
    opt("durationMs", &ImVoicePayload::durationMs, Rule{.gt = 0.0, .numericText = true}),
    opt("transcript", &ImVoicePayload::transcript),
}};
// url is the only req voice field and must satisfy NonEmpty.
KIWA_TO_JSON(ImVoicePayload, imVoicePayloadSchema)

const Schema<ImStickerPayload> imStickerPayloadSchema{{
    req("source", &ImStickerPayload::source, oneOf(STICKER_SOURCES)),
    req("memeId", &ImStickerPayload::memeId, PositiveInt),
    req("filename", &ImStickerPayload::filename, NonEmpty),
    req("url", &ImStickerPayload::url, NonEmpty),
    opt("description", &ImStickerPayload::description),
    opt("mediaKind", &ImStickerPayload::mediaKind, oneOf(MEDIA_KINDS)),
    opt("mediaType", &ImStickerPayload::mediaType, oneOf(MEDIA_TYPES)),
    opt("durationMs", &ImStickerPayload::durationMs, PositiveInt),
}};
// source, memeId, filename and url are req; mediaKind and mediaType use the same MEDIA_KINDS and
// MEDIA_TYPES lists as the meme catalog and upload schemas, and memeId and durationMs use
// PositiveInt.
KIWA_TO_JSON(ImStickerPayload, imStickerPayloadSchema)

const Schema<ImLinkPreview> imLinkPreviewSchema{{
    req("url", &ImLinkPreview::url, NonEmpty),
    req("host", &ImLinkPreview::host, NonEmpty),
    req("status", &ImLinkPreview::status),
    opt("title", &ImLinkPreview::title),
    opt("description", &ImLinkPreview::description),
    opt("fetchedAt", &ImLinkPreview::fetchedAt),
}};
// url and host are req and NonEmpty; status is req with no Rule.
KIWA_TO_JSON(ImLinkPreview, imLinkPreviewSchema)

const Schema<ImVoiceTranscript> imVoiceTranscriptSchema{{
    opt("text", &ImVoiceTranscript::text),
}};
// The transcript's single text field is opt.
KIWA_TO_JSON(ImVoiceTranscript, imVoiceTranscriptSchema)

const Schema<ImDeleteForMeResponse> imDeleteForMeResponseSchema{{
    opt("deletedMessageIds", &ImDeleteForMeResponse::deletedMessageIds),
}};
// deletedMessageIds is opt.
KIWA_TO_JSON(ImDeleteForMeResponse, imDeleteForMeResponseSchema)

const Schema<ImConversationClearResponse> imConversationClearResponseSchema{{
    opt("clearedBeforeSeq", &ImConversationClearResponse::clearedBeforeSeq),
}};
// clearedBeforeSeq is opt; the realtime gap test calls clearConversationForMe and checks only that
// the result is ok.
KIWA_TO_JSON(ImConversationClearResponse, imConversationClearResponseSchema)

const Schema<ImLinkCheckRequest> imLinkCheckRequestSchema{{
    req("url", &ImLinkCheckRequest::url),
    absentOk("messageId", &ImLinkCheckRequest::messageId),
}};
// messageId is declared with absentOk, unlike the req url; this request is one of the types
// serialized through its schema.
KIWA_TO_JSON(ImLinkCheckRequest, imLinkCheckRequestSchema)

const Schema<ImLinkCheckResponse> imLinkCheckResponseSchema{{
    req("allow", &ImLinkCheckResponse::allow),
}};
// allow is the single req field of the link check response.
KIWA_TO_JSON(ImLinkCheckResponse, imLinkCheckResponseSchema)

// ---- Stickers --------------------------------------------------------------------------------------

const Schema<MemeCatalogItem> memeCatalogItemSchema{{
    req("id", &MemeCatalogItem::id, PositiveInt),
    req("filename", &MemeCatalogItem::filename, NonEmpty),
    req("url", &MemeCatalogItem::url, NonEmpty),
    absentOk("source", &MemeCatalogItem::source, oneOf("CUSTOM")),
    absentOk("mediaKind", &MemeCatalogItem::mediaKind, oneOf(MEDIA_KINDS)),
    absentOk("mediaType", &MemeCatalogItem::mediaType, oneOf(MEDIA_TYPES)),
    opt("durationMs", &MemeCatalogItem::durationMs, PositiveInt),
    absentOk("cacheKey", &MemeCatalogItem::cacheKey, NonEmpty),
}};
// Four catalog fields use absentOk: source (restricted to "CUSTOM"), mediaKind, mediaType and
// cacheKey; id uses PositiveInt.
KIWA_TO_JSON(MemeCatalogItem, memeCatalogItemSchema)

const Schema<MemeCatalogGroup> memeCatalogGroupSchema{{
    req("id", &MemeCatalogGroup::id, PositiveInt),
    req("name", &MemeCatalogGroup::name),
    opt("iconUrl", &MemeCatalogGroup::iconUrl),
    absentOk("custom", &MemeCatalogGroup::custom),
    req("memes", &MemeCatalogGroup::memes, memeCatalogItemSchema),
}};
// memes is req and embeds memeCatalogItemSchema; custom uses absentOk.
KIWA_TO_JSON(MemeCatalogGroup, memeCatalogGroupSchema)

const ListSchema<MemeCatalogGroup> memeCatalogSchema{memeCatalogGroupSchema};

// memeCatalogSchema above is a ListSchema over the group schema with no toJson. The custom item
// below has the same keys as MemeCatalogItem, but source, mediaKind, mediaType and cacheKey are
// req, so only durationMs stays optional.
const Schema<CustomMemeCatalogItem> customMemeCatalogItemSchema{{
    req("id", &CustomMemeCatalogItem::id, PositiveInt),
    req("source", &CustomMemeCatalogItem::source, oneOf("CUSTOM")),
    req("filename", &CustomMemeCatalogItem::filename, NonEmpty),
    req("mediaKind", &CustomMemeCatalogItem::mediaKind, oneOf(MEDIA_KINDS)),
    req("mediaType", &CustomMemeCatalogItem::mediaType, oneOf(MEDIA_TYPES)),
    req("url", &CustomMemeCatalogItem::url, NonEmpty),
    opt("durationMs", &CustomMemeCatalogItem::durationMs, PositiveInt),
    req("cacheKey", &CustomMemeCatalogItem::cacheKey, NonEmpty),
}};
KIWA_TO_JSON(CustomMemeCatalogItem, customMemeCatalogItemSchema)

const Schema<MediaMetadata> mediaMetadataSchema{{
    req("contentType", &MediaMetadata::contentType, oneOf(MEDIA_TYPES)),
    req("size", &MediaMetadata::size, PositiveInt),
    req("sha256", &MediaMetadata::sha256, Rule{.exactLength = 64, .lowerHex = true}),
    req("width", &MediaMetadata::width,
        Rule{.integer = true, .ge = 1.0, .le = double(CUSTOM_MEME_MAX_DIMENSION)}),
    req("height", &MediaMetadata::height,
        Rule{.integer = true, .ge = 1.0, .le = double(CUSTOM_MEME_MAX_DIMENSION)}),
    opt("frameCount", &MediaMetadata::frameCount, PositiveInt),
    opt("frameRate", &MediaMetadata::frameRate, PositiveInt),
    opt("durationMs", &MediaMetadata::durationMs, PositiveInt),
}};
// sha256 must be exactly 64 lowercase hex characters, the hex form of a 32-byte SHA-256 digest.
// width and height are whole numbers bounded by ge 1.0 and le CUSTOM_MEME_MAX_DIMENSION, converted
// to double to match the 1.0 lower bound.
KIWA_TO_JSON(MediaMetadata, mediaMetadataSchema)

const Schema<UploadSessionRequest> uploadSessionRequestSchema{{
    req("clientRequestId", &UploadSessionRequest::clientRequestId, Rule{.nonEmpty = true, .maxLength = 128}),
    req("mediaKind", &UploadSessionRequest::mediaKind, oneOf(MEDIA_KINDS)),
    req("media", &UploadSessionRequest::media, mediaMetadataSchema),
}};
// clientRequestId combines nonEmpty with a maxLength of 128; media embeds mediaMetadataSchema.
KIWA_TO_JSON(UploadSessionRequest, uploadSessionRequestSchema)

const Schema<UploadSignature> uploadSignatureSchema{{
    req("url", &UploadSignature::url, NonEmpty),
    req("method", &UploadSignature::method, oneOf("PUT")),
    req("headers", &UploadSignature::headers),
}};
// method admits the single literal "PUT"; headers is req with no Rule.
KIWA_TO_JSON(UploadSignature, uploadSignatureSchema)

const Schema<UploadSessionResponse> uploadSessionResponseSchema{{
    req("sessionId", &UploadSessionResponse::sessionId, NonEmpty),
    req("signatures", &UploadSessionResponse::signatures, uploadSignatureSchema),
    req("expiresAt", &UploadSessionResponse::expiresAt),
}};
// sessionId is NonEmpty; signatures embeds uploadSignatureSchema.
KIWA_TO_JSON(UploadSessionResponse, uploadSessionResponseSchema)

const Schema<CloneCustomMemeRequest> cloneCustomMemeRequestSchema{{
    req("sourceMemeId", &CloneCustomMemeRequest::sourceMemeId, PositiveInt),
}};
// sourceMemeId uses PositiveInt.
KIWA_TO_JSON(CloneCustomMemeRequest, cloneCustomMemeRequestSchema)

// ---- Card messages ---------------------------------------------------------------------------------

const Schema<CardContent> cardContentSchema = Schema<CardContent>::open({
    req("type", &CardContent::type),
    opt("version", &CardContent::version),
    opt("locale", &CardContent::locale),
    opt("data", &CardContent::data),
    opt("meta", &CardContent::meta),
});
// The card schemas from here on are built through Schema::open instead of the braced constructor
// used above; only type is req in card content.
KIWA_TO_JSON(CardContent, cardContentSchema)

const Schema<CardMessagePayload> cardMessagePayloadSchema = Schema<CardMessagePayload>::open({
    req("schema", &CardMessagePayload::schema, oneOf("kiwa.card.message.v1")),
    opt("cardInstanceId", &CardMessagePayload::cardInstanceId),
    opt("fallbackText", &CardMessagePayload::fallbackText),
    req("card", &CardMessagePayload::card, cardContentSchema),
});
// schema is restricted to the one literal "kiwa.card.message.v1", and card embeds
// cardContentSchema.
KIWA_TO_JSON(CardMessagePayload, cardMessagePayloadSchema)

const Schema<CardAction> cardActionSchema = Schema<CardAction>::open({
    req("type", &CardAction::type),
});
// An action carries just its req type.
KIWA_TO_JSON(CardAction, cardActionSchema)

const Schema<CardChoiceItem> cardChoiceItemSchema = Schema<CardChoiceItem>::open({
    req("id", &CardChoiceItem::id),
    opt("icon", &CardChoiceItem::icon),
    req("title", &CardChoiceItem::title),
    opt("subtitle", &CardChoiceItem::subtitle),
    opt("action", &CardChoiceItem::action, cardActionSchema),
});
// id and title are req; action embeds cardActionSchema.
KIWA_TO_JSON(CardChoiceItem, cardChoiceItemSchema)

const Schema<CardHeroImage> cardHeroImageSchema = Schema<CardHeroImage>::open({
    req("url", &CardHeroImage::url),
    opt("aspectRatio", &CardHeroImage::aspectRatio),
});
// url is req; aspectRatio is opt.
KIWA_TO_JSON(CardHeroImage, cardHeroImageSchema)

const Schema<CardTicketMember> cardTicketMemberSchema = Schema<CardTicketMember>::open({
    req("name", &CardTicketMember::name),
    opt("avatarKey", &CardTicketMember::avatarKey),
});
// name is req; avatarKey is opt.
KIWA_TO_JSON(CardTicketMember, cardTicketMemberSchema)

const Schema<CardTicketCode> cardTicketCodeSchema = Schema<CardTicketCode>::open({
    req("value", &CardTicketCode::value),
    opt("voided", &CardTicketCode::voided),
});
// value is req; voided is opt.
KIWA_TO_JSON(CardTicketCode, cardTicketCodeSchema)

const Schema<CardTicket> cardTicketSchema = Schema<CardTicket>::open({
    opt("statusText", &CardTicket::statusText),
    opt("members", &CardTicket::members, cardTicketMemberSchema),
    opt("foundedAt", &CardTicket::foundedAt),
    opt("code", &CardTicket::code, cardTicketCodeSchema),
});
// Every ticket field is opt; members and code embed the two ticket schemas above.
KIWA_TO_JSON(CardTicket, cardTicketSchema)

const Schema<CardChoiceListData> cardChoiceListDataSchema = Schema<CardChoiceListData>::open({
    opt("badge", &CardChoiceListData::badge),
    opt("heroImage", &CardChoiceListData::heroImage, cardHeroImageSchema),
    opt("overline", &CardChoiceListData::overline),
    opt("title", &CardChoiceListData::title),
    opt("description", &CardChoiceListData::description),
    opt("items", &CardChoiceListData::items, cardChoiceItemSchema),
    opt("footerHint", &CardChoiceListData::footerHint),
    opt("ticket", &CardChoiceListData::ticket, cardTicketSchema),
});
// Every choice-list field is opt; heroImage, items and ticket embed the hero image, choice item
// and ticket schemas defined above.
KIWA_TO_JSON(CardChoiceListData, cardChoiceListDataSchema)

const Schema<MetaphysicsDrawInput> metaphysicsDrawInputSchema = Schema<MetaphysicsDrawInput>::open({
    req("type", &MetaphysicsDrawInput::type),
});
// The draw input carries just its req type.
KIWA_TO_JSON(MetaphysicsDrawInput, metaphysicsDrawInputSchema)

const Schema<MetaphysicsDrawResult> metaphysicsDrawResultSchema = Schema<MetaphysicsDrawResult>::open({
    opt("result", &MetaphysicsDrawResult::result),
    opt("method", &MetaphysicsDrawResult::method),
    opt("description", &MetaphysicsDrawResult::description),
});
// result, method and description are all opt.
KIWA_TO_JSON(MetaphysicsDrawResult, metaphysicsDrawResultSchema)

const Schema<MetaphysicsDrawCardData> metaphysicsDrawCardDataSchema = Schema<MetaphysicsDrawCardData>::open({
    opt("direction", &MetaphysicsDrawCardData::direction),
    req("input", &MetaphysicsDrawCardData::input, metaphysicsDrawInputSchema),
    req("result", &MetaphysicsDrawCardData::result, metaphysicsDrawResultSchema),
});
// input and result are req and embed the two draw schemas above.
KIWA_TO_JSON(MetaphysicsDrawCardData, metaphysicsDrawCardDataSchema)

const Schema<QianDrawEntry> qianDrawEntrySchema = Schema<QianDrawEntry>::open({
    req("number", &QianDrawEntry::number, Rule{.integer = true}),
    req("heading", &QianDrawEntry::heading),
    req("level", &QianDrawEntry::level),
    opt("story", &QianDrawEntry::story),
    req("poem", &QianDrawEntry::poem),
    opt("sections", &QianDrawEntry::sections),
    opt("source", &QianDrawEntry::source),
});
// number is req with a Rule that sets only integer; heading, level and poem are req.
KIWA_TO_JSON(QianDrawEntry, qianDrawEntrySchema)

const Schema<TarotDrawEntry> tarotDrawEntrySchema = Schema<TarotDrawEntry>::open({
    opt("position", &TarotDrawEntry::position),
    req("id", &TarotDrawEntry::id),
    req("name", &TarotDrawEntry::name),
    req("orientation", &TarotDrawEntry::orientation),
    opt("description", &TarotDrawEntry::description),
    opt("upright", &TarotDrawEntry::upright),
    opt("reversed", &TarotDrawEntry::reversed),
    opt("meaning", &TarotDrawEntry::meaning),
    opt("keywords", &TarotDrawEntry::keywords),
    opt("source_refs", &TarotDrawEntry::source_refs),
});
// id, name and orientation are req; the remaining tarot fields are opt, and the key source_refs is
// written with an underscore like its member.
KIWA_TO_JSON(TarotDrawEntry, tarotDrawEntrySchema)

// ---- Uploads ---------------------------------------------------------------------------------------

const Schema<UploadSignatureResponse> uploadSignatureResponseSchema{{
    req("host", &UploadSignatureResponse::host, NonEmpty),
    req("objectKey", &UploadSignatureResponse::objectKey, NonEmpty),
    req("policy", &UploadSignatureResponse::policy, NonEmpty),
    req("signature", &UploadSignatureResponse::signature, NonEmpty),
    req("accessKeyId", &UploadSignatureResponse::accessKeyId, NonEmpty),
    opt("signUrl", &UploadSignatureResponse::signUrl),
}};
// host, objectKey, policy, signature and accessKeyId are req and NonEmpty; signUrl is the only opt
// field.
KIWA_TO_JSON(UploadSignatureResponse, uploadSignatureResponseSchema)

} // namespace kiwa::core
