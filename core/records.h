/*
 * Declares the client's wire records as plain structs, grouped by domain: identity and spaces,
 * conversations and groups, messages, stickers, card messages and uploads. Every struct except
 * CardKnownAction declares toJson() through KIWA_RECORD_JSON and is paired with an extern Schema
 * or ListSchema object. A caller parses a JSON value through that schema and writes the record
 * back with toJson(). Nesting follows the wire shape: SpaceCard holds Person and conversation
 * summaries, ImMessage holds an ImQuotedMessage with an ImImagePayload, and CardMessagePayload
 * holds CardContent. The string constants give message types, payload schema ids, preview
 * placeholders and the rule texts of enumerations that field comments refer to.
 */
#pragma once

// Service records: the typed structs of the `data` the service returns (and of the requests the
// client sends), each with its schema object (`fooSchema.parse(value)` → Result<Foo>) and toJson().
// Field names are the wire names. Optional fields are std::optional (empty when absent or null);
// timestamps stay ISO-8601 texts (parseServerDate reads them). Records marked "open" keep unknown
// fields in `extra`. The payload accessors and card helpers are in message_payload.h.

#include "schema.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace kiwa::core {

// ---- Constants -------------------------------------------------------------------------------------

inline constexpr QLatin1String IM_TEXT_MESSAGE_TYPE{"TEXT"};
// SYSTEM_EVENT gets only a message type here, with no payload schema id or preview placeholder
// beside it, unlike the media types that follow.
inline constexpr QLatin1String IM_SYSTEM_EVENT_MESSAGE_TYPE{"SYSTEM_EVENT"};
// TEXT has a payload schema id but no bracketed placeholder; IMAGE, VOICE, STICKER and CARD each
// have a type, a schema id and a placeholder.
inline constexpr QLatin1String IM_TEXT_PAYLOAD_SCHEMA{"text.v1"};
inline constexpr QLatin1String IM_IMAGE_MESSAGE_TYPE{"IMAGE"};
inline constexpr QLatin1String IM_IMAGE_PAYLOAD_SCHEMA{"image.v1"};
// The bracketed placeholders are fixed preview texts for the non-text message types, one per type,
// and are distinct from any user-written text field.
inline constexpr QLatin1String IM_IMAGE_PREVIEW_PLACEHOLDER{"[image]"};
inline constexpr QLatin1String IM_VOICE_MESSAGE_TYPE{"VOICE"};
// The voice schema id starts with "text." even though VOICE is its own message type. A prefix test
// on "text" would also match voice payloads, so compare the whole id.
inline constexpr QLatin1String IM_VOICE_PAYLOAD_SCHEMA{"text.voice.v1"};
inline constexpr QLatin1String IM_VOICE_PREVIEW_PLACEHOLDER{"[voice]"};
inline constexpr QLatin1String IM_STICKER_MESSAGE_TYPE{"STICKER"};
inline constexpr QLatin1String IM_STICKER_PAYLOAD_SCHEMA{"sticker.v1"};
inline constexpr QLatin1String IM_STICKER_PREVIEW_PLACEHOLDER{"[sticker]"};
inline constexpr QLatin1String IM_CARD_MESSAGE_TYPE{"CARD"};
inline constexpr QLatin1String IM_CARD_PAYLOAD_SCHEMA{"kiwa.card.message.v1"};
inline constexpr QLatin1String IM_CARD_PREVIEW_PLACEHOLDER{"[card]"};
inline constexpr QLatin1String IM_LINK_PREVIEW_STATUS_OK{"OK"};
// The two per-user deletion kinds. Neither text appears among IM_MESSAGE_STATUSES, so they are not
// message display statuses.
inline constexpr QLatin1String IM_DELETED_KIND_DELETE_FOR_ME{"DELETE_FOR_ME"};
inline constexpr QLatin1String IM_DELETED_KIND_CLEAR_FOR_ME{"CLEAR_FOR_ME"};
// Upper bound on message ids in one delete-for-me batch. For example, 250 messages would need
// batches of 100, 100 and 50.
inline constexpr int IM_DELETE_FOR_ME_MAX_BATCH = 100;
// Upper bound for MediaMetadata width and height, whose allowed range is
// 1..CUSTOM_MEME_MAX_DIMENSION. A 600×400 image falls outside it, while 512×300 fits.
inline constexpr int CUSTOM_MEME_MAX_DIMENSION = 512;

