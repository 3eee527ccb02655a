#pragma once

// The agent's replies are markdown. They are parsed with cmark-gfm (typographic replacements, tables,
// strikethrough) and turned into blocks the chat can lay out: rich text for Qt's text item, and code
// blocks and tables on their own so they can scroll sideways. Links are found in the text with the same
// detector as plain messages (schemeless addresses get https, e-mail addresses without a scheme stay
// text, text written right before a domain is not part of it); images are not shown; mentions are bold.

#include <QList>
#include <QString>
#include <QStringList>

namespace kiwa::messaging {

inline constexpr int MARKDOWN_TABLE_MIN_CELL_WIDTH = 84;

struct MarkdownBlock {
    QString kind;            // "rich", "code" or "table"
    QString html;            // rich: Qt rich text
    QString code;            // code: the text without its final line break
    QList<QStringList> rows; // table: cells as rich text, the first row the header
    bool operator==(const MarkdownBlock&) const = default;
};

struct MarkdownOptions {
    bool linksEnabled = true;
    QStringList mentionLabels;
    QString mentionColor; // "" keeps the text colour (mentions are bold either way)
    QString linkColor;
};

QList<MarkdownBlock> renderAgentMarkdown(const QString& text, const MarkdownOptions& options = {});

// The address a markdown link goes to: schemeless gets https, an e-mail address gets "mailto:".
QString markdownLinkTarget(const QString& destination);

} // namespace kiwa::messaging
