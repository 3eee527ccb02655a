#pragma once

// The agent's card messages as the chat draws them. A CARD message's payload becomes one card model
// (a map the card views only lay out), or nothing, when the chat shows the message's text instead:
//
//   variant "choiceList"        the island boarding pass: description, items, members, founding date,
//                               code and footer
//   variant "reminderRecommend" reminder suggestions the user adopts with one tap
//   variant "metaphysicsQian"   a fortune stick: number, level pill, poem
//   variant "metaphysicsTarot"  one or more tarot cards with their faces, labels and orientation
//
// Every text a card shows is decided here (dates, labels, the poem's lines, whether an item can be
// tapped), as are the in-app pages a card may open.

#include "core/records.h"
#include "core/text_lookup.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace kiwa::messaging {

inline constexpr QLatin1String CARD_CHOICE_LIST{"choiceList"};
inline constexpr QLatin1String CARD_REMINDER_RECOMMEND{"reminderRecommend"};
inline constexpr QLatin1String CARD_QIAN{"metaphysicsQian"};
inline constexpr QLatin1String CARD_TAROT{"metaphysicsTarot"};

// The in-app pages a card's "newPage" item may open.
inline const QStringList NEW_PAGE_ROUTE_WHITELIST{QStringLiteral("/add-friends"), QStringLiteral("/nbti")};

// A card link as an in-app address: "kiwa://x" is "/x", "/x" stays, anything else is refused; the
// path (no query, fragment or trailing slashes) must be whitelisted. `spaceNo` (when known) and
// `conversationId` are appended unless the link already has them.
std::optional<QString> resolveNewPageHref(const QString& link, const QString& spaceNo,
                                          const QString& conversationId);

// Whether a card item can be tapped: a known action, and for "newPage" a link to an allowed page.
bool isCardItemEnabled(const std::optional<core::CardAction>& action);

// The founding date under the members: in en-US a "YYYY-MM-DD…" date reads "Mar 5, 2024"; otherwise
// every "-" becomes ".".
QString formatFoundedDate(const QString& foundedAt, const QString& locale);

// The label above a card of a spread: its own position, else Past, Present, then Future.
QString tarotSlotLabel(int index, const std::optional<QString>& position, const core::TextLookup& translate);

// The poem of a fortune stick, one line per piece, trailing punctuation removed.
QString qianPoemText(const QString& poem);

// The embedded face of a tarot card id ("" when the deck has no such card).
QString tarotFaceUrl(const QString& id);

struct CardModelContext {
    QList<core::ImParticipantItem> participants;
    QString messageId;
    QString locale = QStringLiteral("zh-CN");
    core::TextLookup translate;
};

// The card model of a message, or an empty map when it is not a card the chat can draw.
QVariantMap buildCardModel(const core::ImMessage& message, const CardModelContext& context);

} // namespace kiwa::messaging