// Named values of CardContent::type. That field is a plain QString, so a card whose type is none
// of these still fits the record.
inline constexpr QLatin1String CARD_TYPE_ONBOARDING_CHOICE_LIST{"onboarding.choice_list"};
inline constexpr QLatin1String CARD_TYPE_REMINDER_RECOMMENDATION{"reminder.recommendation"};
inline constexpr QLatin1String CARD_TYPE_METAPHYSICS_RANDOM_DRAW{"metaphysics.random_draw"};

// The array size is part of the type, so adding a scene means changing the 5 as well, or the
// initializer will not compile.
inline constexpr std::array<QLatin1String, 5> ATTACHMENT_SCENES{
    QLatin1String("message_image"), QLatin1String("message_audio"), QLatin1String("user_avatar"),
    QLatin1String("user_upload"), QLatin1String("onboarding")};

// Enumerations as the rule texts of their schemas.
inline constexpr const char* IM_CONVERSATION_TYPES =
    "DIRECT_AI|DIRECT_USER|GROUP|FEEDBACK"; // imConversationTypeSchema
// Rule text for ImParticipantItem::participantType. Unlike its neighbours, its comment names no
// schema.
inline constexpr const char* IM_PARTICIPANT_TYPES = "USER|AI_AGENT|SYSTEM";
inline constexpr const char* IM_MESSAGE_STATUSES =
    "NORMAL|EDITED|RECALLED|DELETED|REDACTED";                                // imMessageStatusSchema
inline constexpr const char* QUOTE_STATES = "AVAILABLE|RECALLED|UNAVAILABLE"; // quoteStateSchema
inline constexpr const char* MEDIA_KINDS = "STATIC_IMAGE|MOTION";             // mediaKindSchema
// Only WebP and GIF are allowed for sticker and custom meme media, so a PNG fits neither
// MediaMetadata::contentType nor a mediaType field.
inline constexpr const char* MEDIA_TYPES = "image/webp|image/gif";
// Values of ImStickerPayload::source. MemeCatalogItem::source admits only CUSTOM, and
// CustomMemeCatalogItem defaults to it.
inline constexpr const char* STICKER_SOURCES = "PRESET|CUSTOM";

// Expands to the toJson() declaration so that every record spells its serializer the same way. It
// is undefined after the last record and does not reach files that include this header.
#define KIWA_RECORD_JSON QJsonObject toJson() const;

// ---- Identity and spaces ---------------------------------------------------------------------------

struct MeProfile {
    QString userNo;
    std::optional<QString> kiwaNo, nickname, avatar;
    // A MeProfile built in code starts with nicknameConfirmed false until it is set.
    bool nicknameConfirmed = false;
    KIWA_RECORD_JSON
};
extern const Schema<MeProfile> meProfileSchema;

struct Person {
    // Every identifier of a Person is optional, so a Person can have no personNo. claimed starts
    // false.
    std::optional<QString> personNo, nickname, avatarId;
    bool claimed = false;
    KIWA_RECORD_JSON
};
extern const Schema<Person> personSchema;

struct AgentSummary {
    std::optional<QString> name, avatar, replyMode; // replyMode "FREE" (also when absent) or "MENTION_ONLY"
    KIWA_RECORD_JSON
};
extern const Schema<AgentSummary> agentSummarySchema;

struct SpaceConversationSummary {
    QString conversationId;
    std::optional<QString> title;
    // Counts and sequence numbers are held as double, the number type of QJsonValue, so a count of
    // 3 is stored as 3.0.
    std::optional<double> unreadCount;
    std::optional<QString> lastMessagePreview, lastMessageAt;
    KIWA_RECORD_JSON
};
extern const Schema<SpaceConversationSummary> spaceConversationSummarySchema;

struct SpaceCard {
    QString spaceNo;
    QString status; // "PENDING", "MATCHED", others passed through
    std::optional<QString> inviteCode;
    // myPerson is held by value rather than as an optional. partners is a plain list and stays
    // empty when there are none.
    Person myPerson;
    QList<Person> partners;
    // The group and direct-AI conversation summaries are separate optionals, so either can be
    // absent on its own.
    std::optional<SpaceConversationSummary> group, directAi;
    std::optional<AgentSummary> agent;
    std::optional<QString> createdAt;
    std::optional<bool> archived;
    KIWA_RECORD_JSON
};
extern const Schema<SpaceCard> spaceCardSchema;

// ---- Conversations and groups ----------------------------------------------------------------------

