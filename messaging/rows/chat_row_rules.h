#pragma once

// The rules that decide how a chat row looks and what it offers, kept apart from the list model and
// the QML so each can be checked on its own: time dividers, bubble and thumbnail sizes, voice widths,
// mentions, quote previews, who may recall, when an agent text needs the full width, the size class a
// recycled row falls in, and the action menu's entries, layout and placement.

#include "core/records.h"
#include "messaging/conversations/conversation_rules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::messaging {

inline constexpr qint64 TIME_DIVIDER_GAP_MS = 300000;
inline constexpr int IMAGE_BUBBLE_MAX_W = 200;
inline constexpr int IMAGE_BUBBLE_MAX_H = 280;
inline constexpr int IMAGE_BUBBLE_MIN_EDGE = 72;
inline constexpr int IMAGE_BUBBLE_FALLBACK = 160;
inline constexpr int VOICE_BUBBLE_MIN_W = 90;
inline constexpr int VOICE_BUBBLE_MAX_W = 216;
inline constexpr qint64 VOICE_BUBBLE_WIDTH_CAP_MS = 60000;
inline constexpr qint64 VOICE_LOAD_TIMEOUT_MS = 8000;
inline constexpr int NEAR_BOTTOM_DISTANCE = 80;
inline constexpr qint64 JUMP_HIGHLIGHT_MS = 1600;
inline constexpr qint64 RECALL_WINDOW_MS = 120000;

struct BubbleSize {
    int width = 0;
    int height = 0;
    bool operator==(const BubbleSize&) const = default;
};

// True without a previous time, or when more than `gapMs` passed since it.
bool shouldShowTimeDivider(std::optional<qint64> previousMs, qint64 timeMs,
                           qint64 gapMs = TIME_DIVIDER_GAP_MS);

// Fitted into 200 × 280 (scaled up as well as down), each edge at least 72; 160 × 160 when unknown.
BubbleSize computeBubbleSize(std::optional<double> width, std::optional<double> height);
// 90 + 126 × min(1, duration / 60 s), rounded; 90 when unknown.
int voiceBubbleWidth(std::optional<double> durationMs);
// "m:ss", seconds rounded up.
QString formatVoiceDuration(double durationMs);
// 64 high, width round(64 × w / h) clamped to 40–120; 64 × 64 without dimensions.
BubbleSize quotedThumbSize(std::optional<double> width, std::optional<double> height);

// The name a participant goes by in rows, recall notices and mention labels (null: unknown sender).
QString participantDisplayName(const core::ImParticipantItem* participant, const core::TextLookup& translate);

struct TextSegment {
    QString text;
    bool mention = false;
    bool operator==(const TextSegment&) const = default;
};
// Splits at "@label" / "＠label", longest labels first; one plain segment when nothing can match.
QList<TextSegment> splitMentions(const QString& text, const QStringList& labels);
// The display names of the USER and AI_AGENT participants, each once.
QStringList collectMentionLabels(const QList<core::ImParticipantItem>& participants,
                                 const core::TextLookup& translate);

// "RECALLED", "UNAVAILABLE" or "AVAILABLE".
QString quoteStateFromDisplayStatus(const std::optional<QString>& displayStatus);
// The line a quote block shows after the sender's name.
QString resolveQuotePreview(const core::ImQuotedMessage& quote, const core::TextLookup& translate);
// The image of an IMAGE quote that can still be shown.
std::optional<core::ImImagePayload> quotedImageOf(const core::ImQuotedMessage& quote);

// The user's own message, still "NORMAL" or "EDITED", of a recallable type, at most 2 minutes old.
bool canRecallMessage(const core::ImMessage& message, const QString& myParticipantId, qint64 nowMs);
// What "Copy" puts on the clipboard: TEXT messages only, their non-empty row text.
std::optional<QString> resolveMessageCopyText(const QString& messageType, const QString& rowText);

// A line that starts a list, heading, quote, fence or table: the agent's bubble then takes the full width.
bool hasBlockMarkdown(const QString& text);

// The size class of a row for recycling ("divider", "system", "card", "sticker", "voice",
// "img-tall"/"img-wide", "lp-N"/"lp-xl", "txt-N"/"txt-8"/"txt-xl").
struct RowSizeInput {
    QString kind; // "divider", "system" or "message"
    QString messageType;
    std::optional<double> imageWidth, imageHeight; // image rows
    bool isCard = false, isSticker = false, isVoice = false, isImage = false;
    QString text;
    bool hasQuote = false;
    bool showsName = false;
    bool hasLinkPreview = false;
};
QString chatRowSizeBucket(const RowSizeInput& row);

// ---- The action menu ------------------------------------------------------------------------------

struct MessageMenuTarget {
    bool systemRow = false;
    std::optional<QString> copyText;
    bool mayQuote = false;
    bool mayRecall = false;
    QString voiceToText; // "" (not a voice message / loading), "show" or "hide"
    bool mayAddCustomSticker = false;
};
// The entries' text keys in menu order ("chat.actionCopy", "chat.voiceToText", ...).
QStringList messageMenuEntries(const MessageMenuTarget& target);
// Up to four in one row; more split in two, the first holding half rounded up.
QList<QStringList> messageMenuRows(const QStringList& entries);
// Width of one entry for its label: 6 per Latin-1 character, 3.5 per space, 11 otherwise, + 10,
// rounded up, within [54 (76 for the hide-text entry), 96].
int messageMenuEntryWidth(const QString& label, bool isHideTextEntry = false);
inline constexpr int MESSAGE_MENU_ROW_HEIGHT = 46;

struct MenuRect {
    double x = 0, y = 0, width = 0, height = 0;
};
struct MenuPlacement {
    double x = 0, y = 0;
    bool above = true;
    double pointerX = 0; // relative to the menu's left edge
    bool operator==(const MenuPlacement&) const = default;
};
// Centred on the bubble, clamped to the screen; above it when that fits under the top margin.
MenuPlacement computeMessageActionMenuPosition(const MenuRect& bubble, double menuWidth, double menuHeight,
                                               double screenWidth, double screenHeight, double insetTop = 0,
                                               double insetBottom = 0);

} // namespace kiwa::messaging
