/*
 * Turns a CARD message into a flat map that the card views lay out, or into an empty map so that
 * the chat shows the message's text instead. buildCardModel parses the payload and picks a builder
 * by card type. Random draws go to drawModel, which tries a fortune stick first and then tarot.
 * Both choice-list types go to choiceModel and differ only in the "variant" it stamps afterwards.
 * Any failed parse or empty result ends in an empty map. The free helpers decide which links and
 * items can be tapped and format dates, slot labels, poems and tarot faces. The only state is the
 * deck of tarot ids, built once.
 */
#include "messaging/cards/card_model.h"

#include "core/message_payload.h"
#include "messaging/rows/chat_row_rules.h"

#include <QDate>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <array>

namespace kiwa::messaging {

namespace {

// With no lookup set, the key itself comes back, so a missing translator shows keys rather than
// blank text.
QString tr(const core::TextLookup& translate, const char* key, const QVariantMap& params = {}) {
    return translate ? translate(QLatin1String(key), params) : QLatin1String(key);
}

// An absent value and a value made only of whitespace both become "", so callers need only one
// isEmpty() test.
QString text(const std::optional<QString>& value) {
    return value.value_or(QString()).trimmed();
}

// The 78 faces of the deck: the major arcana by number and name, the minor ones by suit and rank.
const QStringList& tarotIds() {
    // Built on the first call as a function-local static, and reused after that. The 22 majors are
    // numbered from their array index, zero-padded to two digits: index 0 gives "major_00_fool"
    // and index 21 gives "major_21_world". Four suits times 14 ranks add 56 minor ids such as
    // "cups_ace", for 78 in all.
    static const QStringList ids = [] {
        static constexpr std::array<const char*, 22> majors{
            "fool",       "magician", "high_priestess", "empress", "emperor", "hierophant",
            "lovers",     "chariot",  "strength",       "hermit",  "wheel",   "justice",
            "hanged_man", "death",    "temperance",     "devil",   "tower",   "star",
            "moon",       "sun",      "judgement",      "world"};
        static constexpr std::array<const char*, 14> ranks{"ace",  "two",    "three", "four", "five",
                                                           "six",  "seven",  "eight", "nine", "ten",
                                                           "page", "knight", "queen", "king"};
        QStringList all;
        for (int i = 0; i < int(majors.size()); ++i)
            all << QStringLiteral("major_%1_%2")
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .arg(QLatin1String(majors[i]));
        for (const char* suit : {"wands", "cups", "swords", "pentacles"})
            for (const char* rank : ranks)
                all << QLatin1String(suit) + u'_' + QLatin1String(rank);
        return all;
    }();
    return ids;
}

// The action is resolved here only to expose its type; "actionType" is "" for an unknown action.
// "enabled" resolves it again through isCardItemEnabled. The raw action JSON is passed on as it
// stands.
QVariantMap itemMap(const core::CardChoiceItem& item) {
    const auto known = item.action ? core::resolveCardAction(*item.action) : std::nullopt;
    return {{QStringLiteral("id"), item.id},
            {QStringLiteral("icon"), text(item.icon)},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("subtitle"), text(item.subtitle)},
            {QStringLiteral("enabled"), isCardItemEnabled(item.action)},
            {QStringLiteral("actionType"), known ? known->type : QString()},
            {QStringLiteral("action"), item.action ? item.action->toJson().toVariantMap() : QVariantMap()}};
}

// Ticket members keep their names and take their own avatar, else the avatar of the person of that
// name; without ticket members, everyone (not the agent) in the chat.
QVariantList membersOf(const core::CardChoiceListData& data, const CardModelContext& context) {
    // Only participants of type "USER" count, so the agent never appears. A ticket that is present
    // with an empty member list returns an empty list and does not fall back to the chat's people.
    QVariantList members;
    auto person = [](const QString& name, const QString& avatar) {
        return QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("avatarKey"), avatar}};
    };
    const auto ticketMembers = data.ticket ? data.ticket->members : std::nullopt;
    if (ticketMembers) {
        for (const core::CardTicketMember& m : *ticketMembers) {
            QString avatar = text(m.avatarKey);
            // The isEmpty() test means a member's own avatar key is never replaced, and the first
            // USER whose display name matches wins. The match is on the displayed name
            // (participantDisplayName), not on an id.
            for (const auto& p : context.participants)
                if (avatar.isEmpty() && p.participantType == QLatin1String("USER") &&
                    participantDisplayName(&p, context.translate) == m.name)
                    avatar = p.avatar.value_or(QString());
            members << person(m.name, avatar);
        }
        return members;
    }
    for (const auto& p : context.participants)
        if (p.participantType == QLatin1String("USER"))
            members << person(participantDisplayName(&p, context.translate), p.avatar.value_or(QString()));
    return members;
}