struct ImInboxItem {
    QString conversationId;
    QString conversationType; // IM_CONVERSATION_TYPES
    std::optional<QString> title;
    std::optional<double> lastMessageSeq;
    std::optional<QString> lastMessageId, lastMessagePreview;
    std::optional<double> unreadCount;
    std::optional<bool> pinned, archived;
    std::optional<QString> updatedAt;
    KIWA_RECORD_JSON
};
extern const Schema<ImInboxItem> imInboxItemSchema;

struct ImParticipantItem {
    QString participantId;
    QString participantType; // IM_PARTICIPANT_TYPES
    std::optional<QString> role, displayName, personNo, avatar;
    KIWA_RECORD_JSON
};
extern const Schema<ImParticipantItem> imParticipantItemSchema;

struct ImParticipantList {
    // The current user's entry in participants is the one whose participantId equals
    // myParticipantId.
    QString myParticipantId;
    QList<ImParticipantItem> participants;
    KIWA_RECORD_JSON
};
extern const Schema<ImParticipantList> imParticipantListSchema;

struct ImEndpointUpsertResponse {
    QString endpointId;
    std::optional<QString> status, serverTime;
    KIWA_RECORD_JSON
};
extern const Schema<ImEndpointUpsertResponse> imEndpointUpsertResponseSchema;

// Sent to register this install's sending endpoint.
struct EndpointDeviceInfo {
    // clientType starts as WEB, so an EndpointDeviceInfo built in code carries WEB unless it is
    // reassigned.
    QString clientType = QStringLiteral("WEB");
    QString installId;
    QString deviceFingerprint;
    KIWA_RECORD_JSON
};
extern const Schema<EndpointDeviceInfo> endpointDeviceInfoSchema;

struct CreateGroupResponse {
    QString conversationId;
    std::optional<QString> accountNo, accountUuid, displayName, creatorUserNo;
    // creatorParticipantId is a plain QString, while agentParticipantId is optional.
    QString creatorParticipantId;
    std::optional<QString> agentParticipantId;
    KIWA_RECORD_JSON
};
extern const Schema<CreateGroupResponse> createGroupResponseSchema;

struct GroupDisplayNameResult {
    QString displayName;
    KIWA_RECORD_JSON
};
using GroupMemberRenameResult = GroupDisplayNameResult;
using UpdateGroupResult = GroupDisplayNameResult;
// One struct serves both the member-rename result and the group-update result. The two aliases and
// the two schema objects keep the call sites apart while sharing the fields.
extern const Schema<GroupDisplayNameResult> groupMemberRenameResultSchema;
extern const Schema<GroupDisplayNameResult> updateGroupResultSchema;

struct InviteLink {
    QString inviteCode;
    std::optional<QString> inviteUrl;
    KIWA_RECORD_JSON
};
extern const Schema<InviteLink> inviteLinkSchema;

struct InvitePreview {
    QString inviteCode;
    std::optional<QString> displayName;
    std::optional<qint64> memberCount; // >= 0
    KIWA_RECORD_JSON
};
extern const Schema<InvitePreview> invitePreviewSchema;

struct InviteJoinResult {
    QString accountNo;
    std::optional<QString> accountUuid;
    QString conversationId;
    std::optional<QString> displayName, participantId;
    std::optional<bool> alreadyMember;
    KIWA_RECORD_JSON
};
using LinkClaimResult = InviteJoinResult;
// InviteJoinResult also types link-claim results through the LinkClaimResult alias, with its own
// schema object for each use.
extern const Schema<InviteJoinResult> inviteJoinResultSchema;
extern const Schema<InviteJoinResult> linkClaimResultSchema;

// The preview of a claim link.
struct LinkPreview {
    std::optional<QString> groupName, aiName;
    std::optional<qint64> memberCount; // >= 0
    KIWA_RECORD_JSON
};
extern const Schema<LinkPreview> linkPreviewSchema;

struct PendingLink {
    QString userNo;
    std::optional<QString> nickname;
    QString linkUrl;
    KIWA_RECORD_JSON
};
extern const Schema<PendingLink> pendingLinkSchema;

struct PendingLinkList {
    // The items list is itself optional, so an absent list stays distinguishable from an empty
    // one.
    std::optional<QList<PendingLink>> items;
    KIWA_RECORD_JSON
};
extern const Schema<PendingLinkList> pendingLinkListSchema;

// ---- Messages --------------------------------------------------------------------------------------

