#pragma once

// Links in message text: found with or without a scheme (e-mail addresses without one are left
// alone), cut free of text written right before a schemeless domain, normalised to an address the
// browser can open, and shown shortened when long. Plain text is then split into link, mention and
// plain segments.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kiwa::messaging {

inline constexpr int LINK_DISPLAY_MAX = 48;
inline constexpr int LINK_DISPLAY_HEAD = 30;
inline constexpr int LINK_DISPLAY_TAIL = 12;

struct MessageLink {
    QString text; // as matched (after the leading non-ASCII cut)
    QString url;  // normalised
    int index = 0;
    int lastIndex = 0; // one past the end
    bool operator==(const MessageLink&) const = default;
};

struct LinkedSegment {
    QString kind; // "plain", "mention" or "link"
    QString text; // shown text (shortened for links)
    QString url;  // links only
    bool operator==(const LinkedSegment&) const = default;
};

// Leading characters outside ASCII.
int leadingNonAsciiLen(const QString& text);
// http(s) kept; host:port without a scheme and schemeless text get "https://"; other schemes refused.
std::optional<QString> normalizeUrl(const QString& text);
QString truncateLinkText(const QString& text);
std::optional<QString> schemeOf(const QString& text);
QList<MessageLink> findMessageLinks(const QString& text);
// Links first (when enabled), then mentions in the stretches between them.
QList<LinkedSegment> splitTextSegments(const QString& text, const QStringList& mentionLabels,
                                       bool linksEnabled);

} // namespace kiwa::messaging