// A missing item list gives an empty "items". Only the first two members are kept, and their names
// are joined with " × ", for example "Juno × Mika".
QVariantMap choiceModel(const core::CardChoiceListData& data, const CardModelContext& context) {
    QVariantList items;
    for (const auto& item : data.items.value_or(QList<core::CardChoiceItem>()))
        items << itemMap(item);
    const QVariantList members = membersOf(data, context);
    QStringList names;
    for (int i = 0; i < std::min<qsizetype>(2, members.size()); ++i)
        names << members[i].toMap().value(QStringLiteral("name")).toString();
    // The date is empty when there is no ticket or no foundedAt. Otherwise it is the translated
    // prefix followed by formatFoundedDate, for example "Since Mar 5, 2024".
    const QString founded = data.ticket ? text(data.ticket->foundedAt) : QString();
    QVariantMap model{{QStringLiteral("title"), text(data.title)},
                      {QStringLiteral("description"), text(data.description)},
                      {QStringLiteral("items"), items},
                      {QStringLiteral("members"), members.mid(0, 2)},
                      {QStringLiteral("names"), names.join(QStringLiteral(" × "))},
                      {QStringLiteral("footerHint"), text(data.footerHint)}};
    model.insert(QStringLiteral("founded"), founded.isEmpty()
                                                ? QString()
                                                : tr(context.translate, "chat.card.foundedPrefix") +
                                                      formatFoundedDate(founded, context.locale));
    // "codeVoided" is true when a code exists and voided is anything but an explicit false: absent
    // gives true, true gives true, false gives false. With no code at all it is false.
    const auto code = data.ticket ? data.ticket->code : std::nullopt;
    model.insert(QStringLiteral("code"), code ? code->value : QString());
    // Only a code the service says is still good reads as unused.
    model.insert(QStringLiteral("codeVoided"), code && code->voided != std::optional<bool>(false));
    return model;
}

// A card gets a slot label only when it is part of a spread. A single card gets "". Keywords are
// joined with "、".
QVariantMap tarotCard(const core::TarotDrawEntry& entry, int index, bool spread,
                      const core::TextLookup& translate) {
    return {{QStringLiteral("id"), entry.id},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("orientation"), entry.orientation},
            {QStringLiteral("reversed"), core::tarotIsReversed(entry.orientation)},
            {QStringLiteral("label"), spread ? tarotSlotLabel(index, entry.position, translate) : QString()},
            {QStringLiteral("keywords"), entry.keywords.join(QStringLiteral("、"))},
            {QStringLiteral("face"), tarotFaceUrl(entry.id)}};
}

// The colour family of a fortune stick's level: lucky lots glow, unlucky ones are muted.
QString qianLevelTone(const QString& level) {
    // The low markers are checked before the high ones, so a level that holds markers from both
    // sets reads "low". A level with none of them reads "mid". The English words are matched
    // case-insensitively.
    if (level.contains(QStringLiteral("下")) || level.contains(QStringLiteral("凶")) ||
        level.contains(QLatin1String("bad"), Qt::CaseInsensitive))
        return QStringLiteral("low");
    if (level.contains(QStringLiteral("上")) || level.contains(QStringLiteral("吉")) ||
        level.contains(QLatin1String("good"), Qt::CaseInsensitive))
        return QStringLiteral("high");
    return QStringLiteral("mid");
}

