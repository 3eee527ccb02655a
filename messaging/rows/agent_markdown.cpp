/*
 * Turns markdown text into a list of MarkdownBlock values. renderAgentMarkdown parses the text
 * with cmark-gfm, using smart punctuation and the table and strikethrough extensions, and Renderer
 * walks the resulting tree. Block nodes append Qt rich-text HTML to one running buffer, m_rich.
 * Code blocks and tables first flush that buffer as a "rich" block and then append their own
 * block, so the blocks keep the document's order. Inline nodes become HTML strings recursively,
 * with plain text passed through splitTextSegments so links become anchors and mentions become
 * bold runs.
 */
#include "agent_markdown.h"

#include "message_links.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <memory>
#include <mutex>

namespace kiwa::messaging {

namespace {

// Pixel font sizes indexed by heading level minus one; levels 4 to 6 all get 16.
const int kHeadingSizes[] = {20, 18, 17, 16, 16, 16};

// A node without a literal yields an empty string rather than a null dereference.
QString literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

// Extension nodes such as table and strikethrough are recognised by this type string, since the
// core type enum has no value for them.
QString typeName(cmark_node* node) {
    const char* name = cmark_node_get_type_string(node);
    return name ? QString::fromLatin1(name) : QString();
}

class Renderer {
public:
    explicit Renderer(const MarkdownOptions& options)
        : m_options(options) {}

    // m_blocks and m_rich accumulate, so one Renderer serves one document; the final flush turns
    // trailing rich text into the last block.
    QList<MarkdownBlock> run(cmark_node* document) {
        for (cmark_node* child = cmark_node_first_child(document); child; child = cmark_node_next(child))
            block(child, false);
        flush();
        return m_blocks;
    }

private:
    // Whitespace-only text is dropped, so a document that opens with a code block or table
    // produces no empty rich block ahead of it.
    void flush() {
        if (m_rich.trimmed().isEmpty()) {
            m_rich.clear();
            return;
        }
        m_blocks.append({QStringLiteral("rich"), m_rich, {}, {}});
        m_rich.clear();
    }

    // tight is true inside items of a tight list, where paragraphs are written without a <p>
    // wrapper; types the switch does not handle fall through to the table check and otherwise
    // recurse into their children with the same tightness.
    void block(cmark_node* node, bool tight) {
        const QString type = typeName(node);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
            if (tight)
                m_rich += inlines(node);
            else
                m_rich += QStringLiteral("<p>") + inlines(node) + QStringLiteral("</p>");
            return;
        case CMARK_NODE_HEADING: {
            // The clamp keeps the array index in range; level 2 picks kHeadingSizes[1], which is
            // 18px.
            const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
            m_rich += QStringLiteral("<p style=\"font-size:%1px; font-weight:600\">")
                          .arg(kHeadingSizes[level - 1]) +
                      inlines(node) + QStringLiteral("</p>");
            return;
        }
        case CMARK_NODE_BLOCK_QUOTE:
            m_rich += QStringLiteral("<blockquote>");
            // Quote contents are always rendered loose, even when the quote sits in a tight list
            // item.
            children(node, false);
            m_rich += QStringLiteral("</blockquote>");
            return;
        case CMARK_NODE_LIST: {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            const bool listTight = cmark_node_get_list_tight(node);
            // Ordered lists keep their first number, so a list starting "3." opens with <ol
            // start="3">.
            m_rich += ordered ? QStringLiteral("<ol start=\"%1\">").arg(cmark_node_get_list_start(node))
                              : QStringLiteral("<ul>");
            for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
                m_rich += QStringLiteral("<li>");
                children(item, listTight);
                m_rich += QStringLiteral("</li>");
            }
            m_rich += ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
            return;
        }
        case CMARK_NODE_CODE_BLOCK: {
            // Flushing first keeps rich text written before the code ahead of it in m_blocks.
            flush();
            QString code = literal(node);
            // Only one final newline is removed: "a\nb\n" becomes "a\nb". The code is stored raw,
            // not escaped, because it never enters the HTML.
            if (code.endsWith(u'\n'))
                code.chop(1);
            m_blocks.append({QStringLiteral("code"), {}, code, {}});
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            m_rich += QStringLiteral("<hr/>");
            return;
        // Raw HTML is shown as escaped text rather than interpreted.
        case CMARK_NODE_HTML_BLOCK:
            m_rich +=
                QStringLiteral("<p>") + literal(node).trimmed().toHtmlEscaped() + QStringLiteral("</p>");
            return;
        default:
            break;
        }
        // Each child row becomes a list of cell HTML strings in child order, so the header row, as
        // the table's first child, ends up as rows[0].
        if (type == QLatin1String("table")) {
            flush();
            MarkdownBlock table{QStringLiteral("table"), {}, {}, {}};
            for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
                QStringList cells;
                for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
                    cells.append(inlines(cell));
                table.rows.append(cells);
            }
            m_blocks.append(table);
            return;
        }
        // Any other block node is unwrapped to its children, so their content still renders.
        children(node, tight);
    }