// The image of an IMAGE payload and of a quoted message (imImagePayloadSchema).
struct ImImagePayload {
    QString url; // non-empty
    std::optional<QString> objectKey;
    std::optional<double> width, height; // > 0
    KIWA_RECORD_JSON
};
extern const Schema<ImImagePayload> imImagePayloadSchema;

struct ImQuotedMessage {
    QString messageId;
    std::optional<double> conversationSeq;
    std::optional<QString> senderParticipantId, senderDisplayName, messageType;
    std::optional<QString> sourceDisplayStatus; // IM_MESSAGE_STATUSES
    QString quoteState;                         // QUOTE_STATES
    std::optional<QString> contentPreview;
    std::optional<ImImagePayload> image;
    KIWA_RECORD_JSON
};
extern const Schema<ImQuotedMessage> imQuotedMessageSchema;

struct ImMessage {
    QString messageId;
    QString conversationId;
    double conversationSeq = 0; // the sort key; consecutive per conversation
    std::optional<QString> senderParticipantId, senderEndpointId;
    // messageType is a plain QString compared against the IM_*_MESSAGE_TYPE texts above, not an
    // enum.
    QString messageType;
    std::optional<double> currentVersion;
    std::optional<QString> displayStatus;
    // displayPayload stays a raw JSON object whose shape depends on messageType. For example, an
    // IMAGE message's payload fits ImImagePayload.
    std::optional<QJsonObject> displayPayload;
    std::optional<QString> displayTextPreview;
    // Message timestamps: texts as sent, epoch seconds converted to ISO text.
    std::optional<QString> serverReceivedAt, editedAt, recalledAt;
    std::optional<bool> deduplicated;
    // quotedMessageId alone names the quoted message, and quotedMessage carries a snapshot of it
    // when present. The snapshot has its own quoteState, so a recalled source can still be shown
    // as such.
    std::optional<QString> quotedMessageId;
    std::optional<ImQuotedMessage> quotedMessage;
    KIWA_RECORD_JSON
};
extern const Schema<ImMessage> imMessageSchema;

struct ImMessagePage {
    QList<ImMessage> items;
    // Both paging fields are optional, so a caller must handle their absence separately from an
    // empty cursor or a false hasMore.
    std::optional<QString> nextCursor;
    std::optional<bool> hasMore;
    KIWA_RECORD_JSON
};
extern const Schema<ImMessagePage> imMessagePageSchema;

struct ImMessageAroundPage {
    QList<ImMessage> items;
    // A page around a target message reports whether more messages exist on each side separately,
    // instead of using a single cursor.
    std::optional<bool> hasMoreBefore, hasMoreAfter;
    KIWA_RECORD_JSON
};
extern const Schema<ImMessageAroundPage> imMessageAroundPageSchema;

// A list of messages in the order of the request's items.
extern const ListSchema<ImMessage> imMessageBatchResponseSchema;

struct ImVoicePayload {
    QString url; // non-empty
    std::optional<QString> objectKey;
    std::optional<double> durationMs; // > 0; numeric text is converted
    std::optional<QString> transcript;
    KIWA_RECORD_JSON
};
extern const Schema<ImVoicePayload> imVoicePayloadSchema;

struct ImStickerPayload {
    QString source;        // STICKER_SOURCES
    // memeId starts at 0, which the > 0 rule rejects. A default-built payload does not satisfy
    // that rule until memeId is set.
    qint64 memeId = 0;     // > 0
    QString filename, url; // non-empty
    std::optional<QString> description;
    std::optional<QString> mediaKind; // MEDIA_KINDS
    std::optional<QString> mediaType; // MEDIA_TYPES
    std::optional<qint64> durationMs; // > 0
    KIWA_RECORD_JSON
};
extern const Schema<ImStickerPayload> imStickerPayloadSchema;

struct ImLinkPreview {
    QString url, host; // non-empty
    QString status;    // shown only when IM_LINK_PREVIEW_STATUS_OK
    std::optional<QString> title, description, fetchedAt;
    KIWA_RECORD_JSON
};
extern const Schema<ImLinkPreview> imLinkPreviewSchema;

struct ImVoiceTranscript {
    std::optional<QString> text;
    KIWA_RECORD_JSON
};
extern const Schema<ImVoiceTranscript> imVoiceTranscriptSchema;

struct ImDeleteForMeResponse {
    // The list is optional, so an absent list and an empty list of deleted ids are different
    // cases.
    std::optional<QStringList> deletedMessageIds;
    KIWA_RECORD_JSON
};
extern const Schema<ImDeleteForMeResponse> imDeleteForMeResponseSchema;