// When qianFromDrawCard yields nothing, only an input of type "tarot" goes on. Any other type, and
// a tarot draw with no usable entries, give an empty map, which buildCardModel then turns into a
// text row.
QVariantMap drawModel(const core::MetaphysicsDrawCardData& draw, const CardModelContext& context) {
    const QString direction = text(draw.direction);
    if (const auto qian = core::qianFromDrawCard(draw)) {
        // "levelText" puts the direction in front of the level when there is one, for example "事业
        // · 上上签". Without a direction it is the level alone.
        return {{QStringLiteral("variant"), QString(CARD_QIAN)},
                {QStringLiteral("direction"), direction},
                {QStringLiteral("numberText"), tr(context.translate, "divination.qian.numberLabel",
                                                  {{QStringLiteral("number"), qian->number}})},
                {QStringLiteral("level"), qian->level},
                {QStringLiteral("levelText"),
                 direction.isEmpty() ? qian->level : direction + QStringLiteral(" · ") + qian->level},
                {QStringLiteral("levelTone"), qianLevelTone(qian->level)},
                {QStringLiteral("heading"), qian->heading},
                {QStringLiteral("poem"), qianPoemText(qian->poem)}};
    }
    if (draw.input.type != QLatin1String("tarot"))
        return {};
    const auto entries = core::tarotFromDrawCard(draw);
    if (!entries || entries->isEmpty())
        return {};
    QVariantList cards;
    // The index picks the default slot label, and more than one entry marks the draw as a spread.
    for (int i = 0; i < entries->size(); ++i)
        cards << tarotCard(entries->at(i), i, entries->size() > 1, context.translate);
    // With a direction the heading is the "chatBrow" text with that direction as a parameter.
    // Without one it is the plain tarot title.
    return {{QStringLiteral("variant"), QString(CARD_TAROT)},
            {QStringLiteral("direction"), direction},
            {QStringLiteral("heading"), direction.isEmpty()
                                            ? tr(context.translate, "divination.tarot.title")
                                            : tr(context.translate, "divination.tarot.chatBrow",
                                                 {{QStringLiteral("direction"), direction}})},
            {QStringLiteral("cards"), cards}};
}

} // namespace