    void children(cmark_node* node, bool tight) {
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            block(child, tight);
    }

    QString inlines(cmark_node* node) {
        QString html;
        for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
            html += inlineNode(child);
        return html;
    }

    QString inlineNode(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            return text(literal(node));
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            // Soft breaks also become <br/>, so a single newline inside a paragraph still shows as
            // a line break.
            return QStringLiteral("<br/>");
        case CMARK_NODE_CODE:
            return QStringLiteral("<code>") + literal(node).toHtmlEscaped() + QStringLiteral("</code>");
        case CMARK_NODE_EMPH:
            return QStringLiteral("<i>") + inlines(node) + QStringLiteral("</i>");
        case CMARK_NODE_STRONG:
            return QStringLiteral("<b>") + inlines(node) + QStringLiteral("</b>");
        case CMARK_NODE_LINK: {
            // Children are rendered first, so with links disabled or an empty URL the link text
            // still shows without an anchor.
            const QString inner = inlines(node);
            const char* url = cmark_node_get_url(node);
            if (!m_options.linksEnabled || !url || !*url)
                return inner;
            return anchor(markdownLinkTarget(QString::fromUtf8(url)), inner);
        }
        case CMARK_NODE_IMAGE:
            return {}; // pictures in replies are not shown
        case CMARK_NODE_HTML_INLINE:
            return literal(node).toHtmlEscaped();
        default:
            break;
        }
        // Unknown inline types, including any without a strikethrough match, keep only their
        // children's output.
        if (typeName(node) == QLatin1String("strikethrough"))
            return QStringLiteral("<s>") + inlines(node) + QStringLiteral("</s>");
        return inlines(node);
    }

    // The URL and colour are escaped here; inner is already HTML and is inserted as it is.
    QString anchor(const QString& url, const QString& inner) const {
        const QString style =
            m_options.linkColor.isEmpty()
                ? QString()
                : QStringLiteral(" style=\"color:%1\"").arg(m_options.linkColor.toHtmlEscaped());
        return QStringLiteral("<a href=\"%1\"%2>%3</a>").arg(url.toHtmlEscaped(), style, inner);
    }

    // Segments arrive in text order; each kind is escaped before being wrapped, and a mention's
    // colour is applied only when one is set.
    QString text(const QString& plain) const {
        QString html;
        for (const LinkedSegment& s :
             splitTextSegments(plain, m_options.mentionLabels, m_options.linksEnabled)) {
            if (s.kind == QLatin1String("link")) {
                html += anchor(s.url, s.text.toHtmlEscaped());
            } else if (s.kind == QLatin1String("mention")) {
                html += m_options.mentionColor.isEmpty()
                            ? QStringLiteral("<b>%1</b>").arg(s.text.toHtmlEscaped())
                            : QStringLiteral("<b style=\"color:%1\">%2</b>")
                                  .arg(m_options.mentionColor.toHtmlEscaped(), s.text.toHtmlEscaped());
            } else {
                html += s.text.toHtmlEscaped();
            }
        }
        return html;
    }

    // Holds a reference to the caller's options, so the Renderer must not outlive them;
    // renderAgentMarkdown only ever uses it as a temporary.
    const MarkdownOptions& m_options;
    QList<MarkdownBlock> m_blocks;
    QString m_rich;
};

struct ParserDeleter {
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};

// If the extension is not registered, it is skipped and the parser simply lacks that syntax.
void attach(cmark_parser* parser, const char* name) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
}

} // namespace

QString markdownLinkTarget(const QString& destination) {
    const QString trimmed = destination.trimmed();
    if (schemeOf(trimmed))
        return trimmed;
    if (trimmed.contains(u'@') && !trimmed.contains(u'/'))
        return QStringLiteral("mailto:") + trimmed;
    return QStringLiteral("https://") + trimmed;
}

QList<MarkdownBlock> renderAgentMarkdown(const QString& text, const MarkdownOptions& options) {
    static std::once_flag registered;
    // std::call_once registers the core extensions a single time, even when the first calls arrive
    // on several threads.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_SMART));
    attach(parser.get(), "table");
    attach(parser.get(), "strikethrough");
    const QByteArray utf8 = text.toUtf8();
    // The text is fed as UTF-8 with an explicit byte length, so no terminator is needed.
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    // If parsing yields no document, the whole text is shown escaped as one rich block.
    if (!document)
        return {{QStringLiteral("rich"), text.toHtmlEscaped(), {}, {}}};
    // document is declared after parser, so the tree is freed before the parser when the function
    // returns.
    return Renderer(options).run(document.get());
}

} // namespace kiwa::messaging