struct ImConversationClearResponse {
    std::optional<double> clearedBeforeSeq;
    KIWA_RECORD_JSON
};
extern const Schema<ImConversationClearResponse> imConversationClearResponseSchema;

struct ImLinkCheckRequest {
    QString url;
    std::optional<QString> messageId; // may be absent, never null
    KIWA_RECORD_JSON
};
extern const Schema<ImLinkCheckRequest> imLinkCheckRequestSchema;

struct ImLinkCheckResponse {
    // allow starts false, so an ImLinkCheckResponse built in code denies the link until it is set.
    bool allow = false;
    KIWA_RECORD_JSON
};
extern const Schema<ImLinkCheckResponse> imLinkCheckResponseSchema;

// ---- Stickers --------------------------------------------------------------------------------------

struct MemeCatalogItem {
    qint64 id = 0;                    // > 0
    QString filename, url;            // non-empty
    std::optional<QString> source;    // only "CUSTOM"
    std::optional<QString> mediaKind; // MEDIA_KINDS
    std::optional<QString> mediaType; // MEDIA_TYPES
    std::optional<qint64> durationMs; // > 0
    std::optional<QString> cacheKey;  // non-empty
    KIWA_RECORD_JSON
};
extern const Schema<MemeCatalogItem> memeCatalogItemSchema;

struct MemeCatalogGroup {
    qint64 id = 0; // > 0
    QString name;
    std::optional<QString> iconUrl;
    std::optional<bool> custom; // the user's own sticker group
    QList<MemeCatalogItem> memes;
    KIWA_RECORD_JSON
};
extern const Schema<MemeCatalogGroup> memeCatalogGroupSchema;
extern const ListSchema<MemeCatalogGroup> memeCatalogSchema;

struct CustomMemeCatalogItem {
    qint64 id = 0; // > 0
    // Unlike MemeCatalogItem, every field here except durationMs is a plain value rather than an
    // optional, and source starts as CUSTOM.
    QString source = QStringLiteral("CUSTOM");
    QString filename;
    QString mediaKind, mediaType;
    QString url;
    std::optional<qint64> durationMs;
    QString cacheKey;
    KIWA_RECORD_JSON
};
extern const Schema<CustomMemeCatalogItem> customMemeCatalogItemSchema;

struct MediaMetadata {
    QString contentType;                                     // MEDIA_TYPES
    qint64 size = 0;                                         // bytes, > 0
    QString sha256;                                          // 64 lower-case hex digits
    qint64 width = 0, height = 0;                            // 1..CUSTOM_MEME_MAX_DIMENSION
    std::optional<qint64> frameCount, frameRate, durationMs; // > 0
    KIWA_RECORD_JSON
};
extern const Schema<MediaMetadata> mediaMetadataSchema;

struct UploadSessionRequest {
    QString clientRequestId; // non-empty, at most 128
    QString mediaKind;       // MEDIA_KINDS
    MediaMetadata media;
    KIWA_RECORD_JSON
};
extern const Schema<UploadSessionRequest> uploadSessionRequestSchema;

struct UploadSignature {
    QString url;    // non-empty
    QString method; // exactly "PUT"
    // Header name to value. QMap keeps its keys sorted, so iteration follows header-name order,
    // not wire order.
    QMap<QString, QString> headers;
    KIWA_RECORD_JSON
};
extern const Schema<UploadSignature> uploadSignatureSchema;

struct UploadSessionResponse {
    QString sessionId; // non-empty
    // Holds one signed upload per key. Lookup and iteration go through QMap, so the order is by
    // key.
    QMap<QString, UploadSignature> signatures;
    QString expiresAt;
    KIWA_RECORD_JSON
};
extern const Schema<UploadSessionResponse> uploadSessionResponseSchema;

struct CloneCustomMemeRequest {
    qint64 sourceMemeId = 0; // > 0
    KIWA_RECORD_JSON
};
extern const Schema<CloneCustomMemeRequest> cloneCustomMemeRequestSchema;

// ---- Card messages (open records) ------------------------------------------------------------------

