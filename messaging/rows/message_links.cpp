/*
 * Finds links in message text with one global regex, then filters each candidate. A schemeless hit
 * must not follow an @, must end in an accepted top-level domain and loses any leading non-ASCII
 * run. Every hit then loses trailing punctuation and must pass normalizeUrl. splitTextSegments
 * uses the positions it returns to cut the text into link segments, with mention or plain
 * stretches between them.
 */
#include "message_links.h"

#include "chat_row_rules.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace kiwa::messaging {

namespace {

// Top-level domains a schemeless address may end in: every two-letter country code and the common
// generic ones, so "file.txt" or "e.g" are not taken for addresses.
bool isKnownTld(const QString& tld) {
    static const QSet<QString> generic{
        QStringLiteral("com"),    QStringLiteral("net"),    QStringLiteral("org"),    QStringLiteral("edu"),
        QStringLiteral("gov"),    QStringLiteral("mil"),    QStringLiteral("int"),    QStringLiteral("info"),
        QStringLiteral("biz"),    QStringLiteral("name"),   QStringLiteral("pro"),    QStringLiteral("app"),
        QStringLiteral("dev"),    QStringLiteral("io"),     QStringLiteral("ai"),     QStringLiteral("xyz"),
        QStringLiteral("top"),    QStringLiteral("site"),   QStringLiteral("online"), QStringLiteral("shop"),
        QStringLiteral("store"),  QStringLiteral("tech"),   QStringLiteral("blog"),   QStringLiteral("cloud"),
        QStringLiteral("link"),   QStringLiteral("live"),   QStringLiteral("news"),   QStringLiteral("page"),
        QStringLiteral("art"),    QStringLiteral("club"),   QStringLiteral("fun"),    QStringLiteral("games"),
        QStringLiteral("wiki"),   QStringLiteral("museum"), QStringLiteral("aero"),   QStringLiteral("asia"),
        QStringLiteral("mobi"),   QStringLiteral("travel"), QStringLiteral("jobs"),   QStringLiteral("tel"),
        QStringLiteral("coop"),   QStringLiteral("cat"),    QStringLiteral("ltd"),    QStringLiteral("email"),
        QStringLiteral("design"), QStringLiteral("studio"), QStringLiteral("space"),  QStringLiteral("world"),
        QStringLiteral("today"),  QStringLiteral("social"), QStringLiteral("video"),  QStringLiteral("music"),
    };
    // Any two ASCII letters count, not only assigned country codes: "example.de" passes, while
    // "e.g" (one letter) and "file.txt" ("txt" is not listed) do not.
    const QString lower = tld.toLower();
    if (lower.size() == 2 && lower[0].isLetter() && lower[1].isLetter() && lower[0].unicode() < 0x80 &&
        lower[1].unicode() < 0x80)
        return true;
    return generic.contains(lower);
}

bool isTrailingPunctuation(QChar c) {
    static const QString punctuation = QStringLiteral(".,;:!?'\"\u3002\uFF0C\uFF01\uFF1F\u3001\uFF1B\uFF1A");
    return punctuation.contains(c);
}

// Cuts what a sentence puts after an address: final punctuation and unbalanced closing brackets.
QString trimTrailing(QString text) {
    while (!text.isEmpty()) {
        const QChar last = text.back();
        if (isTrailingPunctuation(last)) {
            text.chop(1);
            continue;
        }
        const QString pairs = QStringLiteral(")(][}{");
        const qsizetype at = pairs.indexOf(last);
        // `pairs` holds each closing bracket at an even index with its opener right after it, so
        // only closers are cut, and only while they outnumber their openers: "a.com/x_(y))" keeps
        // "a.com/x_(y)", and "a.com)." loses "." and then ")".
        if (at >= 0 && at % 2 == 0 && text.count(last) > text.count(pairs[at + 1])) {
            text.chop(1);
            continue;
        }
        break;
    }
    return text;
}

const QRegularExpression& candidatePattern() {
    // A scheme and anything up to white space, or a dotted host (letters of any script) with an
    // optional port and path.
    static const QRegularExpression pattern(
        QStringLiteral("(?<scheme>[A-Za-z][A-Za-z0-9+.\\-]*:(?://)?[^\\s<>]+)"
                       "|(?<host>(?:[\\p{L}\\p{N}](?:[\\p{L}\\p{N}\\-]*[\\p{L}\\p{N}])?\\.)+[\\p{L}]{2,63})"
                       "(?<rest>(?::\\d{1,5})?(?:[/?#][^\\s<>]*)?)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// schemeOf reads "example.com:8080/x" as having the scheme "example.com"; this ASCII
// host-with-port pattern is what lets normalizeUrl treat such text as an address instead of
// refusing it.
const QRegularExpression& hostPortPattern() {
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}:\\d+(?:[/?#].*)?$"));
    return pattern;
}

} // namespace

int leadingNonAsciiLen(const QString& text) {
    int n = 0;
    while (n < text.size() && text[n].unicode() >= 0x80)
        ++n;
    return n;
}

std::optional<QString> schemeOf(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const auto match = scheme.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLower();
}

std::optional<QString> normalizeUrl(const QString& raw) {
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString candidate;
    if (const auto scheme = schemeOf(text)) {
        if (*scheme == QLatin1String("http") || *scheme == QLatin1String("https"))
            candidate = text;
        else if (hostPortPattern().match(text).hasMatch())
            candidate = QStringLiteral("https://") + text;
        else
            return std::nullopt;
    } else {
        candidate = QStringLiteral("https://") + text;
    }
    // The returned string is the candidate as written, not QUrl's re-encoded form; QUrl only
    // decides validity, and a valid URL without a host is refused.
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return candidate;
}

QString truncateLinkText(const QString& text) {
    if (text.size() <= LINK_DISPLAY_MAX)
        return text;
    // Example: a 60-character address becomes its first 30 characters, an ellipsis and its last
    // 12, which is 43 characters in all; text of 48 or fewer is kept whole.
    return text.left(LINK_DISPLAY_HEAD) + QChar(0x2026) + text.right(LINK_DISPLAY_TAIL);
}

QList<MessageLink> findMessageLinks(const QString& text) {
    QList<MessageLink> links;
    auto it = candidatePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        int start = int(match.capturedStart());
        QString found = match.captured();
        // Scheme matches skip the e-mail, domain and non-ASCII checks below; only the trailing
        // trim and normalisation apply to them.
        const bool schemeless = match.captured(u"scheme").isEmpty();
        if (schemeless) {
            // An address right after "name@" is an e-mail address, which is not a link without a scheme.
            if (start > 0 && (text[start - 1] == u'@' || text[start - 1] == QChar(0xFF20)))
                continue;
            const QString host = match.captured(u"host");
            if (!isKnownTld(host.section(u'.', -1)))
                continue;
            // The host class accepts letters of any script, so text written without a space before
            // a domain joins the match. Two non-ASCII letters before "example.com" give cut 2 and
            // move start by 2. If the whole first label was non-ASCII, what remains starts with
            // "." and is dropped.
            const int cut = leadingNonAsciiLen(found);
            found = found.mid(cut);
            start += cut;
            if (found.isEmpty() || found.startsWith(u'.'))
                continue;
        }
        // lastIndex comes from the trimmed text, so cut punctuation stays in the following plain
        // stretch.
        found = trimTrailing(found);
        if (found.isEmpty())
            continue;
        const auto url = normalizeUrl(found);
        if (!url)
            continue;
        links.append({found, *url, start, start + int(found.size())});
    }
    return links;
}

QList<LinkedSegment> splitTextSegments(const QString& text, const QStringList& mentionLabels,
                                       bool linksEnabled) {
    QList<LinkedSegment> segments;
    auto addMentions = [&](const QString& stretch) {
        if (stretch.isEmpty())
            return;
        for (const TextSegment& s : splitMentions(stretch, mentionLabels))
            segments.append({s.mention ? QStringLiteral("mention") : QStringLiteral("plain"), s.text, {}});
    };
    if (!linksEnabled) {
        addMentions(text);
        return segments;
    }
    int at = 0;
    for (const MessageLink& link : findMessageLinks(text)) {
        // Mentions are only looked for within the stretches between links, and `at` moves to one
        // past each link, so no text is lost or repeated. A link segment shows the shortened text
        // but carries the full normalised address.
        addMentions(text.mid(at, link.index - at));
        segments.append({QStringLiteral("link"), truncateLinkText(link.text), link.url});
        at = link.lastIndex;
    }
    addMentions(text.mid(at));
    return segments;
}

} // namespace kiwa::messaging