std::optional<QString> resolveNewPageHref(const QString& link, const QString& spaceNo,
                                          const QString& conversationId) {
    const QString trimmedLink = link.trimmed();
    QString address;
    if (trimmedLink.startsWith(QLatin1String("kiwa://")))
        address = u'/' + trimmedLink.mid(7).remove(QRegularExpression(QStringLiteral("^/+")));
    else if (trimmedLink.startsWith(u'/'))
        address = trimmedLink;
    else
        return std::nullopt;
    // The fixed scheme and host only let QUrl split the path from the query and the fragment. They
    // never reach the result.
    const QUrl url(QStringLiteral("kiwa-app://app") + address);
    if (!url.isValid())
        return std::nullopt;
    QString path = url.path();
    // Trailing slashes are dropped before the lookup, so "/nbti/" matches "/nbti". A bare "/"
    // becomes "/", which is not listed and so is refused. Matching is exact, so "/add-friends-now"
    // is refused.
    while (path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (!NEW_PAGE_ROUTE_WHITELIST.contains(path))
        return std::nullopt;
    const QUrlQuery present(url);
    QString queryText = url.query(QUrl::FullyEncoded);
    // A parameter is added only when it has a value and the link does not already carry it. A
    // link's own "spaceNo" or "conversationId" therefore wins. Values are percent-encoded, so "S
    // 1" becomes "S%201" and "c/1" becomes "c%2F1".
    auto append = [&](const QString& name, const QString& value) {
        if (value.isEmpty() || present.hasQueryItem(name))
            return;
        queryText += (queryText.isEmpty() ? QString() : QStringLiteral("&")) + name + u'=' +
                     QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    append(QStringLiteral("spaceNo"), spaceNo);
    append(QStringLiteral("conversationId"), conversationId);
    // The link's existing query comes first, still fully encoded, then the added items. A fragment
    // is kept at the end.
    return path + (queryText.isEmpty() ? QString() : u'?' + queryText) +
           (url.hasFragment() ? u'#' + url.fragment(QUrl::FullyEncoded) : QString());
}

// An action that does not resolve can never be tapped.
bool isCardItemEnabled(const std::optional<core::CardAction>& action) {
    const auto known = action ? core::resolveCardAction(*action) : std::nullopt;
    if (!known)
        return false;
    // Empty ids are passed here, so only the link's path decides whether a "newPage" item is
    // enabled.
    if (known->kind == core::CardKnownAction::Kind::NewPage)
        return resolveNewPageHref(known->value, {}, {}).has_value();
    return true;
}

QString formatFoundedDate(const QString& foundedAt, const QString& locale) {
    // The pattern is anchored only at the start, so "2024-03-05T10:00:00Z" still matches in en-US.
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto match = ymd.match(foundedAt);
    if (locale == QLatin1String("en-US") && match.hasMatch()) {
        static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // A month outside 1–12 falls through to the dotted form. The day goes through toInt(),
        // which drops its leading zero: "05" gives "Mar 5, 2024".
        const int month = match.captured(2).toInt();
        if (month >= 1 && month <= 12)
            return QStringLiteral("%1 %2, %3")
                .arg(QLatin1String(months[month - 1]))
                .arg(match.captured(3).toInt())
                .arg(match.captured(1));
    }
    // The whole string is kept and only its dashes change. In other locales "2024-03-05" becomes
    // "2024.03.05", and a time part stays as it is.
    return QString(foundedAt).replace(u'-', u'.');
}

// A non-blank position wins and is returned trimmed. Otherwise index 0 is Past, index 1 is
// Present, and every later index is Future.
QString tarotSlotLabel(int index, const std::optional<QString>& position, const core::TextLookup& translate) {
    if (!text(position).isEmpty())
        return text(position);
    return index == 0   ? tr(translate, "divination.tarot.slotPast")
           : index == 1 ? tr(translate, "divination.tarot.slotPresent")
                        : tr(translate, "divination.tarot.slotFuture");
}

// Each line loses any trailing run of the listed full-width or ASCII punctuation and is then
// trimmed. A line left blank is dropped, so empty lines in the poem vanish.
QString qianPoemText(const QString& poem) {
    static const QRegularExpression trailing(QStringLiteral("[。，！？；、,!?;]+$"));
    QStringList lines;
    for (QString line : core::qianPoemLines(poem)) {
        line.remove(trailing);
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines.join(u'\n');
}

// Only the 78 known ids get a face, for example "cups_ace" gives "/art/tarot/cups_ace.png". Any
// other id gives "".
QString tarotFaceUrl(const QString& id) {
    return tarotIds().contains(id) ? QStringLiteral("/art/tarot/%1.png").arg(id) : QString();
}

// A payload that fails to parse, an unknown card type, or a card whose data fails to parse all end
// in an empty map.
QVariantMap buildCardModel(const core::ImMessage& message, const CardModelContext& context) {
    const auto payload = core::parseCardMessagePayload(message);
    if (!payload)
        return {};
    QVariantMap model;
    const QString type = payload->card.type;
    if (type == core::CARD_TYPE_METAPHYSICS_RANDOM_DRAW) {
        if (const auto draw = core::parseMetaphysicsDrawCard(*payload))
            model = drawModel(*draw, context);
    } else if (type == core::CARD_TYPE_ONBOARDING_CHOICE_LIST) {
        if (const auto data = core::parseChoiceListCard(*payload)) {
            model = choiceModel(*data, context);
            model.insert(QStringLiteral("variant"), QString(CARD_CHOICE_LIST));
        }
    } else if (type == core::CARD_TYPE_REMINDER_RECOMMENDATION) {
        if (const auto data = core::parseReminderRecommendationCard(*payload)) {
            model = choiceModel(*data, context);
            model.insert(QStringLiteral("variant"), QString(CARD_REMINDER_RECOMMEND));
        }
    }
    // An empty map is what sends the chat back to showing the message's text.
    if (model.isEmpty())
        return {};
    // Without a card instance id, the id falls back to context.messageId rather than to the
    // message's own id, so the caller must set it.
    const QString instance = text(payload->cardInstanceId);
    model.insert(QStringLiteral("instanceId"), instance.isEmpty() ? context.messageId : instance);
    return model;
}

} // namespace kiwa::messaging