struct CardContent {
    QString type; // CARD_TYPE_*
    // version is kept as a raw QJsonValue, so it can hold a number or a text without conversion.
    std::optional<QJsonValue> version;
    std::optional<QString> locale;
    std::optional<QJsonObject> data, meta;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<CardContent> cardContentSchema;

struct CardMessagePayload {
    QString schema; // exactly IM_CARD_PAYLOAD_SCHEMA
    // cardInstanceId and fallbackText are optional, while card is held by value and so is always
    // present in the struct.
    std::optional<QString> cardInstanceId;
    std::optional<QString> fallbackText; // shown where the card cannot be
    CardContent card;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<CardMessagePayload> cardMessagePayloadSchema;

struct CardAction {
    QString type;
    QJsonObject extra; // the action's payload and the rest
    KIWA_RECORD_JSON
};
extern const Schema<CardAction> cardActionSchema;

struct CardChoiceItem {
    QString id;
    std::optional<QString> icon;
    QString title;
    std::optional<QString> subtitle;
    // A choice item without an action still fits; when an action is present, its type selects a
    // CardKnownAction kind.
    std::optional<CardAction> action;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<CardChoiceItem> cardChoiceItemSchema;

struct CardHeroImage {
    QString url;
    std::optional<QString> aspectRatio; // text, e.g. "16:9"
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<CardHeroImage> cardHeroImageSchema;

struct CardTicketMember {
    QString name;
    std::optional<QString> avatarKey;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<CardTicketMember> cardTicketMemberSchema;

struct CardTicketCode {
    QString value;
    std::optional<bool> voided;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<CardTicketCode> cardTicketCodeSchema;

struct CardTicket {
    std::optional<QString> statusText;
    // members is an optional list, so an absent member list differs from an empty one.
    std::optional<QList<CardTicketMember>> members;
    std::optional<QString> foundedAt;
    std::optional<CardTicketCode> code;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<CardTicket> cardTicketSchema;

struct CardChoiceListData {
    std::optional<QString> badge;
    std::optional<CardHeroImage> heroImage;
    std::optional<QString> overline, title, description;
    std::optional<QList<CardChoiceItem>> items;
    std::optional<QString> footerHint;
    std::optional<CardTicket> ticket;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<CardChoiceListData> cardChoiceListDataSchema;

// A known card action, chosen by `type`: "newPage" (payload.link), "showImage" (payload.imageUrl),
// "say" (payload.text); the value is non-empty and trimmed.
struct CardKnownAction {
    enum class Kind { NewPage, ShowImage, Say };
    // A default-built action reads as NewPage. This struct declares no toJson() and has no schema
    // object, unlike the records around it.
    Kind kind = Kind::NewPage;
    QString type;
    QString value;       // the link, image URL or text
    QJsonObject payload; // the whole (open) payload
};

struct MetaphysicsDrawInput {
    QString type; // "qian", "tarot", others
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<MetaphysicsDrawInput> metaphysicsDrawInputSchema;

struct MetaphysicsDrawResult {
    // result is held as a raw JSON array instead of a typed list. QianDrawEntry and TarotDrawEntry
    // below are typed records for single entries.
    std::optional<QJsonArray> result;
    std::optional<QString> method, description;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<MetaphysicsDrawResult> metaphysicsDrawResultSchema;

struct MetaphysicsDrawCardData {
    std::optional<QString> direction;
    // input and result are held by value, so a MetaphysicsDrawCardData always has both, while
    // direction is optional.
    MetaphysicsDrawInput input;
    MetaphysicsDrawResult result;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<MetaphysicsDrawCardData> metaphysicsDrawCardDataSchema;

struct QianDrawEntry {
    // number starts at 0; this record gives it no range rule.
    qint64 number = 0;
    QString heading, level;
    std::optional<QString> story;
    QString poem;
    QMap<QString, QString> sections; // empty when absent
    std::optional<QJsonObject> source;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<QianDrawEntry> qianDrawEntrySchema;

struct TarotDrawEntry {
    std::optional<QString> position;
    QString id, name, orientation;
    std::optional<QString> description, upright, reversed, meaning;
    // keywords is a plain QStringList, so an absent list and an empty one look the same.
    QStringList keywords; // empty when absent
    // source_refs keeps its snake_case wire name, unlike the camelCase fields of the other
    // records.
    std::optional<QJsonObject> source_refs;
    QJsonObject extra;
    KIWA_RECORD_JSON
};
extern const Schema<TarotDrawEntry> tarotDrawEntrySchema;

// ---- Uploads ---------------------------------------------------------------------------------------

struct UploadSignatureResponse {
    QString host, objectKey, policy, signature, accessKeyId; // non-empty
    std::optional<QString> signUrl;                          // where the uploaded object can be read
    KIWA_RECORD_JSON
};
extern const Schema<UploadSignatureResponse> uploadSignatureResponseSchema;

#undef KIWA_RECORD_JSON

} // namespace kiwa::core
